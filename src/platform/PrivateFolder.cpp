/*
 * Checks and creates folders that must be private to the user, and finds the home and lock
 * folders. PrivateFolderProblem returns an empty string when a folder passes. Otherwise it returns
 * a sentence naming the folder and the reason, and, for loose permissions, the chmod command to
 * run. CreatePrivateFolders makes each missing level with mode 0700. LockFolderFor prefers
 * XDG_RUNTIME_DIR when it passes the check and records why it does not otherwise. It then falls
 * back to a cache folder that it creates and checks.
 */
#include "platform/PrivateFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace kovra::platform {
namespace {

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

}  // namespace

std::string ModeText(mode_t mode) {
    char text[8];
    // Masking with 07777 keeps only permission and set-id bits: a folder whose st_mode is 040755
    // prints as "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string FileKindName(mode_t mode) {
    if (S_ISREG(mode)) {
        return "regular file";
    }
    if (S_ISDIR(mode)) {
        return "folder";
    }
    if (S_ISLNK(mode)) {
        return "link";
    }
    if (S_ISFIFO(mode)) {
        return "named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "device";
    }
    if (S_ISSOCK(mode)) {
        return "socket";
    }
    return "special file";
}

std::string PrivateFolderProblem(const struct stat& st, const std::filesystem::path& path,
                                 mode_t forbidden) {
    if (!S_ISDIR(st.st_mode)) {
        return path.string() + " is not a folder";
    }
    // Compared with the effective user id, the one whose files this process creates.
    if (st.st_uid != ::geteuid()) {
        return path.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if ((st.st_mode & forbidden) != 0) {
        // When others may write, the message says so, even if forbidden also covers their reading.
        const char* who = (st.st_mode & kWritableByOthers) != 0 ? "can be changed by other users"
                                                                : "is open to other users";
        return path.string() + " " + who + " (mode " + ModeText(st.st_mode) +
               "); make it private with: chmod 700 " + Quoted(path);
    }
    return {};
}

std::string PrivateFolderProblem(const std::filesystem::path& path, mode_t forbidden) {
    struct stat st {};
    // stat follows a symbolic link, so a link to a folder is judged by the folder it points to.
    if (::stat(path.c_str(), &st) != 0) {
        return path.string() + ": " + SystemText(errno);
    }
    return PrivateFolderProblem(st, path, forbidden);
}

Status CreatePrivateFolders(const std::filesystem::path& path) {
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        // Walks down from the root: "/home/u/.config/kovra-ftp" tries "/", "/home", "/home/u" and
        // so on in turn; EEXIST lets existing levels pass, keeping whatever mode they already
        // have.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return Status::Error("Cannot create the folder " + partial.string(), SystemText(errno));
        }
    }
    return {};
}

std::optional<std::filesystem::path> HomeFolderFor(const char* home, const char* passwdHome) {
    // A relative or empty HOME would put the files wherever the program was started.
    for (const char* candidate : {home, passwdHome}) {
        if (candidate != nullptr && candidate[0] == '/') {
            return std::filesystem::path(candidate);
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> UserHomeFolder() {
    const char* home = std::getenv("HOME");
    // An absolute HOME wins, and the user database is asked only when there is none.
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home);
    }
    // 16384 bytes hold the entry's strings; an entry that needs more makes getpwuid_r fail, and
    // the result is no home folder.
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    // Passing null for HOME means only the database's folder is considered, and only when it is
    // absolute.
    return HomeFolderFor(nullptr, found->pw_dir);
}

Result<std::filesystem::path> LockFolderFor(const char* runtimeFolder, const char* cacheHome,
                                            const std::optional<std::filesystem::path>& home,
                                            std::vector<std::string>& notes) {
    if (runtimeFolder != nullptr && runtimeFolder[0] == '/') {
        const std::filesystem::path runtime(runtimeFolder);
        // The runtime folder is never created here, only checked, and it must not be open to
        // others at all.
        std::string problem = PrivateFolderProblem(runtime, kOpenToOthers);
        if (problem.empty()) {
            return {runtime, {}};
        }
        notes.push_back("XDG_RUNTIME_DIR is not used: " + problem);
    }
    std::filesystem::path folder;
    if (cacheHome != nullptr && cacheHome[0] == '/') {
        folder = std::filesystem::path(cacheHome) / "kovra-ftp";
    } else if (home) {
        folder = *home / ".cache" / "kovra-ftp";
    } else {
        return {{},
                Status::Error("No private folder for the lock",
                              "neither XDG_RUNTIME_DIR nor a home folder is known")};
    }
    // Checked after creating because a folder that already existed keeps its old mode, which may
    // be open to others.
    if (Status made = CreatePrivateFolders(folder); !made.Ok()) {
        return {{}, made};
    }
    if (std::string problem = PrivateFolderProblem(folder, kOpenToOthers); !problem.empty()) {
        return {{}, Status::Error("The folder for the lock is not private", problem)};
    }
    return {folder, {}};
}

Result<std::filesystem::path> DefaultLockFolder(std::vector<std::string>& notes) {
    return LockFolderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_CACHE_HOME"),
                         UserHomeFolder(), notes);
}

}  // namespace kovra::platform
