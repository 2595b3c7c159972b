// Listing and delete against scripted servers: exact command sequences, a 227 naming another
// host, refused listings and a data connection that falls silent.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ScriptedSupport.h"
#include "WorkerHarness.h"
#include "core/RowSource.h"
#include "platform/Tcp.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using test::ScriptStep;
using test::Seen;
using test::WorkerHarness;
using namespace test::scripted;

// Deleting docs lists it, and then its subfolder old, each by CWD to its full path and LIST -a.
// The "." and ".." rows are not entered. The worker then returns to /home once and removes the
// contents of docs before docs itself, then a.txt. The row made with false gets no command at all.
TEST(ScriptedDelete, ContentsGoBeforeTheirFolderInTheExpectedOrder) {
    DataSide data;
    auto script = Login();
    Append(script, {
                       {"CWD /home/docs", {"250 OK"}},
                       {"PASV", {data.Pasv()}},
                       {"LIST -a",
                        {"150 Here it comes"},
                        0ms,
                        false,
                        data.Send({"total 8", "drwxr-xr-x 3 u g 4096 Jan 01 00:00 .",
                                   "drwxr-xr-x 3 u g 4096 Jan 01 00:00 ..",
                                   "drwxr-xr-x 2 u g 4096 Jan 01 00:00 old",
                                   "-rw-r--r-- 1 u g    3 Jan 01 00:00 x.txt"}),
                        {"226 Done"}},
                       {"CWD /home/docs/old", {"250 OK"}},
                       {"PASV", {data.Pasv()}},
                       {"LIST -a", {"150 Here it comes"}, 0ms, false, data.Send({}), {"226 Done"}},
                       {"CWD /home", {"250 OK"}},
                       {"RMD docs/old", {"250 Removed"}},
                       {"DELE docs/x.txt", {"250 Deleted"}},
                       {"RMD docs", {"250 Removed"}},
                       {"DELE a.txt", {"250 Deleted"}},
                   });
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(DeleteOf(
        {Row("docs", "drwxr-xr-x"), Row("skip", "-rw-r--r--", false), Row("a.txt", "-rw-r--r--")}));
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    EXPECT_EQ(server.Received().back(), "DELE a.txt");
    EXPECT_EQ(h.Count(Seen::kListStart), 0);  // nothing is refreshed after a delete
    // Folders are entered by their whole path, and the start folder is returned to once. The
    // removals go out together, before the first reply is read.
    auto log = h.LogLines();
    auto first = std::find(log.begin(), log.end(), "0:RMD docs/old");
    // In the log, "0:" lines are commands and "1:" lines are replies. Four removals come before
    // the first reply, so at least five lines must follow the first RMD.
    ASSERT_GE(log.end() - first, 5) << ::testing::PrintToString(log);
    EXPECT_EQ(std::vector<std::string>(first, first + 5),
              (std::vector<std::string>{"0:RMD docs/old", "0:DELE docs/x.txt", "0:RMD docs",
                                        "0:DELE a.txt", "1:250 Removed"}));
    // The start folder is entered once, even though two folders were listed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "0:CWD /home"), 1);
}

// The control connection closes, or the server falls silent, while removals are on their way:
// what was confirmed is gone, everything else is reported as not removed, and the delete as
// broken off. A reply that never comes gives the connection up, since a late one would be taken
// for the next command's.
class BrokenRemovals : public ::testing::TestWithParam<bool> {};

// a.txt is confirmed and then the link breaks, either by a closed connection or by DELEs that get
// no reply. b, c and d are reported as not removed with no reply text, and the worker ends.
TEST_P(BrokenRemovals, AreReportedAsBroken) {
    const bool silent = GetParam();
    auto script = Login();
    script.push_back({"DELE a.txt", {"250 Deleted"}});
    if (silent) {
        // In the silent case the server takes every DELE but answers none of them, so all four
        // must have gone out before any reply was awaited.
        Append(script, {{"DELE b.txt", {}}, {"DELE c.txt", {}}, {"DELE d.txt", {}}});
    } else {
        // The fourth field makes the server close the connection when this DELE arrives.
        script.push_back({"DELE b.txt", {}, 0ms, true});
    }
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(DeleteOf({Row("a.txt", "-rw-r--r--"), Row("b.txt", "-rw-r--r--"),
                     Row("c.txt", "-rw-r--r--"), Row("d.txt", "-rw-r--r--")}));
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    auto outcomes = h.Outcomes(Operation::kDelete);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].error, "The connection broke before the delete ended.");
    std::vector<std::string> stayed;
    for (const auto& entry : outcomes[0].notRemoved) {
        stayed.push_back(entry.path);
        EXPECT_EQ(entry.replyText, "") << entry.path;
    }
    EXPECT_EQ(stayed, (std::vector<std::string>{"b.txt", "c.txt", "d.txt"}));
    // Giving up the connection ends the worker, so WaitFinished succeeds without any further
    // request.
    EXPECT_TRUE(h.Worker().WaitFinished(10s));  // a connection given up ends the worker
}

