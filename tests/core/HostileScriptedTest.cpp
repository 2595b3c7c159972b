// The connection worker against servers that misbehave: quoted folder names, listings that end
// badly or never, folders that hold themselves, and a start folder that cannot be returned to.
// Each case checks what the server was asked to do, not only what the window saw.

#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedSupport.h"
#include "WorkerHarness.h"
#include "core/ControlConnection.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using namespace test::scripted;
using test::ScriptStep;
using test::Seen;
using test::WorkerHarness;

// Inside the quotes a doubled quote stands for one: "/up/q""x" gives /up/q"x. With no opening
// quote, no closing quote, or a reply that ends on a doubled quote, the folder is not confirmed
// and the result is nullopt.
TEST(FolderReply, QuotesAreReadAsRfc959HasThem) {
    struct Case {
        const char* line;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"257 \"/home\" is the current directory", "/home"},
        {"257 \"/up/q\"\"x\" is the current directory", "/up/q\"x"},
        {"257 \"\"\"\" created", "\""},
        {"257 \"/a\"\"\"\"b\"", "/a\"\"b"},
        {"257 \"/with blank\" ok", "/with blank"},
        {"257 \"\" empty", ""},
        {"257 /up is the current directory", std::nullopt},  // no quotes: nothing confirmed
        {"257 \"/never closed", std::nullopt},
        {"257 \"/ends in a doubled quote\"\"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderFromReply(c.line), c.folder) << c.line;
    }
}

// rfind(prefix, 0) == 0 is a prefix test, so "DELE" matches any DELE line, whatever its argument.
bool Sent(const test::ScriptedServer& server, const std::string& prefix) {
    auto received = server.Received();
    return std::any_of(received.begin(), received.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// A folder is entered by its whole path below a start folder that has one, and the start folder,
// quotes and all, is returned to once; below one without a slash (VMS, some mainframes) the walk
// enters folders by their relative paths and returns after each.
struct StartFolderCase {
    const char* name;
    // Replaces the reply to the PWD step, so the worker's start folder is whatever this reply
    // names.
    const char* pwdReply;
    // The CWD the walk must send to enter sub.
    const char* enter;
    // The CWD that must bring the walk back to the start folder.
    const char* back;
};

class HostileStartFolder : public ::testing::TestWithParam<StartFolderCase> {};

// The script lists sub, returns to the start folder, and only then expects DELE sub/b.txt and RMD
// sub. Deleting therefore happens after the walk has come back, using paths relative to the start
// folder.
TEST_P(HostileStartFolder, IsReturnedToWhole) {
    const StartFolderCase& c = GetParam();
    DataSide data;
    auto script = Login();
    // The last step of Login() is its PWD, so only that step's reply changes.
    script.back().reply = {c.pwdReply};
    Append(script, {
                       {c.enter, {"250 OK"}},
                       {"PASV", {data.Pasv()}},
                       {"LIST -a",
                        {"150 Here it comes"},
                        0ms,
                        false,
                        data.Send({"-rw-r--r-- 1 u g 3 Jan 01 00:00 b.txt"}),
                        {"226 Done"}},
                       {c.back, {"250 OK"}},
                       {"DELE sub/b.txt", {"250 Deleted"}},
                       {"RMD sub", {"250 Removed"}},
                   });
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(DeleteOf({Row("sub", "drwxr-xr-x")}));
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    // The folder is removed last, after the file it held.
    EXPECT_EQ(server.Received().back(), "RMD sub");
    auto outcomes = h.Outcomes(Operation::kDelete);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].ok);
}

