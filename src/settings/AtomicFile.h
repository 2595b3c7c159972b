#pragma once
// Whole-file reads and crash-safe replacement of the settings files. A replacement is written to
// a temporary file in the same folder, flushed to disk and renamed over the old file, so a crash
// or a full disk leaves either the old file or the new one, never a mixture.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/Status.h"

namespace kovra {

// Settings files are small; anything larger than this is refused rather than read into memory.
inline constexpr std::size_t kMaxSettingsFileSize = 64 * 1024 * 1024;

// True when there is a directory entry at the path, a dangling link included. A path that cannot
// be examined (no permission on its folder) also counts as present, so that the read which follows
// reports the reason instead of the file being taken as new.
bool PathExists(const std::filesystem::path& path);

// Reads the whole file into contents. Only a regular file that belongs to this user and that
// neither group nor others can change is read, and only up to kMaxSettingsFileSize; a named pipe
// is refused without waiting for a writer. A symbolic link is followed (as a replacement follows
// it) and the file it leads to must pass the same checks. The error text names the file and the
// reason.
Status ReadWholeFile(const std::filesystem::path& path, std::string& contents);

// Replaces the file's contents as described above. The new file keeps the old file's permission
// bits; a file that did not exist yet is created readable and writable by its owner only. When
// the path is a symbolic link, the file it points to is replaced. A file there that ReadWholeFile
// would refuse (not a regular file, another user's, changeable by others) is never replaced: the
// write fails and leaves it as it is.
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace kovra
