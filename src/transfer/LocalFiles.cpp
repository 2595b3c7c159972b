#include "transfer/LocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/PrivateFolder.h"

namespace kovra {
namespace {

// "file" for a regular one (the messages say "not a regular file" of the others).
std::string KindName(mode_t mode) {
    return S_ISREG(mode) ? "file" : platform::FileKindName(mode);
}

std::string NotRegular(mode_t mode) {
    return "it is a " + KindName(mode) + ", not a regular file";
}

// Whether the opened file is the one that path leads to, and that place lies inside root. A hard
// link counts as inside: the file is part of the tree.
bool OpenedInside(const struct stat& opened, const std::string& path, const std::string& root) {
    const std::string resolved = ResolvedPath(path);
    struct stat there {};
    return !resolved.empty() && ::stat(resolved.c_str(), &there) == 0 &&
           there.st_dev == opened.st_dev && there.st_ino == opened.st_ino &&
           LiesBelow(resolved, root);
}

// The names of relative's components; "." and ".." never name something below the folder.
bool SplitBelow(const std::string& relative, std::vector<std::string>& parts, std::string& error) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        std::string part = relative.substr(start, end - start);
        if (part == "." || part == "..") {
            error = relative + " does not name a place below the folder";
            return false;
        }
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        path += (i == 0 ? "" : "/") + parts[i];
    }
    return path;
}

// Why name in dirFd could not be opened as a folder (error being open's errno).
std::string WhyNotAFolder(int dirFd, const std::string& name, const std::string& shown, int error) {
    struct stat own {};
    if (::fstatat(dirFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(own.st_mode)) {
        return shown + " is a " + KindName(own.st_mode) + ", not a folder";
    }
    return shown + ": " + std::strerror(error);
}

// Opens root, then the first count parts below it, none of them through a link.
LocalFolderFd OpenParts(const std::string& root, const std::vector<std::string>& parts,
                        std::size_t count) {
    LocalFolderFd result;
    const char* top = root.empty() ? "." : root.c_str();
    platform::UniqueFd fd(::open(top, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) {
        result.error = std::string(top) + ": " + std::strerror(errno);
        return result;
    }
    for (std::size_t i = 0; i < count; ++i) {
        platform::UniqueFd next(
            ::openat(fd.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            result.error = WhyNotAFolder(fd.Get(), parts[i], Joined(parts, i + 1), errno);
            return result;
        }
        fd = std::move(next);
    }
    result.fd = std::move(fd);
    return result;
}

// NAME.part, with NAME cut (at a character's start) when the whole would not fit in a name.
std::string PartNameOf(const std::string& name) {
    constexpr char kSuffix[] = ".part";
    constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
    std::size_t keep = name.size();
    if (keep + kSuffixLength > NAME_MAX) {
        keep = NAME_MAX - kSuffixLength;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    return name.substr(0, keep) + kSuffix;
}

}  // namespace

bool IsSafeLocalName(const std::string& name) {
    // A backslash is an ordinary character of a name here; only what the file system cannot hold
    // as one entry of a folder is refused.
    return !name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string ResolvedPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::string() : resolved.string();
}

bool LiesBelow(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() ||
        path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    return folder.back() == '/' || path[folder.size()] == '/';
}

WalkDecision DecideUploadEntry(const std::string& path, const std::string& treeRoot) {
    WalkDecision d;
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        d.reason = "Left out " + path + ": " + std::strerror(errno);
        return d;
    }
    if (S_ISDIR(own.st_mode)) {
        d.action = WalkAction::kEnterFolder;
        return d;
    }
    if (S_ISREG(own.st_mode)) {
        d.action = WalkAction::kSendFile;
        d.size = static_cast<std::int64_t>(own.st_size);
        return d;
    }
    if (!S_ISLNK(own.st_mode)) {
        d.reason = "Left out the " + KindName(own.st_mode) + " " + path;
        return d;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        d.reason = "Left out the broken link " + path;
    } else if (S_ISDIR(target.st_mode)) {
        // Following a link to a folder could walk out of the tree or loop forever.
        d.reason = "Left out the link to a folder " + path;
    } else if (!S_ISREG(target.st_mode)) {
        d.reason = "Left out the link to a " + KindName(target.st_mode) + " " + path;
    } else if (!LiesBelow(ResolvedPath(path), treeRoot)) {
        // Whoever uploads a folder does not expect files from elsewhere on the disk.
        d.reason = "Left out the link to a file outside the uploaded folder " + path;
    } else {
        d.action = WalkAction::kSendFile;
        d.size = static_cast<std::int64_t>(target.st_size);
    }
    return d;
}

UploadSource OpenUploadSource(const std::string& path, const std::optional<std::string>& treeRoot) {
    UploadSource source;
    struct stat info {};
    // Opening a device can itself do something (a tape rewinds, a terminal is taken over), so a
    // path that is no regular file now is not opened at all.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        source.error = "Cannot send " + path + ": " + NotRegular(info.st_mode);
        return source;
    }
    // O_NONBLOCK: a named pipe put there since would otherwise block open until a writer comes.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        source.error = "Cannot read " + path + ": " + std::strerror(errno);
        return source;
    }
    if (::fstat(fd.Get(), &info) != 0) {
        source.error = "Cannot read " + path + ": " + std::strerror(errno);
        return source;
    }
    if (!S_ISREG(info.st_mode)) {
        source.error = "Cannot send " + path + ": " + NotRegular(info.st_mode);
        return source;
    }
    if (treeRoot && !OpenedInside(info, path, *treeRoot)) {
        source.error = "Cannot send " + path + ": it lies outside the uploaded folder";
        return source;
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        source.error = "Cannot read " + path + ": " + std::strerror(errno);
        return source;
    }
    source.size = static_cast<std::int64_t>(info.st_size);
    source.fd = std::move(fd);
    return source;
}

