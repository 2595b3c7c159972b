// Which requests queue.dat keeps: from their start until their worker tells the end or their row
// goes, the stops of closing excepted; and when the list may be written again.

#include "PendingTransfers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "transfer/QueueModelChecker.h"

namespace kovra::desktop {
namespace {

using std::chrono::milliseconds;

// Builds a one-file download. The item's localPath is only its name, relative to
// route.localFolder; AddInterruptedRequest joins the two, as the later tests show.
PendingRequest Download(const std::string& host, const std::string& name, std::int64_t size) {
    PendingRequest pending;
    pending.upload = false;
    pending.route.connection.host = host;
    pending.route.connection.port = 2121;
    pending.route.localFolder = "/home/tester/in";
    pending.route.remoteFolder = "/pub";
    TransferItem item;
    item.name = name;
    item.localPath = name;
    item.remotePath = "/pub/" + name;
    item.size = size;
    pending.items.push_back(item);
    return pending;
}

// The queue tells pending_ each event, pending_ passes each one to model_, and every change
// pending_ reports adds one to changes_.
class PendingTransfersTest : public ::testing::Test {
  protected:
    // queue_ is declared first, so it already exists when pending_ and model_ are built from it.
    PendingTransfersTest() : pending_(queue_), model_(queue_) {
        pending_.SetNext(&model_);
        pending_.SetOnChanged([this] { ++changes_; });
        queue_.SetListener(&pending_);
    }
    // Members are destroyed after this body, pending_ before queue_, so the listener is cleared to
    // stop the queue from reaching a destroyed pending_.
    ~PendingTransfersTest() override { queue_.SetListener(nullptr); }

    // The request row is added with no worker, and Keep then stores the request under its id; each
    // Keep counts as one change.
    EntryId Start(const PendingRequest& request) {
        const EntryId id =
            queue_.AddRequest(request.route.connection.host, request.upload, nullptr);
        pending_.Keep(id, request);
        return id;
    }
    // The end goes through the queue, so pending_ hears it as the queue's listener rather than
    // being called directly.
    void Finish(EntryId request, RequestEnd end) {
        RequestOutcome outcome;
        outcome.request = request;
        outcome.end = end;
        queue_.ReportFinished(outcome);
    }
    std::vector<std::string> Hosts() const {
        std::vector<std::string> hosts;
        for (const PendingRequest& request : pending_.Requests()) {
            hosts.push_back(request.route.connection.host);
        }
        return hosts;
    }

    TransferQueue queue_;
    PendingTransfers pending_;
    test::QueueModelChecker model_;
    int changes_ = 0;
    // A fixed base for the write-interval times in WritesAtMostOnceAnInterval.
    SteadyTime t0_ = std::chrono::steady_clock::now();
};

TEST_F(PendingTransfersTest, KeepsStartedRequestsInOrderUntilTheyEnd) {
    const EntryId a = Start(Download("a.example", "a.bin", 10));
    const EntryId b = Start(Download("b.example", "b.bin", 20));
    const EntryId c = Start(Download("c.example", "c.bin", 30));
    const EntryId d = Start(Download("d.example", "d.bin", 40));
    // One change for each Keep.
    EXPECT_EQ(changes_, 4);
    EXPECT_EQ(Hosts(),
              (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
    ASSERT_NE(pending_.Find(b), nullptr);
    EXPECT_EQ(pending_.Find(b)->items.at(0).remotePath, "/pub/b.bin");

    // Done, failed files, a refused login and a stop by the user each end it for good.
    Finish(b, RequestEnd::kDone);
    Finish(a, RequestEnd::kPartsFailed);
    Finish(d, RequestEnd::kStopped);
    // Three ends leave only c, and the remaining requests keep their start order.
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"c.example"}));
    Finish(c, RequestEnd::kLoginFailed);
    EXPECT_EQ(pending_.Count(), 0u);
    // Four Keeps plus four ends make 8 changes.
    EXPECT_EQ(changes_, 8);
    // The next listener was told every end, as the queue's own listener would be.
    EXPECT_EQ(model_.Finished().size(), 4u);
    model_.ExpectMirrors();
}

TEST_F(PendingTransfersTest, ClosingKeepsTheRequestsItEnds) {
    const EntryId a = Start(Download("a.example", "a.bin", 10));
    const EntryId b = Start(Download("b.example", "b.bin", 20));
    const EntryId c = Start(Download("c.example", "c.bin", 30));
    const EntryId d = Start(Download("d.example", "d.bin", 40));
    const EntryId e = Start(Download("e.example", "e.bin", 50));
    // After Hold, ends caused by closing (stopped, files failed, login failed) keep their request
    // so it can resume; kDone still drops it.
    pending_.Hold();
    EXPECT_TRUE(pending_.Held());
    Finish(a, RequestEnd::kStopped);
    // One that got done while the program closed has nothing left to resume.
    Finish(b, RequestEnd::kDone);
    // Closing shuts the workers' connections: a file or a login it cut short fails.
    Finish(c, RequestEnd::kPartsFailed);
    Finish(d, RequestEnd::kLoginFailed);
    EXPECT_EQ(Hosts(),
              (std::vector<std::string>{"a.example", "c.example", "d.example", "e.example"}));
    // A row that goes while the program closes still takes its request with it.
    queue_.Clear(e);
    // e's row was cleared, so 4 kept requests drop to 3.
    EXPECT_EQ(pending_.Count(), 3u);
}

TEST_F(PendingTransfersTest, ARemovedRowTakesItsRequestWithIt) {
    const EntryId a = Start(Download("a.example", "a.bin", 10));
    const EntryId b = Start(Download("b.example", "b.bin", 20));
    const EntryId c = Start(Download("c.example", "c.bin", 30));
    // A file row under request b.
    const EntryId file = queue_.AddFile(b, "b.bin", "/home/tester/in/b.bin", 20);
    ASSERT_NE(file, kNoEntry);
    // A file row going is not its request going.
    const int before = changes_;
    // Clearing b removes its request and adds exactly one change, so its file row going with it
    // adds nothing.
    queue_.Clear(b);
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"a.example", "c.example"}));
    EXPECT_EQ(changes_, before + 1);
    // ClearAll drops every kept request.
    queue_.ClearAll();
    EXPECT_EQ(pending_.Count(), 0u);
    EXPECT_EQ(pending_.Find(a), nullptr);
    EXPECT_EQ(pending_.Find(c), nullptr);
    model_.ExpectMirrors();
}