// Names the two runs Closed and Silent after the parameter.
INSTANTIATE_TEST_SUITE_P(Scripted, BrokenRemovals, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "Closed"; });

// The 227 names a different host, yet the data side sees only the loopback peer, so the worker
// connects to the control connection's peer. The list start comes right after the 150 reply, then
// the parsed row, and the outcome comes last.
TEST(ScriptedListing, DataGoesToTheControlPeerWhateverThe227Says) {
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv("10,9,8,7")}},
                    {"LIST",
                     {"150 Here it comes"},
                     0ms,
                     false,
                     data.Send({"-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt"}),
                     {"226 Done"}}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::ListFolder{});
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    EXPECT_EQ(data.peers, std::vector<std::string>{"127.0.0.1"});
    auto all = h.All();
    auto start = std::find_if(all.begin(), all.end(),
                              [](const auto& r) { return r.id == Seen::kListStart; });
    ASSERT_NE(start, all.end());
    EXPECT_EQ((start - 1)->text, "150 Here it comes");  // after the reply before the data
    EXPECT_EQ((start + 1)->id, Seen::kListLine);
    // The row read from "-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt".
    EXPECT_EQ((start + 1)->entry.name, "a.txt");
    EXPECT_EQ((start + 1)->entry.size, 3);
    EXPECT_EQ(h.LogLines().back(), "1:226 Done");
    ASSERT_EQ(all.back().id, Seen::kDone);  // the outcome comes last
}

// The parameter is the server's reply to LIST.
class RefusedListing : public ::testing::TestWithParam<const char*> {};

// A refused LIST, whether 553, 550 or 425, starts no listing. The worker goes on to AskFolder, so
// two folder reports arrive: one from the login's PWD and one from this request.
TEST_P(RefusedListing, SendsNoListStartAndGoesOn) {
    DataSide data;
    auto script = Login();
    Append(
        script,
        {{"PASV", {data.Pasv()}}, {"LIST", {GetParam()}}, {"PWD", {"257 \"/home\" is current"}}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::ListFolder{});
    h.Post(request::AskFolder{});
    ASSERT_TRUE(h.Settle());
    EXPECT_EQ(h.Count(Seen::kListStart), 0);
    EXPECT_EQ(h.Count(Seen::kFolder), 2);  // the worker took the next request
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
}

INSTANTIATE_TEST_SUITE_P(Replies, RefusedListing,
                         ::testing::Values("553 Not allowed.", "550 No such folder.",
                                           "425 Cannot open data connection."));

// The data side goes quiet for 700 ms between the two lines, longer than the 300 ms line read.
// Each timed-out read yields an empty raw line, and reading continues until "second" arrives.
TEST(ScriptedListing, SilentDataGivesAnEmptyLineAndReadingGoesOn) {
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv()}},
                    {"LIST",
                     {"150 Here it comes"},
                     0ms,
                     false,
                     data.Send({"first", "second"}, 1, 700ms),
                     {"226 Done"}}});
    test::ScriptedServer server(script);
    ConnectionWorkerOptions options;
    options.data.lineRead = 300ms;
    options.rawListing = true;  // the lines as they came, not the entries read from them
    WorkerHarness h(options);
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::ListFolder{});
    ASSERT_TRUE(h.Settle());
    std::vector<std::string> lines;
    for (const auto& r : h.All()) {
        if (r.id == Seen::kRawLine) {
            lines.push_back(r.text);
        }
    }
    // 700 ms spans more than one 300 ms wait, so there may be one or two empty lines. Only the
    // first, the last and the one after "first" are fixed.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "first");
    EXPECT_EQ(lines.back(), "second");
    EXPECT_EQ(lines[1], "");
}

// A CR LF in the old name stops the rename before any command is sent, and the log gives the
// reason. The following AskFolder still runs, so PWD is the last command received.
TEST(ScriptedCommands, ANameWithALineBreakIsNeverSent) {
    auto script = Login();
    Append(script, {{"PWD", {"257 \"/home\" is current"}}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::Rename{"a\r\nDELE precious", "b"});
    h.Post(request::AskFolder{});
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(h.WaitForLog("Not sent: the command holds a line break."));
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    EXPECT_EQ(server.Received().back(), "PWD");
    EXPECT_EQ(h.Count(Seen::kFolder), 2);
}

}  // namespace
}  // namespace kovra