// The quoted case checks that the doubled quote is read back to a single one in both CWDs. The
// case without a slash enters sub by its relative name and returns to USER1:[HOME] as given.
INSTANTIATE_TEST_SUITE_P(
    Scripted, HostileStartFolder,
    ::testing::Values(StartFolderCase{"Quoted", "257 \"/up/q\"\"x\" is current", "CWD /up/q\"x/sub",
                                      "CWD /up/q\"x"},
                      StartFolderCase{"WithoutASlash", "257 \"USER1:[HOME]\" is current", "CWD sub",
                                      "CWD USER1:[HOME]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ways the walk can lose its footing; in each, nothing at all may be deleted.
struct LostWalkCase {
    const char* name;
    // Builds the script steps that follow login, using the test's own DataSide for any PASV and
    // data it needs.
    std::function<std::vector<ScriptStep>(DataSide&)> steps;  // after login and PWD
    // The start of both the outcome's error and the matching log line.
    const char* logStart;
};

class LostWalk : public ::testing::TestWithParam<LostWalkCase> {};

// a.txt needs no walk, yet no DELE or RMD at all may reach the server: a walk that fails anywhere
// leaves everything in place. The error has to appear both in the outcome and in a log line that
// begins with "2:".
TEST_P(LostWalk, DeletesNothingAndSaysWhy) {
    const auto& c = GetParam();
    DataSide data;
    auto script = Login();
    Append(script, c.steps(data));
    test::ScriptedServer server(script);
    ConnectionWorkerOptions options;
    // A depth of 2 makes the self-holding case stop: top/top is one below top and top/top/top two
    // below, so top/top/top/top, found in the third listing, is three below and too deep.
    options.maxWalkDepth = 2;
    WorkerHarness h(options);
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(DeleteOf({Row("a.txt", "-rw-r--r--"), Row("top", "drwxr-xr-x")}));
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    EXPECT_FALSE(Sent(server, "DELE"));
    EXPECT_FALSE(Sent(server, "RMD"));
    auto outcomes = h.Outcomes(Operation::kDelete);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].error.rfind(c.logStart, 0), 0u) << outcomes[0].error;
    auto log = h.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind(std::string("2:") + c.logStart, 0) == 0;
    })) << ::testing::PrintToString(log);
}

// Enters /home/path by its whole path, then lists it. /home is the start folder from the Login()
// script, which is why each case ends with CWD /home.
std::vector<ScriptStep> ListTop(DataSide& data, const std::string& path,
                                std::vector<std::string> rows, std::string final = "226 Done") {
    return {{"CWD /home/" + path, {"250 OK"}},
            {"PASV", {data.Pasv()}},
            {"LIST -a", {"150 Here it comes"}, 0ms, false, data.Send(std::move(rows)), {final}}};
}

INSTANTIATE_TEST_SUITE_P(
    Scripted, LostWalk,
    ::testing::Values(
        LostWalkCase{"StartFolderRefused",
                     [](DataSide& data) {
                         // The listing succeeds, but CWD back to /home is refused with 550, so the
                         // delete fails with "Could not return to /home." before anything is
                         // removed.
                         auto steps = ListTop(data, "top", {"-rw-r--r-- 1 u g 3 Jan 01 00:00 f"});
                         steps.push_back({"CWD /home", {"550 No such folder."}});
                         return steps;
                     },
                     "Could not return to /home."},
        LostWalkCase{"ListingEndsWithAnError",
                     [](DataSide& data) {
                         // The rows arrive, but the final reply is 451; the walk still returns to
                         // /home, and the error carries the reply text.
                         auto steps = ListTop(data, "top", {"-rw-r--r-- 1 u g 3 Jan 01 00:00 f"},
                                              "451 Aborted");
                         steps.push_back({"CWD /home", {"250 OK"}});
                         return steps;
                     },
                     "Could not list top: 451 Aborted"},
        LostWalkCase{"FolderRefused",
                     [](DataSide&) {
                         // The CWD into top is refused, so no PASV or LIST follows; the refusal is
                         // still reported as a failure to list top.
                         return std::vector<ScriptStep>{{"CWD /home/top", {"550 No."}},
                                                        {"CWD /home", {"250 OK"}}};
                     },
                     "Could not list top: 550 No."},
        LostWalkCase{"FolderHoldsItself",
                     [](DataSide& data) {
                         // Each level lists exactly one folder, again named top, so the path grows
                         // by "/top" with each listing: top, top/top, top/top/top.
                         std::vector<ScriptStep> steps;
                         std::string path = "top";
                         for (int level = 0; level < 3; ++level) {
                             Append(steps,
                                    ListTop(data, path, {"drwxr-xr-x 2 u g 0 Jan 01 00:00 top"}));
                             path += "/top";
                         }
                         steps.push_back({"CWD /home", {"250 OK"}});
                         return steps;
                     },
                     "The folder top/top/top/top lies too deep below top."}),
    [](const auto& info) { return std::string(info.param.name); });

