// Requests that move their files over several connections at once: every file arrives whole and
// the server sees the connections side by side; a server that takes fewer logins still gets every
// file; a stop ends every connection; the overwrite question comes one at a time and its answer to
// all holds for every connection.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "TransferHarness.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::RouteTo;
using test::TransferHarness;
using test::WriteFile;

TransferOptions Over(int connections) {
    TransferOptions options;
    options.connections = connections;
    return options;
}

// A tree of files of a few KiB in three folders, one of them nested; the paths below root.
std::vector<std::string> MakeTree(const fs::path& root, int files) {
    std::vector<std::string> made;
    const char* folders[] = {"tree", "tree/a", "tree/a/b"};
    for (const char* folder : folders) {
        fs::create_directories(root / folder);
    }
    for (int i = 0; i < files; ++i) {
        const std::string path = std::string(folders[i % 3]) + "/file" + std::to_string(i) + ".bin";
        WriteFile(root / path, test::RandomBytes(1024 + static_cast<std::size_t>(i) * 37,
                                                 static_cast<unsigned>(i)));
        made.push_back(path);
    }
    return made;
}

int PeakOf(const fs::path& file) {
    std::ifstream in(file);
    int peak = 0;
    in >> peak;
    return peak;
}

bool Has(const std::vector<std::string>& log, const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.find(text) != line.npos; });
}

// Every entry below the request ended as done.
void ExpectAllDone(TransferHarness& h, const StartedRequest& started) {
    EXPECT_EQ(h.Entry(started.entry).state, EntryState::kDone) << h.Entry(started.entry).reason;
    for (const auto& flat : h.Below(started.entry)) {
        EXPECT_EQ(flat.entry.state, EntryState::kDone) << flat.entry.name;
    }
}

class ParallelTree : public ::testing::TestWithParam<bool> {};  // upload or download

TEST_P(ParallelTree, TwoHundredFilesArriveOverFourConnectionsAtOnce) {
    const bool upload = GetParam();
    test::TempDir scratch;
    const fs::path peak = scratch.Path() / "peak";
    // Each data connection stays open a little after its last byte, so that the server sees the
    // client's connections side by side even on loopback.
    auto server = test::StartPyFtpd({"--peak-file", peak.string(), "--hold-data", "40"});
    test::TempDir local;
    const fs::path from = upload ? local.Path() : server->Root();
    const fs::path to = upload ? server->Root() : local.Path();
    const std::vector<std::string> files = MakeTree(from, 200);
    TransferHarness h;
    const auto row =
        test::SelectedRow("tree", true, 0, upload ? (local.Path() / "tree").string() : "");
    auto started = h.Start(upload, {row}, RouteTo(*server, local.Path()), Over(4));
    ASSERT_TRUE(h.Finish(started));
    for (const std::string& file : files) {
        ASSERT_TRUE(fs::exists(to / file)) << file;
        EXPECT_TRUE(ReadFile(to / file) == ReadFile(from / file)) << file << " differs";
    }
    EXPECT_EQ(PeakOf(peak), 4);
    ExpectAllDone(h, started);
    std::int64_t total = 0;
    for (const std::string& file : files) {
        total += static_cast<std::int64_t>(fs::file_size(from / file));
    }
    EXPECT_EQ(h.Entry(started.entry).progress, total);
}

INSTANTIATE_TEST_SUITE_P(Parallel, ParallelTree, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Upload" : "Download"; });

TEST(Parallel, AServerTakingTwoLoginsStillGetsEveryFile) {
    auto server = test::StartPyFtpd({"--max-logins", "2"});
    const std::vector<std::string> files = MakeTree(server->Root(), 60);
    test::TempDir local;
    TransferHarness h;
    auto started = h.Start(false, {test::SelectedRow("tree", true, 0)},
                           RouteTo(*server, local.Path()), Over(5));
    ASSERT_TRUE(h.Finish(started));
    for (const std::string& file : files) {
        EXPECT_TRUE(ReadFile(local.Path() / file) == ReadFile(server->Root() / file)) << file;
    }
    ExpectAllDone(h, started);
    const auto log = h.Log(started);
    EXPECT_TRUE(Has(log, "this request goes on with 2 connections"))
        << ::testing::PrintToString(log);
    EXPECT_FALSE(Has(log, "goes on with 1 connection")) << ::testing::PrintToString(log);
}

TEST(Parallel, AStopEndsEveryConnection) {
    // 1 MiB a second on each connection: all three are busy when the stop comes.
    auto server = test::StartPyFtpd({"--throttle", "1048576"});
    fs::create_directories(server->Root() / "big");
    for (int i = 0; i < 6; ++i) {
        WriteFile(server->Root() / "big" / ("f" + std::to_string(i)),
                  test::RandomBytes(8 << 20, static_cast<unsigned>(i)));
    }
    test::TempDir local;
    TransferHarness h;
    auto started = h.Start(false, {test::SelectedRow("big", true, 0)},
                           RouteTo(*server, local.Path()), Over(3));
    // Three files growing at once.
    auto growing = [&] {
        int n = 0;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(local.Path() / "big", ignored)) {
            n += entry.path().extension() == ".part" && fs::file_size(entry.path()) > 0 ? 1 : 0;
        }
        return n;
    };
    for (int i = 0; i < 300 && growing() < 3; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(growing(), 3);
    h.OnQueue([&](TransferQueue& q) { q.StopTransfer(started.entry); });
    ASSERT_TRUE(h.Finish(started, 30s));
    EXPECT_EQ(h.Entry(started.entry).state, EntryState::kStopped);
    int stopped = 0;
    for (const auto& flat : h.Below(started.entry)) {
        EXPECT_NE(flat.entry.state, EntryState::kRunning) << flat.entry.name;
        stopped += flat.entry.state == EntryState::kStopped && flat.entry.name != "big" ? 1 : 0;
    }
    EXPECT_EQ(stopped, 3);
    // Nothing writes any more once the request has ended.
    std::uintmax_t before = 0;
    for (const auto& entry : fs::directory_iterator(local.Path() / "big")) {
        before += fs::file_size(entry.path());
    }
    std::this_thread::sleep_for(500ms);
    std::uintmax_t after = 0;
    for (const auto& entry : fs::directory_iterator(local.Path() / "big")) {
        after += fs::file_size(entry.path());
    }
    EXPECT_EQ(before, after);
}

TEST(Parallel, OneQuestionAtATimeAndItsAnswerToAllHoldsForEveryConnection) {
    auto server = test::StartPyFtpd();
    const std::vector<std::string> files = MakeTree(server->Root(), 12);
    test::TempDir local;
    for (const std::string& file : files) {
        fs::create_directories((local.Path() / file).parent_path());
        WriteFile(local.Path() / file, "old");
    }
    TransferHarness h;
    h.SetAnswers({OverwriteAnswer::kYesToAll});
    auto started = h.Start(false, {test::SelectedRow("tree", true, 0)},
                           RouteTo(*server, local.Path()), Over(3));
    ASSERT_TRUE(h.Finish(started));
    EXPECT_EQ(h.Asked().size(), 1u) << ::testing::PrintToString(h.Asked());
    for (const std::string& file : files) {
        EXPECT_TRUE(ReadFile(local.Path() / file) == ReadFile(server->Root() / file)) << file;
    }
    ExpectAllDone(h, started);
}

}  // namespace
}  // namespace kovra
