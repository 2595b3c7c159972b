// Downloads and uploads of folder trees against pyftpdlib and vsftpd in both modes: byte for
// byte, with the queue's entries, sizes and images, the overwrite question and the login retries.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "TransferHarness.h"
#include "logic/QueueImages.h"
#include "platform/Tcp.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"
#include "transfer/DownloadWorker.h"

namespace kovra {
namespace {

using namespace desktop::queue_images;  // the queue view's pictures of entry states

namespace fs = std::filesystem;
using test::HandOver;
using test::RandomBytes;
using test::ReadFile;
using test::WriteFile;
using namespace std::chrono_literals;
using test::ScriptStep;
using test::TransferHarness;

// Files below root, by relative path, with their contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // Folders map to the marker "<folder>" instead of contents, so a missing or extra folder,
        // even an empty one, makes two trees unequal; the map is ordered by path, so the order of
        // the directory walk does not matter.
        files[rel] = e.is_directory() ? std::string("<folder>") : ReadFile(e.path());
    }
    return files;
}

// A tree whose names hold blanks (two in a row too), UTF-8, a leading dash and an empty file.
std::int64_t MakeTree(const fs::path& root) {
    // Counts file contents only, since folders add nothing; content.size() counts bytes, so the
    // UTF-8 text adds more than its five letters.
    std::int64_t bytes = 0;
    auto add = [&](const fs::path& p, const std::string& content) {
        WriteFile(root / p, content);
        bytes += static_cast<std::int64_t>(content.size());
    };
    add("tree/a  b/c d.txt", "hello");
    add("tree/Grüße.txt", "grüße");
    add("tree/-dash", "dash");
    add("tree/empty", "");
    // This file is the only content below "deep", so the download test expects that folder's queue
    // entry to have a size of exactly 300000.
    add("tree/deep/er/f.bin", RandomBytes(300000, 1));
    add("top.bin", RandomBytes(1500000, 2));
    return bytes;
}

// Matches a whole log line exactly, not a substring of one.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

using test::ServerAndMode;

class RealServerTransfer : public ::testing::TestWithParam<ServerAndMode> {
  protected:
    // A server that cannot start here makes the test fail when ServersMustRun() says so, and skips
    // it otherwise.
    void SetUp() override {
        std::string why;
        server_ = test::StartNamed(GetParam().server, &why);
        if (!server_) {
            if (test::ServersMustRun()) {
                FAIL() << GetParam().server << " cannot run here: " << why;
            }
            GTEST_SKIP() << GetParam().server << " cannot run here: " << why;
        }
        // pyftpdlib shows the user's home as "/"; vsftpd as its real path.
        home_ = std::string(GetParam().server) == "vsftpd" ? server_->Root().string() : "/";
    }

    // Builds a route for the running server in the parameter's data mode with transfer type "I";
    // remoteFolder is home_, so remote paths have the form each server reports.
    TransferRoute Request(const std::string& localFolder) const {
        TransferRoute r;
        r.connection.user = server_->User();
        r.connection.password = Password(server_->Password());
        r.connection.host = server_->Host();
        r.connection.port = static_cast<std::uint16_t>(server_->Port());
        r.localFolder = localFolder;
        r.remoteFolder = home_;
        r.connection.mode = DataModeFromText(GetParam().mode);
        r.connection.transfer = TransferModeFromText("I");
        return r;
    }

    std::unique_ptr<test::FtpServer> server_;
    std::string home_;
    // A fresh temporary folder for each test, used as the download destination.
    test::TempDir local_;
};

