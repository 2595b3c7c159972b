// Deletes of a large tree against pyftpdlib and vsftpd: the removals travel several at a time, a
// refusal in the middle leaves exactly the refused file and the folders above it, and a control
// connection cut amid the removals is reported as such.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ScriptedSupport.h"
#include "WorkerHarness.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Seen;
using test::WorkerHarness;
using test::scripted::DeleteOf;
using test::scripted::Row;

// 5 x 4 folders of 15 files each below big/, and one more file in a folder of its own.
constexpr int kTreeFiles = 5 * 4 * 15 + 1;
const char* const kGuarded = "big/d2/e1/guard/kept.txt";

void MakeTree(const fs::path& root) {
    for (int d = 0; d < 5; ++d) {
        for (int e = 0; e < 4; ++e) {
            for (int f = 0; f < 15; ++f) {
                test::WriteFile(root / "big" / ("d" + std::to_string(d)) /
                                    ("e" + std::to_string(e)) /
                                    ("file " + std::to_string(f) + ".txt"),
                                "x");
            }
        }
    }
    test::WriteFile(root / kGuarded, "keep");
}

// What is left below root, as relative paths.
std::set<std::string> Left(const fs::path& root) {
    std::set<std::string> left;
    if (fs::exists(root / "big")) {
        left.insert("big");
        for (const auto& entry : fs::recursive_directory_iterator(root / "big")) {
            left.insert(fs::relative(entry.path(), root).string());
        }
    }
    return left;
}

enum class Trouble { kNone, kRefusedFile, kCutConnection };

struct TreeCase {
    const char* name;
    const char* server;
    std::vector<std::string> options;  // pyftpd_server.py's
    Trouble trouble;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

class DeleteTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(DeleteTree, RemovesWhatItCanAndReportsTheRest) {
    const TreeCase& c = GetParam();
    std::string why;
    std::unique_ptr<test::FtpServer> server = std::string(c.server) == "pyftpdlib"
                                                  ? test::StartPyFtpd(c.options)
                                                  : test::StartNamed(c.server, &why);
    if (!server) {
        if (test::ServersMustRun()) {
            FAIL() << c.server << " cannot run here: " << why;
        }
        GTEST_SKIP() << c.server << " cannot run here: " << why;
    }
    const fs::path root = server->Root();
    MakeTree(root);
    test::HandOver(root);
    if (c.trouble == Trouble::kRefusedFile && std::string(c.server) == "vsftpd") {
        // vsftpd's account may not change a folder of root's.
        ASSERT_EQ(::lchown((root / kGuarded).parent_path().c_str(), 0, 0), 0);
    }
    WorkerHarness h;
    h.Connect(server->Host(), server->Port(), server->User(), server->Password(), "PASSIVE");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    h.Post(request::AskFolder{});
    h.Post(DeleteOf({Row("big", "drwxr-xr-x")}));
    ASSERT_TRUE(h.Settle(120s));

    auto outcomes = h.Outcomes(Operation::kDelete);
    ASSERT_EQ(outcomes.size(), 1u);
    const OperationOutcome& outcome = outcomes[0];
    std::set<std::string> reported;
    for (const auto& entry : outcome.notRemoved) {
        reported.insert(entry.path);
    }
    const std::set<std::string> left = Left(root);
    switch (c.trouble) {
        case Trouble::kNone:
            EXPECT_TRUE(outcome.ok) << outcome.error;
            EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
            EXPECT_TRUE(reported.empty()) << ::testing::PrintToString(reported);
            break;
        case Trouble::kRefusedFile: {
            const std::set<std::string> kept = {"big", "big/d2", "big/d2/e1", "big/d2/e1/guard",
                                                kGuarded};
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error, "");
            EXPECT_EQ(left, kept);
            EXPECT_EQ(reported, kept);
            for (const auto& entry : outcome.notRemoved) {
                EXPECT_EQ(entry.folder, entry.path != kGuarded) << entry.path;
                EXPECT_EQ(entry.replyText.rfind("550", 0), 0u) << entry.replyText;
            }
            break;
        }
        case Trouble::kCutConnection: {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error, "The connection broke before the delete ended.");
            // The server removed the files before the one it dropped the connection at, and no
            // more. That one (the last of the tenth folder of files, in name order) never had an
            // answer, so the outcome names it among what was not removed.
            const auto files = std::count_if(left.begin(), left.end(), [](const std::string& p) {
                return p.size() > 4 && p.compare(p.size() - 4, 4, ".txt") == 0;
            });
            EXPECT_EQ(files, kTreeFiles - 149);
            const std::string dropped = "big/d2/e1/file 9.txt";
            EXPECT_EQ(left.count(dropped), 1u);
            EXPECT_EQ(reported.count(dropped), 1u) << ::testing::PrintToString(reported);
            break;
        }
    }
    // The removals went out ahead of their replies: the first is followed in the log by the
    // second, not by its reply.
    auto log = h.LogLines();
    auto first = std::find_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind("0:DELE big/", 0) == 0; });
    ASSERT_TRUE(first != log.end() && first + 1 != log.end());
    EXPECT_EQ((first + 1)->rfind("0:DELE big/", 0), 0u) << *(first + 1);
    // The walk costs each of the 27 folders one CWD and one listing, and one CWD back at its end;
    // pyftpdlib's start folder is entered and listed once more to tell links among the chosen
    // rows. Its MLSD describes what a link points to, so "LIST -a" alone tells links there too.
    const auto logged = [&](const std::string& prefix) {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    const bool pyftpdlib = std::string(c.server) == "pyftpdlib";
    EXPECT_EQ(logged("0:CWD "), 27 + 1 + (pyftpdlib ? 1 : 0));
    EXPECT_EQ(logged("0:LIST -a"), 27 + (pyftpdlib ? 1 : 0));
    EXPECT_EQ(logged("0:MLSD"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DeleteTree,
    ::testing::Values(TreeCase{"PyftpdlibWhole", "pyftpdlib", {}, Trouble::kNone},
                      TreeCase{"VsftpdWhole", "vsftpd", {}, Trouble::kNone},
                      // Late replies keep their order: each is matched to its own command.
                      TreeCase{"PyftpdlibRefusedFile",
                               "pyftpdlib",
                               {"--refuse-delete", "kept.txt", "--reply-delay", "3"},
                               Trouble::kRefusedFile},
                      TreeCase{"VsftpdRefusedFile", "vsftpd", {}, Trouble::kRefusedFile},
                      TreeCase{"PyftpdlibCutConnection",
                               "pyftpdlib",
                               {"--drop-at-delete", "150"},
                               Trouble::kCutConnection}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra
