// The queue's words: each state as a screen reader reads it, and a request's rate column with
// skipped files.

#include <gtest/gtest.h>

#include "QueueImages.h"
#include "QueueTexts.h"

namespace kovra::desktop {
namespace {

TEST(EntryStateText, EachStateInWords) {
    using S = EntryState;
    struct Case {
        S state;
        int percent;
        std::string reason;
        std::string text;
    };
    const Case cases[] = {
        {S::kWaiting, 0, "", "Waiting"},
        {S::kConnecting, 0, "", "Connecting"},
        {S::kRunning, 42, "", "Running 42 %"},
        {S::kDone, 100, "", "Done"},
        {S::kFailed, 10, "550 No such file.", "Failed: 550 No such file."},
        {S::kFailed, 0, "", "Failed"},
        {S::kStopped, 30, "Stopped by the user", "Stopped"},
        {S::kSkipped, 100, "", "Skipped"},
        {S::kNotConnected, 0, "Connection refused", "Not connected: Connection refused"},
        {S::kRetrying, 40, "Retrying (2 of 3)", "Retrying (2 of 3)"},
        {S::kRetrying, 40, "", "Retrying"},
        {S::kInterrupted, 0, "", "Interrupted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryStateText(c.state, c.percent, c.reason), c.text);
    }
}

TEST(RequestColumnText, SkippedFilesAreNamedBesideTheRate) {
    using S = EntryState;
    struct Case {
        RequestColumn request;
        std::string text;
    };
    const Case cases[] = {
        {{S::kRunning, 3, 0, "1.2 MB/s", "0:05", ""}, "1.2 MB/s, 0:05 left"},
        {{S::kRunning, 3, 0, "", "", ""}, ""},
        {{S::kDone, 1000, 0, "5.0 MB/s", "", ""}, "5.0 MB/s"},
        {{S::kDone, 998, 2, "4.9 MB/s", "", ""}, "998 done, 2 skipped, 4.9 MB/s"},
        {{S::kRunning, 10, 2, "1.0 KB/s", "1:00", ""}, "10 done, 2 skipped, 1.0 KB/s, 1:00 left"},
        // Nothing moved: no rate, no counts, the state of its own.
        {{S::kSkipped, 0, 1000, "", "", ""}, "Skipped"},
        {{S::kStopped, 0, 4, "", "", ""}, "0 done, 4 skipped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestColumnText(c.request), c.text);
    }
}

TEST(RequestColumnText, ARetryingFileAndAnInterruptedRequestSayWhatTheyWaitFor) {
    using S = EntryState;
    RequestColumn retrying{S::kRunning, 3, 0, "1.2 MB/s", "0:05", "Retrying (2 of 3)"};
    EXPECT_EQ(RequestColumnText(retrying), "Retrying (2 of 3)");
    // Once the request ended, its outcome is told again, not an attempt of the past.
    RequestColumn ended{S::kDone, 3, 0, "1.2 MB/s", "", "Retrying (1 of 3)"};
    EXPECT_EQ(RequestColumnText(ended), "1.2 MB/s");
    RequestColumn interrupted{S::kInterrupted, 0, 0, "", "", ""};
    EXPECT_EQ(RequestColumnText(interrupted), "Interrupted");
}

TEST(QueueImages, WaitingPicturesForRetryingFilesAndInterruptedRequests) {
    using namespace queue_images;
    const EntryImages file = ImagesOf(EntryState::kRetrying, QueueEntryKind::kFile, false);
    EXPECT_EQ(file.state, kImageWaiting);
    EXPECT_EQ(file.normal, kImageNone);
    EXPECT_EQ(file.direction, kImageDownloading);
    const EntryImages request = ImagesOf(EntryState::kInterrupted, QueueEntryKind::kRequest, true);
    EXPECT_EQ(request.state, kImageWaiting);
    EXPECT_EQ(request.normal, kImageRequest);
    EXPECT_EQ(request.direction, kImageUploading);
}

}  // namespace
}  // namespace kovra::desktop
