#pragma once
// The local list's file commands without widgets: the new folder's name, the rename check and
// rename, and the delete walk. Each says what went wrong in the user's words; none follows a
// symbolic link to a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kovra::desktop {

inline constexpr char kFolderExists[] = "Folder with this name already exist.";
inline constexpr char kFileExists[] = "File with this name already exist.";
inline constexpr char kNameHasSlash[] = "A name cannot contain \"/\".";
inline constexpr char kNameEmpty[] = "Please enter a name.";
inline constexpr char kNestedTooDeep[] = "Folders nested too deep.";
inline constexpr char kOtherFileSystem[] = "A file system is mounted there.";

// "New Folder", else "New Folder (1)", "New Folder (2)", ... : the first name not in the folder
// (an entry of any kind takes a name, a dangling link too). Empty when the first 10000 are taken.
std::string NewFolderName(const std::filesystem::path& folder);

struct MadeFolder {
    std::filesystem::path path;
    std::string name;
    std::string error;  // empty when the folder was made
};
// Makes the next new folder in the folder (mode 0777 less the umask), moving on to the next name
// when one appears meanwhile; error holds the system's message when the folder cannot be made.
MadeFolder MakeNewFolder(const std::filesystem::path& folder);

// Why renaming the entry at path (a folder or not) to newName must not happen: an empty new name
// (kNameEmpty), a "/" in it (kNameHasSlash), or an existing entry with that name. A folder of that
// name gives kFolderExists and anything else kFileExists, whatever the renamed entry is: a folder
// onto a file, or a file onto a folder, would fail, and a file onto a file would silently replace
// it. So a file renamed to its own name gives kFileExists. Nothing when it may.
std::optional<std::string> RenameProblem(const std::filesystem::path& path, bool folder,
                                         const std::string& newName);

// Renames the entry within its folder, never replacing an entry of the new name; the system's
// message when it fails (or one of the messages above for an empty name or a "/"), else empty.
std::string RenameEntry(const std::filesystem::path& path, const std::string& newName);

struct DeleteFailure {
    std::string path;
    std::string reason;
};
// Deletes the entries: files and links (a link to a folder included: the link goes, its target
// stays whole) directly, folders with everything in them, depth first and at most maxDepth deep
// (the selected folder is depth 1). Every entry that could not be removed is reported, with the
// system's message, and the walk goes on past it; a folder that keeps something is not reported
// again. Inside the walk no link is ever followed, even one swapped in for a folder meanwhile. A
// read-only folder being deleted is made writable for its owner so that it can be emptied; a
// file system mounted inside is left alone.
std::vector<DeleteFailure> DeleteLocalEntries(const std::vector<std::filesystem::path>& paths,
                                              std::size_t maxDepth = 256);

}  // namespace kovra::desktop
