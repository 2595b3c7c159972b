#pragma once
// The entries of the local drives box for a shown path, without widgets: the desktop, the
// computer, the mounted file systems ("/" first, then the real mounted volumes), the documents and
// public folders, the folders on the desktop, and the shown path as a chain of nested entries
// under the mount that holds it.

#include <filesystem>
#include <string>
#include <vector>

namespace kovra::desktop {

// What an entry stands for (the codes the drives box always used).
enum SpecialFolder : int {
    kPlainPath = 0,
    kDocuments = 5,
    kDesktop = 16,
    kComputer = 17,
    kPublic = 46,
};

inline constexpr char kDesktopCaption[] = "Desktop";
inline constexpr char kComputerCaption[] = "My Computer";
inline constexpr char kDocumentsCaption[] = "My Documents";

struct FolderInfo {
    int specialFolder = kPlainPath;
    std::string path;  // empty for the computer
};

struct DrivesBoxEntry {
    std::string caption;
    int indent = 0;
    FolderInfo info;
    bool selected = false;
};

struct UserFolders {
    std::string desktop;       // the desktop folder
    std::string documents;     // the documents folder
    std::string publicFolder;  // empty when the user has none
};

struct Mount {
    std::string folder;  // where it is mounted
    std::string caption;
};

// The real volumes among /proc/self/mounts-style lines ("device folder type options 0 0"): "/"
// first, then devices under /dev and network file systems, without pseudo file systems (proc,
// sysfs, tmpfs, cgroup, overlay's layers, ...), bind mounts of single files and snap loops.
// Octal escapes in folder names (\040) are decoded. A folder that is a file on this system (a
// file bind mount) is left out, and so is a folder mounted again. The caption is the folder. At
// most maxMounts are taken ("/" among them); lines longer than 4096 bytes are ignored.
std::vector<Mount> RealMounts(const std::string& mountsText, std::size_t maxMounts = 64);

// The folders directly in a folder, for the desktop's entries: real folders, not links to one,
// hidden ones left out, ordered by name (A to Z folded), at most 256.
std::vector<std::string> FoldersIn(const std::filesystem::path& folder);

// The entries for the shown path (specialFolder 0) or for a special folder (its entry selected;
// none for the computer). For a shown path the entry that stands for it is selected: the deepest
// entry of its chain under the mount that holds it (the longest mount folder above it), or that
// mount's entry when the path is the mount's folder; the desktop when no mount holds the path.
// The public folder's caption is its folder's name.
std::vector<DrivesBoxEntry> DrivesBoxEntries(const std::string& shownPath, int specialFolder,
                                             const UserFolders& folders,
                                             const std::vector<Mount>& mounts,
                                             const std::vector<std::string>& desktopFolders);

}  // namespace kovra::desktop
