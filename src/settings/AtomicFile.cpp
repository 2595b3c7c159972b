#include "settings/AtomicFile.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kovra {
namespace {

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

// Removes the temporary file unless it has been renamed into place.
class TempFileRemover {
  public:
    explicit TempFileRemover(std::string path) : path_(std::move(path)) {}
    ~TempFileRemover() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TempFileRemover(const TempFileRemover&) = delete;
    TempFileRemover& operator=(const TempFileRemover&) = delete;
    void Release() { path_.clear(); }

  private:
    std::string path_;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a replacement must land on: a symbolic link's target, so the link survives.
std::filesystem::path ReplacementTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (!ec) {
            return real;
        }
    }
    return path;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the rename itself has already happened
        ::close(fd);
    }
}

}  // namespace

bool PathExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

Status ReadWholeFile(const std::filesystem::path& path, std::string& contents) {
    contents.clear();
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return Status::Error(path.string() + ": " + SystemText(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return Status::Error(path.string() + ": " + SystemText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return Status::Error(path.string() + ": not a regular file");
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::Error(path.string() + ": " + SystemText(errno));
        }
        if (n == 0) {
            break;
        }
        if (contents.size() + static_cast<std::size_t>(n) > kMaxSettingsFileSize) {
            contents.clear();
            return Status::Error(path.string() + ": the file is too large");
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
}

Status WriteFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    const std::filesystem::path target = ReplacementTarget(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const auto failure = [&path](int error) {
        return Status::Error("Cannot write " + path.string() + ": " + SystemText(error));
    };

    std::string tempPath = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    platform::UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return failure(errno);
    }
    TempFileRemover remover(tempPath);

    struct stat old {};
    const mode_t mode =
        (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? (old.st_mode & 07777) : 0600;
    if (::fchmod(fd.Get(), mode) != 0 || !WriteAll(fd.Get(), contents) || ::fsync(fd.Get()) != 0) {
        return failure(errno);
    }
    if (fd.CloseNow() != 0) {
        return failure(errno);
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        return failure(errno);
    }
    remover.Release();
    SyncFolder(folder);
    return {};
}

}  // namespace kovra
