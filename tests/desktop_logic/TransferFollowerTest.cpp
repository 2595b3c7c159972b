/*
 * Checks that TransferFollower, set as the queue's listener, passes each queue report on to the
 * next listener and collects WrittenFolders for the requests handed to Follow. The fixture chains
 * queue_ to follower_ to model_, so model_ sees reports only through the follower, and ended_
 * counts the follower's end callbacks. Take(true) stands for a tick and Take(false) for a look
 * between ticks. A running request with a new ended item or folder is given only on a tick. An
 * ended request is given on either, and each change is given once.
 */
#include "TransferFollower.h"

#include <gtest/gtest.h>

#include "transfer/QueueModelChecker.h"

namespace kovra::desktop {
namespace {

RequestPlace Upload() {
    RequestPlace place;
    place.upload = true;
    place.server = {"127.0.0.1", 2121, "tester"};
    place.localFolder = "/home/tester";
    place.remoteFolder = "/pub";
    return place;
}

class TransferFollowerTest : public ::testing::Test {
  protected:
    // Members start in declaration order, so queue_ exists before follower_ and model_ are built
    // on it. The listener is set last, so no report reaches the follower before it has a next
    // listener and an end callback.
    TransferFollowerTest() : follower_(queue_), model_(queue_) {
        follower_.SetNext(&model_);
        follower_.SetOnEnded([this] { ++ended_; });
        queue_.SetListener(&follower_);
    }
    // Unsets the follower as listener before the members are destroyed, so the queue holds no
    // pointer to an object that is going away.
    ~TransferFollowerTest() override { queue_.SetListener(nullptr); }

    // Reports the request finished with an otherwise default outcome, which the follower treats as
    // the request's end.
    void Finish(EntryId request) {
        RequestOutcome outcome;
        outcome.request = request;
        queue_.ReportFinished(outcome);
    }

    TransferQueue queue_;
    TransferFollower follower_;
    test::QueueModelChecker model_;
    int ended_ = 0;
};

// The queue view's model is told everything, as if it were the queue's own listener.
TEST_F(TransferFollowerTest, PassesEveryReportOn) {
    // The request is added before Follow, yet its insert still reaches the model, because the
    // follower passes on reports about any request.
    const EntryId request = queue_.AddRequest("127.0.0.1", true, nullptr);
    follower_.Follow(request, Upload());
    const EntryId folder = queue_.AddFolder(request, "tree", "/home/tester/tree");
    const EntryId file = queue_.AddFile(folder, "a.txt", "/home/tester/tree/a.txt", 5);
    queue_.SetProgress(file, 50);
    queue_.SetState(file, EntryState::kDone);
    Finish(request);
    queue_.Clear(request);
    model_.ExpectMirrors();
    ASSERT_EQ(model_.Finished().size(), 1u);
    EXPECT_EQ(model_.Finished()[0].request, request);
    const std::vector<test::ModelCall> calls = model_.TakeCalls();
    // The first call is the request's insert as row 0 under the root and the last is its removal
    // by Clear, so nothing was lost at either end.
    EXPECT_EQ(calls.front(), test::BeginInsert(kNoEntry, 0, 1));
    EXPECT_EQ(calls.back(), test::EndRemove(kNoEntry, 0, 1));
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        test::Changed(file, QueueColumns{QueueColumn::kProgress})),
              calls.end());
}

// While it runs, a request is shown again after an item ended or a folder was made, once per
// look; progress alone and files that only started are not news.
TEST_F(TransferFollowerTest, RunningRequestIsShownAgainAfterItWroteSomething) {
    const EntryId request = queue_.AddRequest("127.0.0.1", true, nullptr);
    follower_.Follow(request, Upload());
    queue_.SetState(request, EntryState::kRunning);
    const EntryId file = queue_.AddFile(request, "a.txt", "/home/tester/a.txt", 5);
    queue_.SetState(file, EntryState::kRunning);
    queue_.SetProgress(file, 40);
    // A running file and a progress change are not news, so even a tick gives nothing.
    EXPECT_TRUE(follower_.Take(true).empty());

    queue_.SetState(file, EntryState::kDone);
    EXPECT_TRUE(follower_.Take(false).empty()) << "a running request waits for the next tick";
    // On a tick the finished file makes the request news, and for an upload its folders begin with
    // the remote folder.
    std::vector<WrittenFolders> taken = follower_.Take(true);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].upload);
    EXPECT_EQ(taken[0].folders, std::vector<std::string>{"/pub"});
    EXPECT_TRUE(follower_.Take(true).empty()) << "told once";

    queue_.AddFolder(request, "tree", "/home/tester/tree");
    taken = follower_.Take(true);
    ASSERT_EQ(taken.size(), 1u);
    // The whole folder list is given again, not only the folder just made.
    EXPECT_EQ(taken[0].folders, (std::vector<std::string>{"/pub", "/pub/tree"}));
    EXPECT_TRUE(follower_.Following());
    EXPECT_EQ(ended_, 0);
}

TEST_F(TransferFollowerTest, EndedRequestIsShownAgainAndForgotten) {
    const EntryId request = queue_.AddRequest("127.0.0.1", true, nullptr);
    follower_.Follow(request, Upload());
    const EntryId file = queue_.AddFile(request, "a.txt", "/home/tester/a.txt", 5);
    // A failed file still counts as an item that ended, so the request has something to show when
    // it finishes.
    queue_.SetState(file, EntryState::kFailed, "refused");
    queue_.SetState(request, EntryState::kFailed, "a.txt failed");
    Finish(request);
    EXPECT_EQ(ended_, 1);
    // An ended request is given without waiting for a tick, and then it is forgotten.
    const std::vector<WrittenFolders> taken = follower_.Take(false);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].server, Upload().server);
    EXPECT_FALSE(follower_.Following());
    EXPECT_TRUE(follower_.Take(true).empty());
}

// A request that wrote nothing since the last look (a login that failed, or a tick that showed
// its last file already) is forgotten without being shown again.
TEST_F(TransferFollowerTest, EndedRequestThatWroteNothingNewIsOnlyForgotten) {
    const EntryId failed = queue_.AddRequest("127.0.0.1", true, nullptr);
    follower_.Follow(failed, Upload());
    // This request never got an item, so it has nothing to show when it ends.
    queue_.SetState(failed, EntryState::kNotConnected);
    const EntryId shown = queue_.AddRequest("127.0.0.1", true, nullptr);
    follower_.Follow(shown, Upload());
    queue_.SetState(queue_.AddFile(shown, "a.txt", "/home/tester/a.txt", 5), EntryState::kDone);
    // Only the request with a finished file is shown, and after this look it has nothing new.
    EXPECT_EQ(follower_.Take(true).size(), 1u);
    Finish(failed);
    Finish(shown);
    // Both ends are reported even though neither request is shown again.
    EXPECT_EQ(ended_, 2);
    EXPECT_TRUE(follower_.Take(true).empty());
    EXPECT_FALSE(follower_.Following());
}

// Requests the frame did not start (none) and reports about other requests change nothing.
TEST_F(TransferFollowerTest, RequestsNotFollowedAreLeftAlone) {
    const EntryId other = queue_.AddRequest("127.0.0.1", false, nullptr);
    queue_.SetState(queue_.AddFile(other, "b.txt", "", 5), EntryState::kDone);
    queue_.AddFolder(other, "tree", "");
    Finish(other);
    // The end callback fires only for followed requests.
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(follower_.Take(true).empty());
    EXPECT_FALSE(follower_.Following());
}

}  // namespace
}  // namespace kovra::desktop