// Connects without the PWD step of LogInScripted(), so the worker sends PWD itself before
// deleting. The reply has no quotes, so FolderFromReply gives nullopt, and with the start folder
// unknown nothing is deleted.
TEST(HostileDelete, AnUnknownStartFolderDeletesNothing) {
    auto script = Login();
    script.pop_back();  // no PWD before the delete: the worker asks itself
    Append(script, {{"PWD", {"257 /home is current"}}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    h.Post(DeleteOf({Row("a.txt", "-rw-r--r--")}));
    ASSERT_TRUE(h.Settle());
    EXPECT_FALSE(Sent(server, "DELE"));
    ASSERT_TRUE(h.WaitForLog("The current folder is not known; nothing was deleted."));
}

// Listings that end badly are reported as failed, whatever rows came before.
struct BadListingCase {
    const char* name;
    std::function<ScriptStep(DataSide&)> list;
    // The code the outcome must carry: 451 for the error reply, 226 when the data connection was
    // reset, 426 for the flood, and 0 when the control connection closed first.
    int replyCode;  // of the reply that decided it; 0 when none came
};

class BadListing : public ::testing::TestWithParam<BadListingCase> {};

// Each case must show one list start, one failed outcome with the expected reply code, and a log
// line marking the listing as incomplete, whatever rows came before the bad end.
TEST_P(BadListing, IsReportedAsFailed) {
    const auto& c = GetParam();
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv()}}, c.list(data)});
    test::ScriptedServer server(script);
    ConnectionWorkerOptions options;
    // Caps the lines a listing may take, so the endless flood ends as a failed listing instead of
    // running on.
    options.listing.maxLines = 2000;
    WorkerHarness h(options);
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::ListFolder{});
    // The flood may need time to reach the cap, hence the long settle.
    ASSERT_TRUE(h.Settle(60s));
    EXPECT_EQ(h.Count(Seen::kListStart), 1);
    auto outcomes = h.Outcomes(Operation::kList);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].replyCode, c.replyCode);
    auto log = h.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("2:The listing is incomplete: ", 0) == 0;
    })) << ::testing::PrintToString(log);
}

const std::string kRow = "-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt";

INSTANTIATE_TEST_SUITE_P(
    Scripted, BadListing,
    ::testing::Values(
        BadListingCase{"FinalReplyIsAnError",
                       [](DataSide& data) {
                           return ScriptStep{"LIST", {"150 Here it comes"},   0ms,
                                             false,  data.Send({kRow, kRow}), {"451 Aborted"}};
                       },
                       451},
        BadListingCase{"DataConnectionReset",
                       [](DataSide& data) {
                           // The server sends both rows, resets the data connection, and then
                           // still answers 226; a good final reply does not make the listing
                           // whole.
                           return ScriptStep{"LIST",
                                             {"150 Here it comes"},
                                             0ms,
                                             false,
                                             data.SendThenReset({kRow, kRow}),
                                             {"226 Done"}};
                       },
                       226},
        BadListingCase{"ControlClosedBeforeTheFinalReply",
                       [](DataSide& data) {
                           // The true makes the server close the control connection after the
                           // data, so no final reply ever arrives.
                           return ScriptStep{
                               "LIST", {"150 Here it comes"}, 0ms, true, data.Send({kRow, kRow})};
                       },
                       0},
        BadListingCase{"EndlessListing",
                       [](DataSide& data) {
                           return ScriptStep{"LIST", {"150 Here it comes"}, 0ms,
                                             false,  data.Flood(kRow),      {"426 Closed"}};
                       },
                       426}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits for the first listing line, so the flood is already running when the stop is asked for.
TEST(HostileListing, AStopIsSeenWhileLinesKeepComing) {
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv()}},
                    {"LIST", {"150 Here it comes"}, 0ms, false, data.Flood(kRow)}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::ListFolder{});
    ASSERT_TRUE(h.WaitForId(Seen::kListLine, 1000));
    const auto asked = std::chrono::steady_clock::now();
    h.Worker().RequestStop();
    // The worker must end well within the flood: stopping is expected to take less than ten
    // seconds from the request.
    ASSERT_TRUE(h.Worker().WaitFinished(20s));
    // A flood never lets a read time out, so a stop checked only on quiet reads never comes.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
}

}  // namespace
}  // namespace kovra
