#include "LocalFileCommands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kovra::desktop {
namespace {

constexpr int kMaxNewFolderTries = 10000;
constexpr char kNewFolder[] = "New Folder";
constexpr char kNoNewFolderName[] = "No free name for a new folder.";
constexpr char kNameHasNull[] = "A name cannot contain a null character.";

std::string SystemMessage(int error) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string CandidateName(int n) {
    return n == 0 ? std::string(kNewFolder)
                  : std::string(kNewFolder) + " (" + std::to_string(n) + ")";
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The path without trailing slashes, split into its folder (ending in "/", or empty for a bare
// name) and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const std::size_t slash = text.rfind('/');
    folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    name = slash == std::string::npos ? text : text.substr(slash + 1);
}

// Where a folder lies among the mounts. A bind mount of the same file system has the same device
// as the folder around it: only the mount id (or the kernel's mount-root mark) tells it apart.
struct MountPlace {
    dev_t device = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;
    bool mountRoot = false;
};

// The place of name in dirFd without following a link (name empty: dirFd itself); false with
// errno when it cannot be looked at.
bool PlaceOf(int dirFd, const char* name, MountPlace& place) {
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name, flags, STATX_TYPE | STATX_MNT_ID, &info) != 0) {
        return false;
    }
    place.device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
    place.hasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
    place.mountId = info.stx_mnt_id;
    place.mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                      (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

// Whether a folder at place, inside a folder at around, is where another file system (or another
// mount of the same one) begins.
bool IsMountPoint(const MountPlace& place, const MountPlace& around) {
    return place.mountRoot || place.device != around.device ||
           (place.hasMountId && around.hasMountId && place.mountId != around.mountId);
}

// One folder of the delete walk, held open so that its entries are reached through it and never
// through a path that a link could have replaced meanwhile.
struct Frame {
    int fd = -1;
    std::string name;  // in the folder below it on the stack
    std::string path;  // for the messages
    std::vector<std::string> names;
    std::size_t next = 0;
    bool incomplete = false;    // something inside stays: the folder cannot go
    bool madeWritable = false;  // u+w was tried already
    MountPlace place;
};

// The names in the open folder, "." and ".." left out; false with errno when it cannot be read.
bool ReadNames(int fd, std::vector<std::string>& names) {
    const int copy = ::dup(fd);
    if (copy < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    bool read = true;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            read = errno == 0;
            break;
        }
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            names.emplace_back(item->d_name);
        }
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return read;
}

// Removes an entry of the frame's folder. A read-only folder that is being deleted is emptied
// like any other: when the folder itself refuses, it is made writable for its owner (it is a real
// folder, opened without following a link) and the removal is tried once more.
bool RemoveIn(Frame& frame, const std::string& name, int flags) {
    if (::unlinkat(frame.fd, name.c_str(), flags) == 0 || errno == ENOENT) {
        return true;
    }
    if (errno != EACCES || frame.madeWritable) {
        return false;
    }
    frame.madeWritable = true;
    struct stat info {};
    if (::fstat(frame.fd, &info) != 0 ||
        ::fchmod(frame.fd, (info.st_mode & 07777) | S_IWUSR | S_IXUSR) != 0) {
        errno = EACCES;
        return false;
    }
    return ::unlinkat(frame.fd, name.c_str(), flags) == 0 || errno == ENOENT;
}

enum class Opened { kFolder, kGone, kNotAFolder, kFailed };

Opened OpenFolder(int parentFd, const std::string& name, const std::string& path,
                  std::vector<Frame>& stack) {
    const int fd =
        ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Opened::kGone;
        }
        // Replaced by a link or a file since it was looked at.
        return errno == ELOOP || errno == ENOTDIR ? Opened::kNotAFolder : Opened::kFailed;
    }
    Frame frame;
    frame.fd = fd;
    frame.name = name;
    frame.path = path;
    if (!ReadNames(fd, frame.names)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return Opened::kFailed;
    }
    stack.push_back(std::move(frame));
    return Opened::kFolder;
}

