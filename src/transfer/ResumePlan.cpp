/*
 * Decides which copy a stopped transfer continues from, words a kept copy's reason, and spaces
 * retries.
 */
#include "transfer/ResumePlan.h"

#include <algorithm>

namespace kovra {

std::optional<ResumePoint> DownloadResumePoint(const LocalCopy& local,
                                               std::optional<std::int64_t> remoteSize) {
    if (!remoteSize) {
        return std::nullopt;
    }
    // Remote 100: a part of 40 resumes at 40, while a part of 120 with a file of 60 resumes at 60
    // from the file.
    if (local.part && *local.part <= *remoteSize) {
        return ResumePoint{*local.part, false};
    }
    if (local.file && *local.file < *remoteSize) {
        return ResumePoint{*local.file, true};
    }
    return std::nullopt;
}

std::optional<std::int64_t> UploadResumePoint(std::int64_t localSize,
                                              std::optional<std::int64_t> remoteSize) {
    if (!remoteSize || *remoteSize >= localSize) {
        return std::nullopt;
    }
    return *remoteSize;
}

std::string KeptCopyReason(std::optional<std::int64_t> copySize,
                           std::optional<std::int64_t> sourceSize, const std::string& source) {
    if (!copySize || !sourceSize) {
        return "its size cannot be compared with " + source;
    }
    return *copySize == *sourceSize ? "it is as long as " + source : "it is longer than " + source;
}

std::chrono::seconds RetryPause(int attempt) {
    constexpr int kLongest = 30;
    // Attempt 3 waits 4 s; attempt 6 would give 32 s and is held at 30.
    const int doublings = std::clamp(attempt - 1, 0, 5);
    return std::chrono::seconds(std::min(kLongest, 1 << doublings));
}

std::string RetryingText(int attempt, int retries) {
    return "Retrying (" + std::to_string(attempt) + " of " + std::to_string(retries) + ")";
}

}  // namespace kovra