TEST_P(RealServerTransfer, DownloadsATreeByteForByte) {
    std::int64_t total = MakeTree(server_->Root());
    HandOver(server_->Root());
    TransferHarness h;
    // The folder row is given size 0 and the file row its real 1500000, so the request's size
    // checked below must come from the tree's files.
    auto started = h.Start(
        false, {test::SelectedRow("tree", true, 0), test::SelectedRow("top.bin", false, 1500000)},
        Request(local_.Path().string()));
    ASSERT_TRUE(h.Finish(started));
    auto log = h.Log(started);
    // Compares names and bytes of every file and folder on both sides; the log is printed when
    // they differ.
    EXPECT_EQ(Tree(local_.Path()), Tree(server_->Root())) << ::testing::PrintToString(log);
    EXPECT_TRUE(Contains(log, "Created " + (local_.Path() / "tree").string()));
    EXPECT_TRUE(Contains(log, "Created " + (local_.Path() / "tree/deep/er").string()));
    // The password is written masked, never in clear.
    EXPECT_TRUE(Contains(log, "PASS *******"));
    EXPECT_EQ(log.back(), "Disconnected");

    QueueEntry request = h.Entry(started.entry);
    EXPECT_EQ(ImagesOf(request).state, kImageDone);
    // The total from MakeTree, 1500000 for top.bin plus everything inside tree, even though the
    // tree row said 0.
    EXPECT_EQ(request.size, total);
    EXPECT_EQ(request.progress, total);
    EXPECT_EQ(h.Percentage(started.entry), 100);
    // Every entry below the request, at any depth, must end done at 100 percent and be marked as a
    // download.
    for (const auto& flat : h.Below(started.entry)) {
        EXPECT_EQ(ImagesOf(flat.entry).state, kImageDone) << flat.entry.name;
        EXPECT_EQ(flat.percentage, 100) << flat.entry.name;
        EXPECT_FALSE(flat.entry.isUpload);
        if (flat.entry.name == "deep") {
            EXPECT_EQ(flat.entry.size, 300000);
            EXPECT_EQ(flat.entry.localPath, (local_.Path() / "tree/deep").string());
        }
    }
}

TEST_P(RealServerTransfer, UploadsATreeByteForByteIntoExistingFolders) {
    test::TempDir source;
    std::int64_t total = MakeTree(source.Path());
    // Creating the folder first makes the client's MKD for it fail, which tests that the upload
    // carries on into the existing folder.
    fs::create_directories(server_->Root() / "tree" / "a  b");  // MKD of it is refused
    HandOver(server_->Root());
    TransferHarness h;
    auto started = h.Start(
        true,
        {test::SelectedRow("tree", true, 0, (source.Path() / "tree").string()),
         test::SelectedRow("top.bin", false, 1500000, (source.Path() / "top.bin").string())},
        Request(""));
    ASSERT_TRUE(h.Finish(started));
    auto log = h.Log(started);
    EXPECT_EQ(Tree(server_->Root()), Tree(source.Path())) << ::testing::PrintToString(log);
    // With pyftpdlib home_ is "/", so the line sought is "MKD /tree/a  b"; with vsftpd the server
    // root's real path comes before "/tree".
    auto mkd = std::find(log.begin(), log.end(),
                         "MKD " + (home_ == "/" ? std::string() : home_) + "/tree/a  b");
    ASSERT_NE(mkd, log.end()) << ::testing::PrintToString(log);
    // The line after the MKD is the server's reply, and a leading "5" marks a permanent refusal.
    EXPECT_EQ((mkd + 1)->substr(0, 1), "5");  // refused, and the files went in all the same
    QueueEntry request = h.Entry(started.entry);
    EXPECT_EQ(ImagesOf(request).state, kImageDone);
    EXPECT_EQ(request.progress, total);
    EXPECT_TRUE(request.isUpload);
    for (const auto& flat : h.Below(started.entry)) {
        EXPECT_EQ(ImagesOf(flat.entry).state, kImageDone) << flat.entry.name;
    }
}

TEST_P(RealServerTransfer, ARefusedFileGetsTheRedCrossAndTheRestGoesOn) {
    WriteFile(server_->Root() / "ok.txt", "fine");
    HandOver(server_->Root());
    TransferHarness h;
    auto started = h.Start(
        false, {test::SelectedRow("missing.txt", false, 10), test::SelectedRow("ok.txt", false, 4)},
        Request(local_.Path().string()));
    ASSERT_TRUE(h.Finish(started));
    auto below = h.Below(started.entry);
    // Entries below the request are in row order: missing.txt, then ok.txt.
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(ImagesOf(below[0].entry).state, kImageFailed);
    EXPECT_EQ(below[0].entry.state, EntryState::kFailed);
    // A failed download leaves no partial file behind.
    EXPECT_FALSE(fs::exists(local_.Path() / "missing.txt"));
    EXPECT_EQ(ImagesOf(below[1].entry).state, kImageDone);
    EXPECT_EQ(ReadFile(local_.Path() / "ok.txt"), "fine");
}

