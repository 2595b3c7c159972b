/*
 * ReadLocalFolder opens the folder once as a directory descriptor and reads its names with
 * readdir. It looks at each entry with fstatat relative to that same descriptor, filling a
 * LocalListing that carries either entries or an error. LocalSizeText and ParentFolder only work
 * on numbers and path text and touch no files.
 */
#include "LocalEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovra::desktop {
namespace {

std::string SystemMessage(int error) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string ChildPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

}  // namespace

LocalListing ReadLocalFolder(const std::filesystem::path& folder, std::size_t maxEntries) {
    LocalListing listing;
    // O_DIRECTORY makes the open fail for anything but a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = SystemMessage(errno);
        return listing;
    }
    // On success the DIR takes over fd and closedir later closes it, so fd is closed by hand only
    // when fdopendir fails.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        listing.error = SystemMessage(errno);
        ::close(fd);
        return listing;
    }
    const std::string base = folder.string();
    for (;;) {
        // readdir returns null both at the end and on an error; only a non-zero errno marks an
        // error, and the partial entries are then dropped.
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            if (errno != 0) {
                listing.error = SystemMessage(errno);
                listing.entries.clear();
            }
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The limit is checked after "." and ".." are skipped, so with maxEntries 2 and three
        // entries two are listed and truncated is set.
        if (listing.entries.size() >= maxEntries) {
            listing.truncated = true;
            break;
        }
        struct stat info {};
        if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;  // removed since the folder was read
            }
            // Any other stat failure still lists the entry, with zeroed info: no folder, no link,
            // size 0, modified 0.
            info = {};
        }
        LocalEntry entry;
        entry.name = name;
        entry.path = ChildPath(base, name);
        entry.folder = S_ISDIR(info.st_mode);
        entry.link = S_ISLNK(info.st_mode);
        entry.size = entry.folder ? 0 : static_cast<std::int64_t>(info.st_size);
        entry.modified = static_cast<std::int64_t>(info.st_mtime);
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return listing;
}

std::string LocalSizeText(std::int64_t size) {
    // E.g. 1024 gives "1024 b", 1025 gives "1 KB" and 2047 also gives "1 KB".
    if (size <= 1024) {
        return std::to_string(size) + " b";
    }
    return std::to_string(size / 1024) + " KB";
}

std::filesystem::path ParentFolder(const std::filesystem::path& folder) {
    std::string text = folder.lexically_normal().string();
    // E.g. "/a/b/" loses its slash to "/a/b" and gives "/a"; "/" gives "/" (slash at 0); a bare
    // "a" has no slash and gives ".".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return text.substr(0, slash);
}

}  // namespace kovra::desktop
