// The transfer queue without widgets: sizes, totals, percentages, the pictures of each state,
// the menu's rules, what its listener is told, and the item lists the request handlers build from
// rows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "QueueModelChecker.h"
#include "logic/QueueImages.h"
#include "support/TestServers.h"
#include "transfer/TransferQueue.h"
#include "transfer/TransferRequests.h"

namespace kovra {
namespace {

using namespace desktop::queue_images;  // the queue view's pictures of entry states

// A worker as the queue sees it: running or ended, and whether it was asked to stop.
struct WorkerState : TransferWorkerHandle {
    // Running() returns this flag, and the queue's menu and Clear rules follow it.
    bool running = true;
    // Counts every RequestAbort call, so the tests can see how often a stop reached this worker.
    int aborts = 0;
    bool Running() const override { return running; }
    void RequestAbort() override { ++aborts; }
};

// Sizes and bytes added low in the tree are summed into every folder above them and into the
// request.
TEST(TransferQueue, SizesAndBytesClimbToTheRequest) {
    TransferQueue q;
    EntryId request = q.AddRequest("host", false, nullptr);
    EntryId outer = q.AddFolder(request, "outer", "/l/outer");
    EntryId inner = q.AddFolder(outer, "inner", "/l/outer/inner");
    EntryId file = q.AddFile(inner, "f", "/l/outer/inner/f", 300);
    EntryId top = q.AddFile(request, "g", "", 100);
    // AddSize carries a file's size up to its folders and its request, here 300 from f and 100
    // from g, which makes 400.
    q.AddSize(file, 300);
    q.AddSize(top, 100);
    EXPECT_EQ(q.Find(inner)->size, 300);
    EXPECT_EQ(q.Find(outer)->size, 300);
    EXPECT_EQ(q.Find(request)->size, 400);

    // Bytes added to a folder count for that folder and for each entry above it, but not for its
    // files.
    q.AddBytes(inner, 150);  // half of f
    EXPECT_EQ(q.Find(inner)->progress, 150);
    EXPECT_EQ(q.Find(outer)->progress, 150);
    EXPECT_EQ(q.Find(request)->progress, 150);
    EXPECT_EQ(q.Percentage(inner), 50);
    // 150 of 400 bytes is 37.5 %, which shows as 37 because the fraction is dropped.
    EXPECT_EQ(q.Percentage(request), 37);  // 150 of 400, truncated

    // Entries of a request share its direction, and the picture rules of their kind.
    EXPECT_EQ(ImagesOf(*q.Find(request)).state, kImageWaiting);
    // The normal picture depends only on the kind: request, folder, or none for a file.
    EXPECT_EQ(ImagesOf(*q.Find(request)).normal, kImageRequest);
    EXPECT_EQ(ImagesOf(*q.Find(outer)).normal, kImageFolder);
    EXPECT_EQ(ImagesOf(*q.Find(file)).normal, kImageNone);
    EXPECT_EQ(q.RequestOf(file), request);
}

TEST(TransferQueue, PercentagesOfEmptyAndOverfullEntries) {
    TransferQueue q;
    EntryId request = q.AddRequest("host", true, nullptr);
    // A request with nothing below it has a size of 0 and shows 0 % instead of dividing by zero.
    EXPECT_EQ(q.Percentage(request), 0);  // nothing below it yet
    EntryId file = q.AddFile(request, "f", "", 10);
    // SetProgress gives a file its percentage directly, not a byte count.
    q.SetProgress(file, 100);
    EXPECT_EQ(q.Percentage(file), 100);
    q.AddSize(file, 10);
    // 25 bytes against a size of 10 would be 250 %; the percentage stops at 100.
    q.AddBytes(request, 25);  // a server that sent more than it listed
    EXPECT_EQ(q.Percentage(request), 100);
    // A file takes its upload direction from the request it sits under.
    EXPECT_TRUE(q.Find(file)->isUpload);
}

TEST(TransferQueue, MenuStopsRunningAndClearsEndedRequests) {
    TransferQueue q;
    auto running = std::make_shared<WorkerState>();
    auto ended = std::make_shared<WorkerState>();
    ended->running = false;
    EntryId busy = q.AddRequest("busy", false, running);
    EntryId busyFile = q.AddFile(busy, "f", "", 1);
    EntryId done = q.AddRequest("done", false, ended);
    EntryId doneFolder = q.AddFolder(done, "d", "/d");
    q.AddFile(doneFolder, "x", "/d/x", 1);
    EntryId doneFile = q.AddFile(done, "y", "", 1);

    // With no entry chosen, only the actions that apply to the whole queue are offered.
    auto none = q.MenuFor(std::nullopt);
    EXPECT_FALSE(none.stopTransfer);
    EXPECT_FALSE(none.clear);
    EXPECT_TRUE(none.stopAll);
    EXPECT_TRUE(none.clearAll);
    auto onBusy = q.MenuFor(busyFile);
    EXPECT_TRUE(onBusy.stopTransfer);
    EXPECT_FALSE(onBusy.clear);
    auto onDone = q.MenuFor(doneFolder);
    EXPECT_FALSE(onDone.stopTransfer);
    EXPECT_TRUE(onDone.clear);

    // The stop travels from the file up to its request and reaches that request's worker once.
    q.StopTransfer(busyFile);  // any entry of a request stops the whole request
    EXPECT_EQ(running->aborts, 1);
    // A worker that has already ended is not asked to stop.
    q.StopTransfer(doneFile);
    EXPECT_EQ(ended->aborts, 0);

    // A running request's entries stay, even the file that was chosen.
    q.Clear(busyFile);  // a running request's entries stay
    EXPECT_NE(q.Find(busyFile), nullptr);
    // Clearing the folder also removes the file x below it, while y, a sibling directly under the
    // request, stays.
    q.Clear(doneFolder);  // a part of a finished request goes with what is below it
    EXPECT_EQ(q.Find(doneFolder), nullptr);
    EXPECT_NE(q.Find(doneFile), nullptr);
    EXPECT_EQ(q.Children(done), std::vector<EntryId>{doneFile});

    // Stop All asks the running worker again, so its count reaches 2.
    q.StopAll();
    EXPECT_EQ(running->aborts, 2);
    // The first Clear All keeps the busy request because its worker still runs; once the worker
    // has ended, the second Clear All empties the top level.
    q.ClearAll();
    EXPECT_EQ(q.Children(kNoEntry), std::vector<EntryId>{busy});
    running->running = false;
    q.ClearAll();
    EXPECT_TRUE(q.Children(kNoEntry).empty());
}

TEST(EntryImages, EachStateShowsItsPicture) {
    using S = EntryState;
    using K = QueueEntryKind;
    struct Case {
        S state;
        K kind;
        bool upload;
        int image;
    };
    const Case cases[] = {
        {S::kWaiting, K::kRequest, false, kImageWaiting},
        {S::kConnecting, K::kRequest, true, kImageWaiting},
        {S::kNotConnected, K::kRequest, false, kImageWaiting},  // never got a connection
        {S::kRunning, K::kRequest, false, kImageDownloading},
        {S::kRunning, K::kRequest, true, kImageUploading},
        {S::kDone, K::kRequest, true, kImageDone},
        {S::kFailed, K::kRequest, false, kImageFailed},        // a refused login or a failed part
        {S::kStopped, K::kRequest, false, kImageDownloading},  // a stopped request keeps its arrow
        {S::kStopped, K::kRequest, true, kImageUploading},
        {S::kWaiting, K::kFolder, false, kImageWaiting},
        {S::kRunning, K::kFolder, true, kImageWaiting},
        {S::kDone, K::kFolder, false, kImageDone},
        {S::kFailed, K::kFolder, false, kImageFailed},
        {S::kStopped, K::kFolder, true, kImageDone},  // the folders around a stop get the tick
        {S::kWaiting, K::kFile, false, kImageWaiting},
        {S::kRunning, K::kFile, false, kImageWaiting},
        {S::kDone, K::kFile, true, kImageDone},
        {S::kSkipped, K::kFile, false, kImageSkipped},
        {S::kSkipped, K::kRequest, true, kImageSkipped},  // every file skipped: nothing moved
        {S::kFailed, K::kFile, true, kImageFailed},
        {S::kStopped, K::kFile, false, kImageDone},  // the interrupted file gets the tick
    };
    // Each state, kind and direction is checked for all three pictures: the state picture from the
    // table, the direction arrow, and the normal picture by kind.
    for (const Case& c : cases) {
        const EntryImages images = ImagesOf(c.state, c.kind, c.upload);
        const std::string where = "state " + std::to_string(static_cast<int>(c.state)) + " kind " +
                                  std::to_string(static_cast<int>(c.kind));
        EXPECT_EQ(images.state, c.image) << where;
        EXPECT_EQ(images.direction, c.upload ? kImageUploading : kImageDownloading) << where;
        EXPECT_EQ(images.normal, c.kind == K::kRequest  ? kImageRequest
                                 : c.kind == K::kFolder ? kImageFolder
                                                        : kImageNone)
            << where;
    }
}

using test::BeginInsert;
using test::BeginRemove;
using test::EndInsert;
using test::EndRemove;
using test::ModelCall;
using Calls = std::vector<ModelCall>;

TEST(QueueListener, RowsComeAndGoAsAnItemModelNeeds) {
    TransferQueue q;
    test::QueueModelChecker model(q);
    q.SetListener(&model);
    auto running = std::make_shared<WorkerState>();
    auto ended = std::make_shared<WorkerState>();
    ended->running = false;

    const EntryId busy = q.AddRequest("busy", false, running);
    const EntryId done = q.AddRequest("done", true, ended);
    // Each new request is announced as one row under kNoEntry, the top level, at the next free
    // index: 0, then 1.
    EXPECT_EQ(model.TakeCalls(), (Calls{BeginInsert(kNoEntry, 0, 1), EndInsert(kNoEntry, 0, 1),
                                        BeginInsert(kNoEntry, 1, 1), EndInsert(kNoEntry, 1, 1)}));
    const EntryId folder = q.AddFolder(done, "d", "/d");
    const EntryId inner = q.AddFolder(folder, "e", "/d/e");
    q.AddFile(inner, "x", "/d/e/x", 1);
    q.AddFile(folder, "y", "/d/y", 1);
    const EntryId top = q.AddFile(done, "z", "", 1);
    // Each entry is announced under its parent at its index among its siblings, so y comes in at
    // row 1 of d because e already holds row 0.
    EXPECT_EQ(model.TakeCalls(),
              (Calls{BeginInsert(done, 0, 1), EndInsert(done, 0, 1), BeginInsert(folder, 0, 1),
                     EndInsert(folder, 0, 1), BeginInsert(inner, 0, 1), EndInsert(inner, 0, 1),
                     BeginInsert(folder, 1, 1), EndInsert(folder, 1, 1), BeginInsert(done, 1, 1),
                     EndInsert(done, 1, 1)}));

    // Stopping changes no row and no column.
    q.StopTransfer(busy);
    q.StopAll();
    // StopTransfer and StopAll each reached the running worker once, and neither touched the
    // model.
    EXPECT_EQ(running->aborts, 2);
    EXPECT_EQ(model.TakeCalls(), Calls{});

    // A part of a finished request goes as one row, whatever lies below it.
    q.Clear(inner);
    // Clearing e is told as the removal of row 0 under d; the file x below it gets no call of its
    // own.
    EXPECT_EQ(model.TakeCalls(), (Calls{BeginRemove(folder, 0, 1), EndRemove(folder, 0, 1)}));
    q.Clear(folder);
    EXPECT_EQ(model.TakeCalls(), (Calls{BeginRemove(done, 0, 1), EndRemove(done, 0, 1)}));
    EXPECT_EQ(q.Children(done), std::vector<EntryId>{top});

    // Clear All: one removal per finished request, each told at its row at that moment.
    const EntryId later = q.AddRequest("later", false, ended);
    q.AddFolder(later, "w", "/w");
    model.TakeCalls();
    q.ClearAll();
    // "done" sits at row 1 and "later" at row 2; once "done" has gone, "later" moves up to row 1,
    // so both removals are told at row 1.
    EXPECT_EQ(model.TakeCalls(), (Calls{BeginRemove(kNoEntry, 1, 1), EndRemove(kNoEntry, 1, 1),
                                        BeginRemove(kNoEntry, 1, 1), EndRemove(kNoEntry, 1, 1)}));
    EXPECT_EQ(q.Children(kNoEntry), std::vector<EntryId>{busy});
    // Nothing is removed or told while the request's worker still runs; the next Clear, after the
    // worker has ended, removes row 0.
    q.Clear(busy);  // its worker runs
    EXPECT_EQ(model.TakeCalls(), Calls{});
    running->running = false;
    q.Clear(busy);
    EXPECT_EQ(model.TakeCalls(), (Calls{BeginRemove(kNoEntry, 0, 1), EndRemove(kNoEntry, 0, 1)}));
    model.ExpectMirrors();
    // The listener is detached before the checker, declared after the queue, is destroyed, so the
    // queue never holds a pointer to a destroyed listener.
    q.SetListener(nullptr);
}

TEST(QueueListener, ChangesNameTheColumnsTheyTouch) {
    TransferQueue q;
    const EntryId request = q.AddRequest("host", false, nullptr);
    const EntryId folder = q.AddFolder(request, "d", "/d");
    const EntryId file = q.AddFile(folder, "f", "/d/f", 10);
    const LogId log = q.AddLog("host");
    test::QueueModelChecker model(q);
    q.SetListener(&model);
    const QueueColumns name{QueueColumn::kName};
    const QueueColumns progress{QueueColumn::kProgress};
    const QueueColumns sizeAndProgress{QueueColumn::kSize, QueueColumn::kProgress};
    struct Case {
        const char* what;
        std::function<void()> change;
        Calls told;
    };
    // Each case tells only the rows and columns it changes: repeating a state tells nothing, a
    // left-out item changes the request's name column, and a log line touches no row.
    const Case cases[] = {
        {"state", [&] { q.SetState(file, EntryState::kRunning); }, {test::Changed(file, name)}},
        {"the same state", [&] { q.SetState(file, EntryState::kRunning); }, {}},
        {"state and reason",
         [&] { q.SetState(file, EntryState::kFailed, "refused"); },
         {test::Changed(file, name)}},
        {"a file's percentage", [&] { q.SetProgress(file, 50); }, {test::Changed(file, progress)}},
        {"sizes up to the request",
         [&] { q.AddSize(file, 10); },
         {test::Changed(folder, sizeAndProgress), test::Changed(request, sizeAndProgress)}},
        {"bytes up to the request",
         [&] { q.AddBytes(folder, 5); },
         {test::Changed(folder, progress), test::Changed(request, progress)}},
        {"an item left out", [&] { q.CountLeftOut(file); }, {test::Changed(request, name)}},
        {"a log line", [&] { q.AppendLog(log, "line"); }, {}},
    };
    // The cases share one queue and run in order, so later cases build on earlier ones; the checks
    // below see the failed state and the one item left out.
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(model.TakeCalls(), c.told) << c.what;
    }
    EXPECT_EQ(q.Find(file)->state, EntryState::kFailed);
    EXPECT_EQ(q.Find(file)->reason, "refused");
    EXPECT_EQ(q.Find(request)->leftOut, 1);
    // A column set reports its lowest and highest column, and a single column is both.
    EXPECT_EQ(sizeAndProgress.First(), QueueColumn::kSize);
    EXPECT_EQ(sizeAndProgress.Last(), QueueColumn::kProgress);
    EXPECT_EQ(name.Last(), QueueColumn::kName);
    model.ExpectMirrors();
    q.SetListener(nullptr);
}

TEST(TransferQueue, LogLinesStayInOrderPerRequest) {
    TransferQueue q;
    LogId a = q.AddLog("a");
    LogId b = q.AddLog("b");
    q.AppendLog(a, "one");
    q.AppendLog(b, "other");
    q.AppendLog(a, "two");
    EXPECT_EQ(q.LogLines(a), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(q.LogHost(b), "b");
}

// What a log model is told of logs: the lines that went and the logs removed, each begin
// checked against its end.
struct LogListener : TransferQueue::Listener {
    // Begin and end calls are recorded in order, so a test can check that each begin is matched by
    // its end.
    std::vector<std::string> told;
    void BeginDropLogLines(LogId log, std::size_t count) override {
        told.push_back("drop " + std::to_string(log) + " " + std::to_string(count));
    }
    void EndDropLogLines(LogId log, std::size_t count) override {
        told.push_back("dropped " + std::to_string(log) + " " + std::to_string(count));
    }
    void BeginRemoveLog(LogId log) override { told.push_back("remove " + std::to_string(log)); }
    void EndRemoveLog(LogId log) override { told.push_back("removed " + std::to_string(log)); }
};

TEST(TransferQueue, AClearedRequestTakesItsLogWithIt) {
    TransferQueue q;
    LogListener listener;
    q.SetListener(&listener);
    auto ended = std::make_shared<WorkerState>();
    ended->running = false;
    const EntryId first = q.AddRequest("first", false, ended);
    const LogId firstLog = q.AddLog("first");
    q.SetLog(first, firstLog);
    const EntryId second = q.AddRequest("second", false, ended);
    const LogId secondLog = q.AddLog("second");
    q.SetLog(second, secondLog);
    const EntryId file = q.AddFile(first, "f", "/l/f", 1);
    // A thousand lines go into each log, interleaved, so that clearing one request can be shown to
    // leave the other log whole.
    for (int i = 0; i < 1000; ++i) {
        q.AppendLog(firstLog, "RETR /f" + std::to_string(i));
        q.AppendLog(secondLog, "line " + std::to_string(i));
    }
    // Clearing a part of a request leaves its log.
    q.Clear(file);
    EXPECT_EQ(q.LogLines(firstLog).size(), 1000u);
    EXPECT_TRUE(listener.told.empty());

    // Clearing the whole request removes its log: the lines and host come back empty, and only the
    // second log is still listed.
    q.Clear(first);
    EXPECT_TRUE(q.LogLines(firstLog).empty());
    EXPECT_EQ(q.LogHost(firstLog), "");
    EXPECT_EQ(q.Logs(), std::vector<LogId>{secondLog});
    EXPECT_EQ(q.LogLines(secondLog).size(), 1000u);
    EXPECT_EQ(listener.told, (std::vector<std::string>{"remove " + std::to_string(firstLog),
                                                       "removed " + std::to_string(firstLog)}));
    // The second request's worker has ended too, so Clear All removes it along with its log.
    q.ClearAll();
    EXPECT_TRUE(q.Logs().empty());
    q.SetListener(nullptr);
}

TEST(TransferQueue, ALogKeepsItsLastLines) {
    TransferQueue q;
    LogListener listener;
    q.SetListener(&listener);
    const LogId log = q.AddLog("host");
    // Going 2 × kLogTrim + 7 lines past the cap triggers the trim three times, one begin and end
    // pair each, as the told list below expects.
    const std::size_t total = TransferQueue::kMaxLogLines + 2 * TransferQueue::kLogTrim + 7;
    for (std::size_t i = 0; i < total; ++i) {
        q.AppendLog(log, std::to_string(i));
        // After each append the log never holds more than kMaxLogLines lines.
        ASSERT_LE(q.LogLines(log).size(), TransferQueue::kMaxLogLines);
    }
    const auto& lines = q.LogLines(log);
    EXPECT_EQ(lines.back(), std::to_string(total - 1));
    // Whole steps went from the front; what is left is in order up to the last line.
    const std::size_t first = total - lines.size();
    // Lines are dropped from the front only in whole steps of kLogTrim, so the number of the first
    // line kept is a multiple of it.
    EXPECT_EQ(first % TransferQueue::kLogTrim, 0u);
    EXPECT_EQ(lines.front(), std::to_string(first));
    // One trim leaves more than kMaxLogLines − kLogTrim lines, so no more than a single step goes
    // at a time.
    EXPECT_GT(lines.size(), TransferQueue::kMaxLogLines - TransferQueue::kLogTrim);
    const std::string step = std::to_string(log) + " " + std::to_string(TransferQueue::kLogTrim);
    EXPECT_EQ(listener.told,
              (std::vector<std::string>{"drop " + step, "dropped " + step, "drop " + step,
                                        "dropped " + step, "drop " + step, "dropped " + step}));
    q.SetListener(nullptr);
}

TEST(TransferQueue, SkippedFilesAreCountedApartFromDoneOnes) {
    TransferQueue q;
    const EntryId request = q.AddRequest("host", false, nullptr);
    const EntryId folder = q.AddFolder(request, "d", "/l/d");
    const EntryId a = q.AddFile(folder, "a", "/l/d/a", 100);
    const EntryId b = q.AddFile(folder, "b", "/l/d/b", 50);
    const EntryId c = q.AddFile(request, "c", "/l/c", 10);
    // Each file's listed size is carried up to its folder and the request, and every file is set
    // running first.
    for (EntryId file : {a, b, c}) {
        q.AddSize(file, q.Find(file)->size);
        q.SetState(file, EntryState::kRunning);
    }
    q.SetState(a, EntryState::kDone);
    q.AddBytes(folder, 100);
    q.SetState(b, EntryState::kSkipped);
    // Skipped bytes count toward progress like moved ones; here 50 under the folder and 10
    // directly under the request.
    q.AddSkippedBytes(folder, 50);
    q.SetState(c, EntryState::kSkipped);
    q.AddSkippedBytes(request, 10);
    // A state told twice is counted once; a folder's own state is not a file's.
    q.SetState(b, EntryState::kSkipped);
    q.SetState(folder, EntryState::kDone);

    const QueueEntry& r = *q.Find(request);
    EXPECT_EQ(r.filesDone, 1);
    EXPECT_EQ(r.filesSkipped, 2);
    EXPECT_EQ(r.skippedBytes, 60);
    // Progress is 100 moved plus 60 skipped, which is 160 of a 160-byte total, so 100 %.
    EXPECT_EQ(r.progress, 160);
    EXPECT_EQ(q.Percentage(request), 100);
    const QueueEntry& d = *q.Find(folder);
    EXPECT_EQ(d.filesDone, 1);
    EXPECT_EQ(d.filesSkipped, 1);
    EXPECT_EQ(d.skippedBytes, 50);
}

// Builds a listing row the way the request handlers receive it, with the size still as text.
RowSnapshot Row(bool selected, const std::string& name, const std::string& attributes,
                const std::string& size) {
    RowSnapshot r;
    r.selected = selected;
    r.name = name;
    r.attributes = attributes;
    r.sizeText = size;
    return r;
}

TEST(DownloadItems, SelectedRowsBecomeItems) {
    auto list = DownloadItems(
        {Row(true, "docs", "drwxr-xr-x", "4096"), Row(false, "skip.txt", "-rw-r--r--", "1"),
         Row(true, "big.iso", "-rw-r--r--", "5368709120"), Row(true, "a/b", "-rw-r--r--", "1"),
         Row(true, "c\\d", "-rw-r--r--", "1")},
        "/home/u");
    // The unselected skip.txt is dropped, which leaves four items in the listing's order: docs,
    // big.iso, a/b, c\d.
    ASSERT_TRUE(list.error.empty());
    // Names that cannot be local entries stay, for the worker to fail where the user sees it.
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[2].remotePath, "/home/u/a/b");
    EXPECT_EQ(list.items[3].localPath, "c\\d");
    EXPECT_TRUE(list.items[0].isFolder);
    // A folder's listed size of 4096 is not taken; its item size is 0.
    EXPECT_EQ(list.items[0].size, 0);
    EXPECT_EQ(list.items[0].remotePath, "/home/u/docs");
    EXPECT_EQ(list.items[0].localPath, "docs");
    // A size above the 32-bit range is parsed in full.
    EXPECT_EQ(list.items[1].size, 5368709120LL);
    EXPECT_EQ(list.items[1].remotePath, "/home/u/big.iso");
    // Under the root folder the remote path is "/x", not "//x".
    EXPECT_EQ(DownloadItems({Row(true, "x", "-rw", "1")}, "/").items[0].remotePath, "/x");
}

TEST(DownloadItems, ASizeThatIsNoNumberStartsNothing) {
    // A single size that is not a number gives an error and an empty list, even though row "a" was
    // valid.
    auto list = DownloadItems({Row(true, "a", "-rw", "12"), Row(true, "b", "-rw", "1x")}, "/");
    EXPECT_FALSE(list.error.empty());
    EXPECT_TRUE(list.items.empty());
}

TEST(UploadItems, FoldersAreFoundOnDiskButNotThroughLinks) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.Path() / "folder");
    // A link to a folder becomes a plain item, not a folder, which the check on item 1 below
    // confirms.
    fs::create_directory_symlink(dir.Path() / "folder", dir.Path() / "link");
    std::ofstream(dir.Path() / "file") << "abc";
    auto local = [&](const std::string& name, const std::string& size) {
        RowSnapshot r = Row(true, name, "", size);
        r.path = (dir.Path() / name).string();
        return r;
    };
    // Each local row's own path decides whether it is a folder, and its remote path is the upload
    // folder joined with the row's name.
    auto list = UploadItems({local("folder", "0"), local("link", "0"), local("file", "3")}, "/up");
    ASSERT_TRUE(list.error.empty());
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_TRUE(list.items[0].isFolder);
    EXPECT_FALSE(list.items[1].isFolder);
    EXPECT_EQ(list.items[2].size, 3);
    EXPECT_EQ(list.items[2].localPath, (dir.Path() / "file").string());
    EXPECT_EQ(list.items[2].remotePath, "/up/file");
}

}  // namespace
}  // namespace kovra