// One instance per server and data mode, named by ServerAndModeName.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerTransfer, ::testing::ValuesIn(test::kServersAndModes),
                         [](const auto& info) { return test::ServerAndModeName(info.param); });

struct OverwriteCase {
    const char* name;
    // Consumed in order, one answer per overwrite question asked.
    std::deque<OverwriteAnswer> answers;
    // How many questions the request should ask.
    std::size_t asked;
    std::vector<bool> overwritten;  // per file f1, f2, f3
};

class Overwrite : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(Overwrite, AnswersDecideForTheFileOrTheRequest) {
    const auto& c = GetParam();
    auto server = test::StartPyFtpd();
    ASSERT_TRUE(server);
    test::TempDir local;
    std::vector<RowSnapshot> rows;
    // Each server file holds "new fN", six bytes, matching the row size 6 and the 18 bytes checked
    // for the whole request.
    for (const char* name : {"f1", "f2", "f3"}) {
        WriteFile(server->Root() / name, std::string("new ") + name);
        WriteFile(local.Path() / name, "old");
        rows.push_back(test::SelectedRow(name, false, 6));
    }
    TransferRoute r;
    r.connection.user = server->User();
    r.connection.password = Password(server->Password());
    r.connection.host = server->Host();
    r.connection.port = static_cast<std::uint16_t>(server->Port());
    r.localFolder = local.Path().string();
    r.remoteFolder = "/";
    r.connection.mode = DataModeFromText("PASSIVE");
    r.connection.transfer = TransferModeFromText("I");
    TransferHarness h;
    h.SetAnswers(c.answers);
    auto started = h.Start(false, rows, r);
    ASSERT_TRUE(h.Finish(started));
    // Only files still undecided by an earlier "to all" answer are asked about.
    EXPECT_EQ(h.Asked().size(), c.asked);
    if (!h.Asked().empty()) {
        // The questions follow row order, so the first is always about f1.
        EXPECT_EQ(h.Asked()[0], "f1");
    }
    auto below = h.Below(started.entry);
    for (std::size_t i = 0; i < 3; ++i) {
        std::string name = "f" + std::to_string(i + 1);
        EXPECT_EQ(ReadFile(local.Path() / name), c.overwritten[i] ? "new " + name : "old") << name;
        EXPECT_EQ(ImagesOf(below[i].entry).state, c.overwritten[i] ? kImageDone : kImageSkipped)
            << name;
        EXPECT_EQ(below[i].percentage, c.overwritten[i] ? 100 : 0) << name;
    }
    // Skipped files count as done for the request's percentage, not as bytes that moved; a
    // request that moved nothing ends skipped, not done.
    EXPECT_EQ(h.Percentage(started.entry), 100);
    const auto done = std::count(c.overwritten.begin(), c.overwritten.end(), true);
    const QueueEntry request = h.Entry(started.entry);
    EXPECT_EQ(request.filesDone, done);
    EXPECT_EQ(request.filesSkipped, 3 - done);
    // For NoThenYes, done is 1, so two files are skipped and 12 bytes are skipped.
    EXPECT_EQ(request.skippedBytes, 6 * (3 - done));
    // Progress reaches all 18 bytes whether the files were replaced or skipped.
    EXPECT_EQ(request.progress, 18);
    // With nothing replaced, as in NoToAll, the request ends skipped rather than done.
    EXPECT_EQ(request.state, done == 0 ? EntryState::kSkipped : EntryState::kDone);
    EXPECT_EQ(ImagesOf(request).state, done == 0 ? kImageSkipped : kImageDone);
    // A file kept for want of an answer says so.
    const auto unanswered =
        std::count_if(c.answers.begin(), c.answers.end(), [](OverwriteAnswer a) {
            // Closed and NotAnswered both keep the file, and each should leave one "Kept" line in
            // the log.
            return a == OverwriteAnswer::kClosed || a == OverwriteAnswer::kNotAnswered;
        });
    const auto log = h.Log(started);
    const auto kept = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Kept ", 0) == 0 &&
               line.find(": the question was not answered") != std::string::npos;
    });
    // ClosedKeeps expects one such line, and NobodyToAskKeeps expects three.
    EXPECT_EQ(kept, unanswered) << ::testing::PrintToString(log);

    // "to all" belongs to one request: the next one asks again.
    h.SetAnswers({OverwriteAnswer::kNoToAll});
    auto again = h.Start(false, rows, r);
    ASSERT_TRUE(h.Finish(again));
    // Asked() accumulates across requests, so this request adds exactly one question.
    EXPECT_EQ(h.Asked().size(), c.asked + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(
        OverwriteCase{"NoThenYes",
                      {OverwriteAnswer::kNo, OverwriteAnswer::kYes, OverwriteAnswer::kNo},
                      3,
                      {false, true, false}},
        OverwriteCase{"YesToAll", {OverwriteAnswer::kYesToAll}, 1, {true, true, true}},
        OverwriteCase{
            "NoToAll", {OverwriteAnswer::kNo, OverwriteAnswer::kNoToAll}, 2, {false, false, false}},
        // Only a Yes replaces: a closed question keeps the file.
        OverwriteCase{"ClosedKeeps",
                      {OverwriteAnswer::kClosed, OverwriteAnswer::kNo, OverwriteAnswer::kYes},
                      3,
                      {false, false, true}},
        // A question that reaches no window (the program closing) never overwrites.
        OverwriteCase{"NobodyToAskKeeps",
                      {OverwriteAnswer::kNotAnswered, OverwriteAnswer::kNotAnswered,
                       OverwriteAnswer::kNotAnswered},
                      3,
                      {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferLogin, ThreeFailedAttemptsEndWithTheRedCross) {
    // Three rounds, each with a greeting on connect, USER, and a PASS rejected with 530.
    std::vector<ScriptStep> script;
    for (int i = 0; i < 3; ++i) {
        script.push_back({"", {"220 ready"}});
        script.push_back({"USER bob", {"331 Password required"}});
        script.push_back({"PASS wrong", {"530 Login incorrect."}, 0ms, true});
    }
    test::ScriptedServer server(script);
    TransferHarness h;
    TransferRoute r;
    r.connection.user = "bob";
    r.connection.password = Password("wrong");
    r.connection.host = "127.0.0.1";
    r.connection.port = static_cast<std::uint16_t>(server.Port());
    r.localFolder = "/nonexistent";
    r.remoteFolder = "/";
    r.connection.mode = DataModeFromText("PASSIVE");
    r.connection.transfer = TransferModeFromText("I");
    auto started = h.Start(false, {test::SelectedRow("f", false, 1)}, r);
    // Three full login rounds need more time, so the limit is raised to 60 seconds.
    ASSERT_TRUE(h.Finish(started, 60s));
    auto log = h.Log(started);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Authentication failed."), 3);
    // Each of the three attempts opens a new connection and logs it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Trying to connect with 127.0.0.1"), 3);
    // Even a wrong password never appears in clear.
    EXPECT_FALSE(Contains(log, "PASS wrong"));
    EXPECT_EQ(ImagesOf(h.Entry(started.entry)).state, kImageFailed);
    // Login never succeeded, so no entries were created below the request.
    EXPECT_TRUE(h.Below(started.entry).empty());
    // The client sent exactly the scripted commands in the scripted order.
    EXPECT_TRUE(server.Mismatches().empty());
}

TEST(TransferLogin, NoServerKeepsTheClock) {
    platform::TcpListener probe;
    // Port 0 asks the system for a free port; closing the listener right after leaves a port where
    // connecting is refused.
    probe.Listen("127.0.0.1", 0);
    TransferRoute r;
    r.connection.host = "127.0.0.1";
    r.connection.port = static_cast<std::uint16_t>(probe.Port());
    probe.Close();  // nobody listens there now
    r.connection.mode = DataModeFromText("PASSIVE");
    TransferHarness h;
    // No rows at all, since the request never gets past connecting.
    auto started = h.Start(false, {}, r);
    ASSERT_TRUE(h.Finish(started, 60s));
    auto log = h.Log(started);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Connection refused"), 3);
    // Unlike the failed login, which ends with kImageFailed, a refused connection leaves the
    // request waiting.
    EXPECT_EQ(ImagesOf(h.Entry(started.entry)).state, kImageWaiting);
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// A sparse file past 4 GiB with marks around the 32-bit boundary and at its end.
constexpr std::int64_t kLargeSize = (4LL << 30) + 12345;
// The 12-byte middle mark starts five bytes below 2^32, so it spans the 32-bit boundary; the
// 9-byte last mark ends exactly at kLargeSize.
const std::vector<std::pair<std::int64_t, std::string>> kMarks = {
    {0, "first bytes"}, {(4LL << 30) - 5, "across 4 GiB"}, {kLargeSize - 9, "last mark"}};

// Creates an empty file and extends it with resize_file, so the only data written are the marks.
void MakeLarge(const fs::path& path) {
    { std::ofstream out(path, std::ios::binary); }
    fs::resize_file(path, static_cast<std::uintmax_t>(kLargeSize));
    // Opening with both in and out keeps the resized contents; out alone would truncate the file.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, mark] : kMarks) {
        out.seekp(offset);
        out << mark;
    }
}

// Checks the size and the three marks only; the zero-filled stretches between them are not read.
void ExpectLarge(const fs::path& path) {
    ASSERT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(kLargeSize));
    std::ifstream in(path, std::ios::binary);
    for (const auto& [offset, mark] : kMarks) {
        std::string got(mark.size(), '\0');
        in.seekg(offset);
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        EXPECT_EQ(got, mark) << offset;
    }
}

// Files past 4 GiB each way (one server, one mode: the 64-bit paths are the same in all).
TEST(LargeFile, PastFourGibibytesBothWays) {
    std::string why;
    // vsftpd is preferred, with pyftpdlib as the fallback.
    auto server = test::StartVsftpd(&why);
    if (!server) {
        server = test::StartPyFtpd();
    }
    const bool vsftpd = std::string(server->Name()) == "vsftpd";
    test::TempDir local;
    TransferRoute r;
    r.connection.user = server->User();
    r.connection.password = Password(server->Password());
    r.connection.host = server->Host();
    r.connection.port = static_cast<std::uint16_t>(server->Port());
    r.localFolder = local.Path().string();
    // The remote folder follows each server's view of home, as in RealServerTransfer.
    r.remoteFolder = vsftpd ? server->Root().string() : "/";
    r.connection.mode = DataModeFromText("PASSIVE");
    r.connection.transfer = TransferModeFromText("I");

    MakeLarge(local.Path() / "up.bin");
    TransferHarness h;
    auto up = h.Start(
        true, {test::SelectedRow("up.bin", false, kLargeSize, (local.Path() / "up.bin").string())},
        r);
    // Moving over 4 GiB gets a 600 second limit.
    ASSERT_TRUE(h.Finish(up, 600s));
    ExpectLarge(server->Root() / "up.bin");
    EXPECT_EQ(h.Entry(up.entry).progress, kLargeSize);
    EXPECT_EQ(h.Percentage(up.entry), 100);
    // With the local copy gone, the download meets no existing file and so asks no overwrite
    // question.
    fs::remove(local.Path() / "up.bin");

    auto down = h.Start(false, {test::SelectedRow("up.bin", false, kLargeSize)}, r);
    ASSERT_TRUE(h.Finish(down, 600s));
    ExpectLarge(local.Path() / "up.bin");
    // kLargeSize is 4294979641, above the largest 32-bit unsigned value of 4294967295, so a size
    // cut to 32 bits would fail here.
    EXPECT_EQ(h.Entry(down.entry).size, kLargeSize);
    EXPECT_EQ(h.Entry(down.entry).progress, kLargeSize);
    EXPECT_EQ(h.Below(down.entry)[0].percentage, 100);
}

}  // namespace
}  // namespace kovra