// Deletes the folder name of parentFd with everything in it, depth first with a stack of open
// folders. A mount inside (a volume, or a folder bind-mounted there) is never entered; nor is the
// folder itself when something is mounted on it.
void DeleteFolder(int parentFd, const std::string& name, const std::string& path,
                  std::size_t maxDepth, std::vector<DeleteFailure>& failures) {
    if (maxDepth == 0) {
        failures.push_back({path, kNestedTooDeep});
        return;
    }
    MountPlace parentPlace;
    MountPlace topPlace;
    if (PlaceOf(parentFd, "", parentPlace) && PlaceOf(parentFd, name.c_str(), topPlace) &&
        IsMountPoint(topPlace, parentPlace)) {
        failures.push_back({path, kOtherFileSystem});
        return;
    }
    std::vector<Frame> stack;
    switch (OpenFolder(parentFd, name, path, stack)) {
        case Opened::kFolder:
            break;
        case Opened::kGone:
            return;
        case Opened::kNotAFolder:
            if (::unlinkat(parentFd, name.c_str(), 0) != 0 && errno != ENOENT) {
                failures.push_back({path, SystemMessage(errno)});
            }
            return;
        case Opened::kFailed:
            failures.push_back({path, SystemMessage(errno)});
            return;
    }
    if (!PlaceOf(stack.back().fd, "", stack.back().place)) {
        failures.push_back({path, SystemMessage(errno)});
        ::close(stack.back().fd);
        return;
    }
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.names.size()) {
            const std::string child = frame.names[frame.next++];
            const std::string childPath = JoinPath(frame.path, child);
            struct stat info {};
            if (::fstatat(frame.fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) {
                    failures.push_back({childPath, SystemMessage(errno)});
                    frame.incomplete = true;
                }
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                MountPlace place;
                if (!PlaceOf(frame.fd, child.c_str(), place)) {
                    if (errno != ENOENT) {
                        failures.push_back({childPath, SystemMessage(errno)});
                        frame.incomplete = true;
                    }
                    continue;
                }
                if (IsMountPoint(place, frame.place)) {
                    failures.push_back({childPath, kOtherFileSystem});
                    frame.incomplete = true;
                    continue;
                }
                if (stack.size() >= maxDepth) {
                    failures.push_back({childPath, kNestedTooDeep});
                    frame.incomplete = true;
                    continue;
                }
                const int frameFd = frame.fd;  // frame may move when the stack grows
                const Opened opened = OpenFolder(frameFd, child, childPath, stack);
                if (opened == Opened::kFolder) {
                    stack.back().place = place;
                }
                if (opened == Opened::kFailed) {
                    failures.push_back({childPath, SystemMessage(errno)});
                    stack.back().incomplete = true;
                    continue;
                }
                if (opened != Opened::kNotAFolder) {
                    continue;
                }
            }
            Frame& holder = stack.back();
            if (!RemoveIn(holder, child, 0)) {
                failures.push_back({childPath, SystemMessage(errno)});
                holder.incomplete = true;
            }
            continue;
        }
        // Everything inside was handled: the folder itself goes, unless something stayed in it
        // (already reported; the folder's own failure would only repeat it).
        const Frame done = std::move(frame);
        stack.pop_back();
        ::close(done.fd);
        if (done.incomplete) {
            if (!stack.empty()) {
                stack.back().incomplete = true;
            }
            continue;
        }
        if (stack.empty()) {
            // The selected folder leaves the shown folder, which is never made writable.
            if (::unlinkat(parentFd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                failures.push_back({done.path, SystemMessage(errno)});
            }
        } else if (!RemoveIn(stack.back(), done.name, AT_REMOVEDIR)) {
            failures.push_back({done.path, SystemMessage(errno)});
            stack.back().incomplete = true;
        }
    }
}

}  // namespace

std::string NewFolderName(const std::filesystem::path& folder) {
    const std::string base = folder.string();
    for (int n = 0; n < kMaxNewFolderTries; ++n) {
        std::string name = CandidateName(n);
        if (!Exists(JoinPath(base, name))) {
            return name;
        }
    }
    return {};
}

MadeFolder MakeNewFolder(const std::filesystem::path& folder) {
    const std::string base = folder.string();
    MadeFolder made;
    for (int n = 0; n < kMaxNewFolderTries; ++n) {
        std::string name = CandidateName(n);
        std::string path = JoinPath(base, name);
        // mkdir says EEXIST for any entry of the name, a dangling link included; a folder made
        // by someone else between two tries simply moves on to the next name.
        if (::mkdir(path.c_str(), 0777) == 0) {
            made.path = std::move(path);
            made.name = std::move(name);
            return made;
        }
        if (errno != EEXIST) {
            made.error = SystemMessage(errno);
            return made;
        }
    }
    made.error = kNoNewFolderName;
    return made;
}

std::optional<std::string> RenameProblem(const std::filesystem::path& path,
                                         [[maybe_unused]] bool folder, const std::string& newName) {
    if (newName.empty()) {
        return std::string(kNameEmpty);
    }
    if (newName.find('/') != std::string::npos) {
        return std::string(kNameHasSlash);
    }
    if (newName.find('\0') != std::string::npos) {
        return std::string(kNameHasNull);
    }
    std::string parent;
    std::string name;
    SplitPath(path.string(), parent, name);
    struct stat info {};
    if (::lstat((parent + newName).c_str(), &info) == 0) {
        return std::string(S_ISDIR(info.st_mode) ? kFolderExists : kFileExists);
    }
    return std::nullopt;
}

std::string RenameEntry(const std::filesystem::path& path, const std::string& newName) {
    if (newName.empty()) {
        return kNameEmpty;
    }
    if (newName.find('/') != std::string::npos) {
        return kNameHasSlash;
    }
    if (newName.find('\0') != std::string::npos) {
        return kNameHasNull;
    }
    std::string parent;
    std::string name;
    SplitPath(path.string(), parent, name);
    const std::string from = parent + name;
    const std::string to = parent + newName;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return SystemMessage(errno);
    }
    // The file system cannot refuse to replace by itself: look first, then rename.
    if (Exists(to)) {
        return SystemMessage(EEXIST);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return SystemMessage(errno);
    }
    return {};
}

std::vector<DeleteFailure> DeleteLocalEntries(const std::vector<std::filesystem::path>& paths,
                                              std::size_t maxDepth) {
    std::vector<DeleteFailure> failures;
    for (const auto& selected : paths) {
        const std::string path = selected.string();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                failures.push_back({path, SystemMessage(errno)});
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                failures.push_back({path, SystemMessage(errno)});
            }
            continue;
        }
        std::string parent;
        std::string name;
        SplitPath(path, parent, name);
        if (name.empty() || name == "/" || name == "." || name == "..") {
            failures.push_back({path, SystemMessage(EINVAL)});
            continue;
        }
        const std::string parentText = parent.empty() ? std::string(".") : parent;
        const int parentFd = ::open(parentText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) {
            failures.push_back({path, SystemMessage(errno)});
            continue;
        }
        DeleteFolder(parentFd, name, path, maxDepth, failures);
        ::close(parentFd);
    }
    return failures;
}

}  // namespace kovra::desktop
