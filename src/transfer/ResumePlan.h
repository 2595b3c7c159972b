#pragma once
// Where a transfer that stopped part-way can go on from, and how long to wait before trying a
// broken one again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kovra {

// What stands locally where a download goes: the sizes of the regular files at its name and at
// its partial name (NAME.part), where there are such files.
struct LocalCopy {
    std::optional<std::int64_t> file;
    std::optional<std::int64_t> part;
};

struct ResumePoint {
    std::int64_t offset = 0;
    bool fromFile = false;  // the file at the name is the beginning, not the partial file
};

// The partial file when it is no longer than the server's file, else the file at the name when
// it is shorter. Nothing when neither is, or when the server's size is unknown: a local copy
// longer than the server's file is never taken as its beginning.
std::optional<ResumePoint> DownloadResumePoint(const LocalCopy& local,
                                               std::optional<std::int64_t> remoteSize);

// An upload goes on from the end of the server's copy when that is shorter than the local file.
std::optional<std::int64_t> UploadResumePoint(std::int64_t localSize,
                                              std::optional<std::int64_t> remoteSize);

// Why a copy already there is kept under the resume rule: it is not shorter than its source, or
// a size is unknown. source: "the server's file" or "the local file".
std::string KeptCopyReason(std::optional<std::int64_t> copySize,
                           std::optional<std::int64_t> sourceSize, const std::string& source);

// The pause before retry number attempt (from 1): 1 s, 2 s, 4 s and so on, at most 30 s.
std::chrono::seconds RetryPause(int attempt);

// "Retrying (2 of 3)".
std::string RetryingText(int attempt, int retries);

}  // namespace kovra
