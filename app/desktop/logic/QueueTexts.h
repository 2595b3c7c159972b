#pragma once
// What the queue view says of an entry in words: its state as a screen reader reads it (the view
// shows it as an image), and a request's outcome beside its rate.

#include <cstdint>
#include <string>

#include "transfer/QueueRecords.h"

namespace kovra::desktop {

// "Waiting", "Connecting", "Running 42 %", "Done", "Failed: <reason>", "Stopped", "Skipped",
// "Not connected: <reason>", "Retrying (2 of 3)" (the reason), "Interrupted".
std::string EntryStateText(EntryState state, int percent, const std::string& reason);

// A request's rate column: "Skipped" when every file was skipped, "Interrupted" when the program
// ended before it did, the retrying file's attempt ("Retrying (2 of 3)") while one waits to be
// tried again; otherwise the files done and skipped when any was skipped ("998 done, 2 skipped"),
// then the rate and the time left, each when known.
struct RequestColumn {
    EntryState state = EntryState::kWaiting;
    std::int64_t filesDone = 0;
    std::int64_t filesSkipped = 0;
    std::string rate;
    std::string timeLeft;
    std::string retrying;  // the reason of a file of it in kRetrying, if any
};
std::string RequestColumnText(const RequestColumn& request);

}  // namespace kovra::desktop