LocalFolderFd OpenFolderBelow(const std::string& root, const std::string& relative) {
    std::vector<std::string> parts;
    LocalFolderFd result;
    if (!SplitBelow(relative, parts, result.error)) {
        return result;
    }
    return OpenParts(root, parts, parts.size());
}

MakeFolderResult MakeFolderBelow(const std::string& root, const std::string& relative) {
    MakeFolderResult result;
    std::vector<std::string> parts;
    if (!SplitBelow(relative, parts, result.error)) {
        return result;
    }
    if (parts.empty()) {
        result.error = "no folder name";
        return result;
    }
    LocalFolderFd parent = OpenParts(root, parts, parts.size() - 1);
    if (!parent.fd.Valid()) {
        result.error = parent.error;
        return result;
    }
    const std::string& name = parts.back();
    if (::mkdirat(parent.fd.Get(), name.c_str(), 0777) == 0) {
        result.made = FolderMade::kCreated;
        return result;
    }
    const int error = errno;
    if (error == EEXIST) {
        platform::UniqueFd there(::openat(parent.fd.Get(), name.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (there.Valid()) {
            result.made = FolderMade::kExisted;
            return result;
        }
        result.error = WhyNotAFolder(parent.fd.Get(), name, relative, errno);
        return result;
    }
    result.error = relative + ": " + std::strerror(error);
    return result;
}

DownloadTarget DownloadTarget::Open(const std::string& root, const std::string& relative) {
    DownloadTarget target;
    std::vector<std::string> parts;
    if (!SplitBelow(relative, parts, target.error_)) {
        return target;
    }
    if (parts.empty()) {
        target.error_ = "no file name";
        return target;
    }
    LocalFolderFd folder = OpenParts(root, parts, parts.size() - 1);
    if (!folder.fd.Valid()) {
        target.error_ = folder.error;
        return target;
    }
    target.folder_ = std::move(folder.fd);
    target.name_ = parts.back();
    target.partName_ = PartNameOf(target.name_);
    return target;
}

bool DownloadTarget::Exists() const {
    struct stat own {};
    return folder_.Valid() &&
           ::fstatat(folder_.Get(), name_.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::int64_t> DownloadTarget::RegularSize(const std::string& name) const {
    struct stat own {};
    if (!folder_.Valid() ||
        ::fstatat(folder_.Get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(own.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(own.st_size);
}

platform::UniqueFd DownloadTarget::CreatePart(std::string& error) const {
    return OpenPart(O_CREAT | O_TRUNC, error);
}

platform::UniqueFd DownloadTarget::ResumePart(std::int64_t offset, bool fromFile,
                                              std::string& error) const {
    if (fromFile && RegularSize(name_)) {
        // The file itself is the beginning: it grows under the partial name and takes its name
        // back only once whole.
        if (!RemovePartLink(error)) {
            return {};
        }
        if (::renameat(folder_.Get(), name_.c_str(), folder_.Get(), partName_.c_str()) != 0) {
            error = name_ + ": " + std::strerror(errno);
            return {};
        }
    }
    platform::UniqueFd fd = OpenPart(offset == 0 ? O_CREAT : 0, error);
    if (!fd.Valid()) {
        return fd;
    }
    struct stat own {};
    if (::fstat(fd.Get(), &own) != 0 || own.st_size < offset) {
        error = partName_ + ": shorter than the " + std::to_string(offset) + " bytes to keep";
        return {};
    }
    // Whatever lies past the point the server starts from is written again.
    if (::ftruncate(fd.Get(), offset) != 0 || ::lseek(fd.Get(), offset, SEEK_SET) != offset) {
        error = partName_ + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

bool DownloadTarget::RemovePartLink(std::string& error) const {
    struct stat own {};
    if (::fstatat(folder_.Get(), partName_.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(own.st_mode) && ::unlinkat(folder_.Get(), partName_.c_str(), 0) != 0 &&
        errno != ENOENT) {
        // Never write through a link that stands where the file goes.
        error = partName_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

platform::UniqueFd DownloadTarget::OpenPart(int createFlags, std::string& error) const {
    if (!folder_.Valid()) {
        error = error_;
        return {};
    }
    struct stat own {};
    // The finished file will stand at the name: what cannot be replaced there fails before a byte
    // moves.
    if (::fstatat(folder_.Get(), name_.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(own.st_mode) && !S_ISLNK(own.st_mode)) {
        error = NotRegular(own.st_mode);
        return {};
    }
    if (!RemovePartLink(error)) {
        return {};
    }
    if (::fstatat(folder_.Get(), partName_.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(own.st_mode)) {
        error = partName_ + ": " + NotRegular(own.st_mode);
        return {};
    }
    // O_NONBLOCK: a named pipe put there since fails at once instead of waiting for a reader.
    platform::UniqueFd fd(
        ::openat(folder_.Get(), partName_.c_str(),
                 O_RDWR | createFlags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.Valid()) {
        error = partName_ + ": " + std::strerror(errno);
        return {};
    }
    if (::fstat(fd.Get(), &own) != 0) {
        error = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(own.st_mode)) {
        error = partName_ + ": " + NotRegular(own.st_mode);
        return {};
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return {};
    }
    return fd;
}

bool DownloadTarget::Complete(platform::UniqueFd& part, std::string& error) const {
    struct stat old {};
    if (::fstatat(folder_.Get(), name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && ::fchmod(part.Get(), old.st_mode & 07777) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (part.CloseNow() != 0) {
        error = std::strerror(errno);
        return false;
    }
    // One step: whoever looks at the name sees the old file or the whole new one, and a link
    // standing there is replaced, never followed.
    if (::renameat(folder_.Get(), partName_.c_str(), folder_.Get(), name_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kovra