TEST_F(PendingTransfersTest, AKeptRequestsNewStateIsAChange) {
    const EntryId a = Start(Download("a.example", "a.bin", 10));
    // A queue row with no kept request behind it.
    const EntryId other = queue_.AddRequest("other.example", false, nullptr);
    const int before = changes_;
    queue_.SetState(other, EntryState::kRunning);
    queue_.SetProgress(a, 5);
    // Neither an unkept row's state nor a kept row's progress counts as a change.
    EXPECT_EQ(changes_, before);
    queue_.SetState(a, EntryState::kRunning);
    // Only a kept request's new state counts.
    EXPECT_EQ(changes_, before + 1);
}

TEST_F(PendingTransfersTest, WritesAtMostOnceAnInterval) {
    EXPECT_FALSE(pending_.Changed());
    // With nothing changed there is nothing to write.
    EXPECT_FALSE(pending_.TakeWrite(t0_).has_value());
    Start(Download("a.example", "a.bin", 10));
    EXPECT_TRUE(pending_.Changed());
    // The first write is due at once.
    EXPECT_EQ(pending_.WaitBeforeWrite(t0_), milliseconds::zero());
    const std::optional<std::vector<PendingRequest>> first = pending_.TakeWrite(t0_);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 1u);
    EXPECT_FALSE(pending_.Changed());

    const EntryId b = Start(Download("b.example", "b.bin", 20));
    // The interval is 1000 ms from the last write at t0_: at 300 ms there are 700 ms left, and
    // writing is refused until 1000 ms.
    EXPECT_EQ(pending_.WaitBeforeWrite(t0_ + milliseconds(300)), milliseconds(700));
    EXPECT_FALSE(pending_.TakeWrite(t0_ + milliseconds(300)).has_value());
    EXPECT_FALSE(pending_.TakeWrite(t0_ + milliseconds(999)).has_value());
    const std::optional<std::vector<PendingRequest>> second =
        pending_.TakeWrite(t0_ + milliseconds(1000));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->size(), 2u);

    // Closing writes at once, whatever the interval; an empty list is a write too.
    Finish(b, RequestEnd::kDone);
    // b's end at 1100 ms is a change, but only 100 ms have passed since the write at 1000 ms.
    // TakeWriteNow ignores that and returns the one request left, a.
    EXPECT_FALSE(pending_.TakeWrite(t0_ + milliseconds(1100)).has_value());
    EXPECT_EQ(pending_.TakeWriteNow(t0_ + milliseconds(1100)).size(), 1u);
    EXPECT_FALSE(pending_.Changed());
    // The first top-level row is request a; its end empties the list, and by 2100 ms the interval
    // has passed, so an empty list is written.
    Finish(queue_.Children(kNoEntry).front(), RequestEnd::kDone);
    const std::optional<std::vector<PendingRequest>> empty =
        pending_.TakeWrite(t0_ + milliseconds(2100));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST_F(PendingTransfersTest, StoredRequestsNeedNoNewWrite) {
    const PendingRequest stored = Download("a.example", "a.bin", 10);
    const EntryId a = AddInterruptedRequest(queue_, stored);
    // Passing true marks the request as already stored, so it counts no change and calls no
    // handler.
    pending_.Keep(a, stored, true);
    EXPECT_FALSE(pending_.Changed());
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(pending_.Count(), 1u);
    // Discarding it is a change.
    queue_.Clear(a);
    EXPECT_TRUE(pending_.Changed());
    EXPECT_EQ(pending_.Count(), 0u);
}

