// The transfer queue without widgets: sizes, totals, percentages, the menu's rules, and the
// item lists the request handlers build from rows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestServers.h"
#include "transfer/TransferQueue.h"
#include "transfer/TransferRequests.h"

namespace kovra {
namespace {

// A worker as the queue sees it: running or ended, and whether it was asked to stop.
struct WorkerState : TransferWorkerHandle {
    bool running = true;
    int aborts = 0;
    bool Running() const override { return running; }
    void RequestAbort() override { ++aborts; }
};

TEST(TransferQueue, SizesAndBytesClimbToTheRequest) {
    TransferQueue q;
    EntryId request = q.AddRequest("host", false, nullptr);
    EntryId outer = q.AddFolder(request, "outer", "/l/outer");
    EntryId inner = q.AddFolder(outer, "inner", "/l/outer/inner");
    EntryId file = q.AddFile(inner, "f", "/l/outer/inner/f", 300);
    EntryId top = q.AddFile(request, "g", "", 100);
    q.AddSize(file, 300);
    q.AddSize(top, 100);
    EXPECT_EQ(q.Find(inner)->Size, 300);
    EXPECT_EQ(q.Find(outer)->Size, 300);
    EXPECT_EQ(q.Find(request)->Size, 400);

    q.AddBytes(inner, 150);  // half of f
    EXPECT_EQ(q.Find(inner)->Progress, 150);
    EXPECT_EQ(q.Find(outer)->Progress, 150);
    EXPECT_EQ(q.Find(request)->Progress, 150);
    EXPECT_EQ(q.Percentage(inner), 50);
    EXPECT_EQ(q.Percentage(request), 37);  // 150 of 400, truncated

    // Entries of a request share its direction, and the picture rules of their kind.
    EXPECT_EQ(q.Find(request)->StateImage, kImageWaiting);
    EXPECT_EQ(q.Find(request)->Image, kImageRequest);
    EXPECT_EQ(q.Find(outer)->Image, kImageFolder);
    EXPECT_EQ(q.Find(file)->Image, kImageNone);
    EXPECT_EQ(q.RequestOf(file), request);
}

TEST(TransferQueue, PercentagesOfEmptyAndOverfullEntries) {
    TransferQueue q;
    EntryId request = q.AddRequest("host", true, nullptr);
    EXPECT_EQ(q.Percentage(request), 0);  // nothing below it yet
    EntryId file = q.AddFile(request, "f", "", 10);
    q.SetProgress(file, 100);
    EXPECT_EQ(q.Percentage(file), 100);
    q.AddSize(file, 10);
    q.AddBytes(request, 25);  // a server that sent more than it listed
    EXPECT_EQ(q.Percentage(request), 100);
    EXPECT_TRUE(q.Find(file)->IsUpload);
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

    q.StopTransfer(busyFile);  // any entry of a request stops the whole request
    EXPECT_EQ(running->aborts, 1);
    q.StopTransfer(doneFile);
    EXPECT_EQ(ended->aborts, 0);

    q.Clear(busyFile);  // a running request's entries stay
    EXPECT_NE(q.Find(busyFile), nullptr);
    q.Clear(doneFolder);  // a part of a finished request goes with what is below it
    EXPECT_EQ(q.Find(doneFolder), nullptr);
    EXPECT_NE(q.Find(doneFile), nullptr);
    EXPECT_EQ(q.Children(done), std::vector<EntryId>{doneFile});

    q.StopAll();
    EXPECT_EQ(running->aborts, 2);
    q.ClearAll();
    EXPECT_EQ(q.Children(kNoEntry), std::vector<EntryId>{busy});
    running->running = false;
    q.ClearAll();
    EXPECT_TRUE(q.Children(kNoEntry).empty());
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
    ASSERT_TRUE(list.error.empty());
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_TRUE(list.items[0].IsFolder);
    EXPECT_EQ(list.items[0].Size, 0);
    EXPECT_EQ(list.items[0].RemotePath, "/home/u/docs");
    EXPECT_EQ(list.items[0].LocalPath, "docs");
    EXPECT_EQ(list.items[1].Size, 5368709120LL);
    EXPECT_EQ(list.items[1].RemotePath, "/home/u/big.iso");
    EXPECT_EQ(DownloadItems({Row(true, "x", "-rw", "1")}, "/").items[0].RemotePath, "/x");
}

TEST(DownloadItems, ASizeThatIsNoNumberStartsNothing) {
    auto list = DownloadItems({Row(true, "a", "-rw", "12"), Row(true, "b", "-rw", "1x")}, "/");
    EXPECT_FALSE(list.error.empty());
    EXPECT_TRUE(list.items.empty());
}

TEST(UploadItems, FoldersAreFoundOnDiskButNotThroughLinks) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.Path() / "folder");
    fs::create_directory_symlink(dir.Path() / "folder", dir.Path() / "link");
    std::ofstream(dir.Path() / "file") << "abc";
    auto local = [&](const std::string& name, const std::string& size) {
        RowSnapshot r = Row(true, name, "", size);
        r.path = (dir.Path() / name).string();
        return r;
    };
    auto list = UploadItems({local("folder", "0"), local("link", "0"), local("file", "3")}, "/up");
    ASSERT_TRUE(list.error.empty());
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_TRUE(list.items[0].IsFolder);
    EXPECT_FALSE(list.items[1].IsFolder);
    EXPECT_EQ(list.items[2].Size, 3);
    EXPECT_EQ(list.items[2].LocalPath, (dir.Path() / "file").string());
    EXPECT_EQ(list.items[2].RemotePath, "/up/file");
}

}  // namespace
}  // namespace kovra
