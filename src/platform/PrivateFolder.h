#pragma once
// Folders and files that only this user may change: the data folder with the settings files, the
// key store and the single-instance lock. Another local user who could create or change them
// first could plant a trusted certificate, or keep the desktop client from starting. Only what the
// process can see is checked (owner and mode); the kernel's own checks are not repeated.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Status.h"

namespace kovra::platform {

// Mode bits that let other users change a folder or file (group and others may write).
inline constexpr mode_t kWritableByOthers = 022;
// Mode bits that let other users in at all: a folder for sockets and locks is 0700.
inline constexpr mode_t kOpenToOthers = 077;

// "0755".
std::string ModeText(mode_t mode);
// "named pipe", "folder", "device" and so on, for messages.
std::string FileKindName(mode_t mode);

// What is wrong with the folder described by st (a stat of path, links followed) for keeping this
// user's private files: it is not a folder, another user owns it, or any of the forbidden mode
// bits is set. Empty when nothing is.
std::string PrivateFolderProblem(const struct stat& st, const std::filesystem::path& path,
                                 mode_t forbidden = kWritableByOthers);
// The same for the folder at path; a folder that cannot be examined gives the system's reason.
std::string PrivateFolderProblem(const std::filesystem::path& path,
                                 mode_t forbidden = kWritableByOthers);

// Creates each missing folder of path with mode 0700; folders that exist are left as they are.
// The error names the folder that could not be made.
Status CreatePrivateFolders(const std::filesystem::path& path);

// The user's home: home (the HOME variable) when it is an absolute path, else passwdHome (the
// user database's entry) when that is. Nothing when neither is.
std::optional<std::filesystem::path> HomeFolderFor(const char* home, const char* passwdHome);
// The same for this process: HOME, else the user database's entry for getuid().
std::optional<std::filesystem::path> UserHomeFolder();

// Where the desktop client keeps its single-instance lock and socket: runtimeFolder (the
// XDG_RUNTIME_DIR value, used when it is an absolute path to a folder that passes the check),
// else a folder "kovra-ftp" under cacheHome (XDG_CACHE_HOME, when absolute) or home/.cache,
// created 0700 when missing. Never a shared temporary folder. The folder chosen must be owned by
// this user with mode 0700 (no bits for group or others); when it is not, or no home is known,
// the status says why. A runtime folder that was passed over is explained in notes.
Result<std::filesystem::path> LockFolderFor(const char* runtimeFolder, const char* cacheHome,
                                            const std::optional<std::filesystem::path>& home,
                                            std::vector<std::string>& notes);
// The same for this process's environment.
Result<std::filesystem::path> DefaultLockFolder(std::vector<std::string>& notes);

}  // namespace kovra::platform
