#pragma once
// Local files as the transfer workers meet them, treated as untrusted input: an upload sends only
// regular files, and a folder walk leaves out special files and links that lead elsewhere; a
// download writes only into real folders below the folder the user chose, never through a link.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace kovra {

// A name from a remote listing or selection stands for one entry of its folder: it never becomes a
// local path that leaves the folder. Names that cannot be one local entry ("/" or NUL in them,
// ".", "..", empty, longer than the file system holds) are refused; a backslash is an ordinary
// character.
bool IsSafeLocalName(const std::string& name);

// The path with every link resolved; empty when it cannot be resolved.
std::string ResolvedPath(const std::string& path);
// Whether path lies below folder, both spelled the same way (e.g. both resolved); nothing lies
// below an empty folder.
bool LiesBelow(const std::string& path, const std::string& folder);

// What an upload's folder walk does with one entry of a folder.
enum class WalkAction { kSendFile, kEnterFolder, kLeaveOut };
struct WalkDecision {
    WalkAction action = WalkAction::kLeaveOut;
    std::int64_t size = 0;  // kSendFile: the file's size now
    std::string reason;     // kLeaveOut: the log line, "Left out ... <path>"
};
// path lies in a folder of the tree whose resolved top-level folder is treeRoot. Real folders are
// entered and regular files sent; a link is sent only when it leads to a regular file inside the
// tree; anything else is left out.
WalkDecision DecideUploadEntry(const std::string& path, const std::string& treeRoot);

// A local file opened for sending, or why it cannot be sent.
struct UploadSource {
    platform::UniqueFd fd;
    std::int64_t size = 0;
    std::string error;  // empty when fd is open
};
// Opens path for reading without blocking on a named pipe and keeps it only when the opened file
// is a regular one. A file met in a walk must also lie inside treeRoot, the resolved top-level
// folder (links in the tree may have changed since the walk; an empty root holds nothing); an
// item the user chose (no treeRoot) may lie anywhere.
UploadSource OpenUploadSource(const std::string& path, const std::optional<std::string>& treeRoot);

// A local folder opened below the download folder, or why it cannot be.
struct LocalFolderFd {
    platform::UniqueFd fd;
    std::string error;  // empty when fd is open
};
// Opens the folder at relative ("a/b", "" for root itself) below root. root is followed as it is
// (the user chose it, perhaps through a link); no component below it may be a link.
LocalFolderFd OpenFolderBelow(const std::string& root, const std::string& relative);

enum class FolderMade { kCreated, kExisted, kFailed };
struct MakeFolderResult {
    FolderMade made = FolderMade::kFailed;
    std::string error;  // kFailed: why
};
// Creates the folder at relative below root; a real folder already there is used as it is, while
// a link or a file standing there fails.
MakeFolderResult MakeFolderBelow(const std::string& root, const std::string& relative);

// Where a received file goes: its folder, held open so that nothing can redirect it, and its name.
// The file is received under a partial name beside it (NAME.part) and put in its place in one
// step only once it is whole, so a download that breaks off never destroys the file it was to
// replace.
class DownloadTarget {
  public:
    // Opens the folder of the file at relative below root.
    static DownloadTarget Open(const std::string& root, const std::string& relative);
    // Why the folder cannot be used; empty when it can.
    const std::string& Error() const { return error_; }
    // Whether something (a file, a link, ...) already stands at the file's name.
    bool Exists() const;
    // The partial file's name in the folder: NAME.part, NAME shortened when the name would grow
    // past what the file system holds.
    const std::string& PartName() const { return partName_; }
    // Removes a link standing at the partial name, then creates or empties the partial file for
    // writing. Anything but a regular file or a link at either name is refused. On failure error
    // says why.
    platform::UniqueFd CreatePart(std::string& error) const;
    // The sizes of the regular files at the name and at the partial name; nothing where no
    // regular file stands.
    std::optional<std::int64_t> FileSize() const { return RegularSize(name_); }
    std::optional<std::int64_t> PartSize() const { return RegularSize(partName_); }
    // Opens the partial file to go on writing at offset (what lies past it is cut off); with
    // fromFile the file at the name is first renamed to the partial name, to grow there. At
    // offset 0 a missing partial file is created. The same refusals as CreatePart.
    platform::UniqueFd ResumePart(std::int64_t offset, bool fromFile, std::string& error) const;
    // Closes the whole partial file and renames it over the file's name (the mode of a regular
    // file it replaces is kept). On failure error says why and the partial file stays.
    bool Complete(platform::UniqueFd& part, std::string& error) const;

  private:
    std::optional<std::int64_t> RegularSize(const std::string& name) const;
    bool RemovePartLink(std::string& error) const;
    platform::UniqueFd OpenPart(int createFlags, std::string& error) const;

    platform::UniqueFd folder_;
    std::string name_;
    std::string partName_;
    std::string error_;
};

}  // namespace kovra
