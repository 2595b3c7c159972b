#include "settings/AtomicFile.h"

#include "platform/PrivateFolder.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// Why the file st describes may not be taken as this user's settings file: only a regular file the
// user owns that neither group nor others can change is. Another user's file, or one others could
// have changed, might hold a planted certificate; a named pipe would block the reader. Empty when
// the file may be used.
std::string SettingsFileProblem(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        return "not a regular file (a " + platform::FileKindName(st.st_mode) + ")";
    }
    if (st.st_uid != ::geteuid()) {
        return "the file belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if ((st.st_mode & platform::kWritableByOthers) != 0) {
        return "the file can be changed by other users (mode " + platform::ModeText(st.st_mode) +
               ")";
    }
    return {};
}

std::string MendHint(const struct stat& st, const std::filesystem::path& path) {
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        return "; make it private with: chmod 600 '" + path.string() + "'";
    }
    return {};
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
    const auto refused = [&path](const struct stat& st, const std::string& problem) {
        return Status::Error(path.string() + ": " + problem + MendHint(st, path));
    };
    // Looked at before it is opened, so that a device is never opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (std::string problem = SettingsFileProblem(st); !problem.empty()) {
            return refused(st, problem);
        }
    }
    // O_NONBLOCK: a named pipe put here since the look opens at once instead of waiting for a
    // writer, and is refused below. Links are followed, as a replacement follows them.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return Status::Error(path.string() + ": " + SystemText(errno));
    }
    if (::fstat(fd.Get(), &st) != 0) {
        return Status::Error(path.string() + ": " + SystemText(errno));
    }
    if (std::string problem = SettingsFileProblem(st); !problem.empty()) {
        return refused(st, problem);
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxSettingsFileSize) {
        return Status::Error(path.string() + ": the file is too large");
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
        // The file may grow while it is read.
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

    // A file that could not be read as a settings file is kept for the user to look at.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (std::string problem = SettingsFileProblem(old); !problem.empty()) {
            return Status::Error("Cannot write " + path.string() + ": " + problem +
                                 "; it is left as it is");
        }
    }

    std::string tempPath = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    platform::UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return failure(errno);
    }
    TempFileRemover remover(tempPath);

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
