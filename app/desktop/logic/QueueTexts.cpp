/*
 * Builds the queue view's words for an entry's state and a request's rate column, joining pieces
 * the caller has already formatted.
 */
#include "QueueTexts.h"

namespace kovra::desktop {

std::string EntryStateText(EntryState state, int percent, const std::string& reason) {
    // Adds the reason after a colon only when there is one, so an empty reason leaves just
    // "Failed".
    const auto because = [&reason](const char* what) {
        return reason.empty() ? std::string(what) : std::string(what) + ": " + reason;
    };
    switch (state) {
        case EntryState::kWaiting:
            return "Waiting";
        case EntryState::kConnecting:
            return "Connecting";
        case EntryState::kRunning:
            // The percentage is printed as given, unclamped: 42 gives "Running 42 %".
            return "Running " + std::to_string(percent) + " %";
        case EntryState::kDone:
            return "Done";
        case EntryState::kFailed:
            return because("Failed");
        case EntryState::kStopped:
            return "Stopped";
        case EntryState::kSkipped:
            return "Skipped";
        case EntryState::kNotConnected:
            return because("Not connected");
        case EntryState::kRetrying:
            // The worker's reason already says which attempt: "Retrying (2 of 3)".
            return reason.empty() ? std::string("Retrying") : reason;
        case EntryState::kInterrupted:
            return "Interrupted";
    }
    // Reached only for a state value outside the enum.
    return {};
}

std::string RequestColumnText(const RequestColumn& request) {
    if (request.state == EntryState::kSkipped) {
        return "Skipped";
    }
    if (request.state == EntryState::kInterrupted) {
        return "Interrupted";
    }
    // While a file waits to be tried again no rate is moving: the attempt is the news.
    if (!request.retrying.empty() && request.state == EntryState::kRunning) {
        return request.retrying;
    }
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!part.empty()) {
            // Empty parts are skipped and the rest joined by ", ". Example: 998 done, 2 skipped,
            // rate "1 MB/s" and no time left give "998 done, 2 skipped, 1 MB/s".
            text += (text.empty() ? "" : ", ") + part;
        }
    };
    if (request.filesSkipped > 0) {
        add(std::to_string(request.filesDone) + " done, " + std::to_string(request.filesSkipped) +
            " skipped");
    }
    add(request.rate);
    if (!request.timeLeft.empty()) {
        add(request.timeLeft + " left");
    }
    return text;
}

}  // namespace kovra::desktop