TEST_F(PendingTransfersTest, AnInterruptedRequestShowsItsItems) {
    PendingRequest download = Download("a.example", "a.bin", 1000);
    TransferItem folder;
    folder.name = "tree";
    folder.localPath = "tree";
    folder.remotePath = "/pub/tree";
    folder.isFolder = true;
    download.items.push_back(folder);
    const EntryId request = AddInterruptedRequest(queue_, download);
    const QueueEntry* row = queue_.Find(request);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isRequest);
    EXPECT_FALSE(row->isUpload);
    // A request row is named after its host.
    EXPECT_EQ(row->name, "a.example");
    EXPECT_EQ(row->state, EntryState::kInterrupted);
    // The request's size is the sum of its items: 1000 for the file plus nothing for the folder.
    EXPECT_EQ(row->size, 1000);
    EXPECT_EQ(row->worker, nullptr);
    EXPECT_TRUE(Interrupted(queue_, request));
    const std::vector<EntryId>& items = queue_.Children(request);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(queue_.Find(items[0])->name, "a.bin");
    // A download's relative localPath is joined onto route.localFolder.
    EXPECT_EQ(queue_.Find(items[0])->localPath, "/home/tester/in/a.bin");
    EXPECT_EQ(queue_.Find(items[0])->size, 1000);
    EXPECT_EQ(queue_.Find(items[0])->state, EntryState::kInterrupted);
    EXPECT_TRUE(queue_.Find(items[1])->isFolder);
    EXPECT_EQ(queue_.Find(items[1])->localPath, "/home/tester/in/tree");
    // Only the request row is resumed: not its items, not a request of another state.
    EXPECT_FALSE(Interrupted(queue_, items[0]));
    const EntryId running = queue_.AddRequest("b.example", true, nullptr);
    queue_.SetState(running, EntryState::kRunning);
    EXPECT_FALSE(Interrupted(queue_, running));
    EXPECT_FALSE(Interrupted(queue_, kNoEntry));

    // An upload's local paths are whole already.
    PendingRequest upload;
    upload.upload = true;
    upload.route.connection.host = "c.example";
    upload.route.localFolder = "/home/tester/out";
    TransferItem file;
    file.name = "c.bin";
    file.localPath = "/home/tester/out/c.bin";
    file.remotePath = "/pub/c.bin";
    file.size = 7;
    upload.items.push_back(file);
    const EntryId sent = AddInterruptedRequest(queue_, upload);
    EXPECT_TRUE(queue_.Find(sent)->isUpload);
    EXPECT_EQ(queue_.Find(queue_.Children(sent).front())->localPath, "/home/tester/out/c.bin");
    model_.ExpectMirrors();
}

// A download's file row shows how far its partial file got; a link named like one counts nothing.
TEST_F(PendingTransfersTest, AnInterruptedDownloadShowsItsPartialFile) {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/kovra-pending-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // A download's partial file is its item name plus ".part" in the local folder.
    std::ofstream(folder / "a.bin.part", std::ios::binary) << std::string(250, 'a');
    std::ofstream(folder / "c.bin.part", std::ios::binary) << std::string(900, 'c');
    // b's partial file is a link to c's, so b must count nothing.
    std::filesystem::create_symlink(folder / "c.bin.part", folder / "b.bin.part");
    PendingRequest download = Download("a.example", "a.bin", 1000);
    download.route.localFolder = folder.string();
    for (const char* name : {"b.bin", "c.bin"}) {
        TransferItem item = download.items.front();
        item.name = name;
        item.localPath = name;
        item.size = 600;  // shorter than c.bin's partial file
        download.items.push_back(item);
    }
    const EntryId request = AddInterruptedRequest(queue_, download);
    const std::vector<EntryId>& items = queue_.Children(request);
    ASSERT_EQ(items.size(), 3u);
    // a.bin has 250 of 1000 bytes, so 25%.
    EXPECT_EQ(queue_.Percentage(items[0]), 25);
    EXPECT_EQ(queue_.Percentage(items[1]), 0);
    // c.bin's 900-byte partial file is capped at its size of 600, so 100%.
    EXPECT_EQ(queue_.Percentage(items[2]), 100);
    // 250 for a, 0 for b and 600 (capped) for c make 850.
    EXPECT_EQ(queue_.Find(request)->progress, 250 + 600);
    // The total size is 1000 + 600 + 600 = 2200, and 850 * 100 / 2200 gives 38 in integer
    // division.
    EXPECT_EQ(queue_.Percentage(request), (250 + 600) * 100 / 2200);
    // An upload's bytes are on the server: nothing local tells them.
    download.upload = true;
    // The same items as an upload: no partial file is read.
    const EntryId upload = AddInterruptedRequest(queue_, download);
    EXPECT_EQ(queue_.Percentage(queue_.Children(upload).front()), 0);
    EXPECT_EQ(queue_.Find(upload)->progress, 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kovra::desktop
