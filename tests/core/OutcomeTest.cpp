// What the connection worker tells its window after each request: the operation, whether it
// succeeded, and the reply that decided it, so a window never reads the log to know.

#include <gtest/gtest.h>

#include "ScriptedSupport.h"
#include "WorkerHarness.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using namespace test::scripted;
using test::ScriptStep;
using test::Seen;
using test::WorkerHarness;

// request builds the request when the test runs. steps is the server script after the login. The
// last three fields are the outcome expected for that request.
struct OutcomeCase {
    const char* name;
    std::function<ConnectionRequest()> request;
    std::vector<ScriptStep> steps;  // after login and PWD
    Operation operation;
    bool ok;
    int replyCode;
};

// Runs every OutcomeCase through one check of the reported outcome.
class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

// The server follows the login script and then the case's steps, and it records any command that
// differs from the script. Settle waits for the worker to finish the request before the outcomes
// are read.
TEST_P(Outcomes, ComeWithTheReplyThatDecidedThem) {
    const auto& c = GetParam();
    auto script = Login();
    Append(script, c.steps);
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(c.request());
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    // The request's own outcome is the last of its kind (the PWD before it has one too).
    auto outcomes = h.Outcomes(c.operation);
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back().ok, c.ok);
    EXPECT_EQ(outcomes.back().replyCode, c.replyCode);
    // The reply text begins with its code, e.g. "550 Exists." begins with "550".
    EXPECT_EQ(outcomes.back().replyText.substr(0, 3), std::to_string(c.replyCode));
    // Every request ends with its outcome.
    EXPECT_EQ(h.All().back().id, Seen::kDone);
}

// Builds a delete of two plain files, for the partly failed delete below.
ConnectionRequest Delete() {
    return DeleteOf({Row("a.txt", "-rw-r--r--"), Row("b.txt", "-rw-r--r--")});
}

// Some scripts go on after the refusal, with a PASV answered 502 or a PWD. Since Mismatches must
// stay empty, the cases also pin the commands the worker sends after a refused request.
INSTANTIATE_TEST_SUITE_P(
    Scripted, Outcomes,
    ::testing::Values(OutcomeCase{"RefusedMkd",
                                  [] { return request::MakeFolder{"made"}; },
                                  {{"MKD made", {"550 Exists."}}, {"PASV", {"502 No."}}},
                                  Operation::kMakeDir,
                                  false,
                                  550},
                      OutcomeCase{"RefusedCwd",
                                  [] { return request::ChangeFolder{"nowhere"}; },
                                  {{"CWD nowhere", {"550 No such folder."}},
                                   {"PWD", {"257 \"/home\" is current"}}},
                                  Operation::kChangeDir,
                                  false,
                                  550},
                      OutcomeCase{"RefusedRename",
                                  [] {
                                      // The 550 to RNFR ends the rename, so the script has no RNTO
                                      // step.
                                      return request::Rename{"old", "new"};
                                  },
                                  {{"RNFR old", {"550 Not there."}}},
                                  Operation::kRename,
                                  false,
                                  550},
                      OutcomeCase{"RenameRefusedAtRnto",
                                  [] {
                                      // RNFR is accepted with 350, so it is the 553 to RNTO that
                                      // decides the outcome.
                                      return request::Rename{"old", "new"};
                                  },
                                  {{"RNFR old", {"350 Go on."}},
                                   {"RNTO new", {"553 Bad name."}},
                                   {"PASV", {"502 No."}}},
                                  Operation::kRename,
                                  false,
                                  553},
                      OutcomeCase{"RefusedChmod",
                                  [] {
                                      // A 500 to SITE CHMOD counts as a refusal, with 500 as the
                                      // deciding code.
                                      return request::SetPermissions{"a.txt", "640"};
                                  },
                                  {{"SITE CHMOD 640 a.txt", {"500 SITE CHMOD not understood."}}},
                                  Operation::kChmod,
                                  false,
                                  500},
                      OutcomeCase{"Chmod",
                                  [] {
                                      // The same request succeeds here, on a 200.
                                      return request::SetPermissions{"a.txt", "640"};
                                  },
                                  {{"SITE CHMOD 640 a.txt", {"200 Done."}}},
                                  Operation::kChmod,
                                  true,
                                  200},
                      OutcomeCase{"Pwd",
                                  [] { return request::AskFolder{}; },
                                  {{"PWD", {"257 \"/home\" is current"}}},
                                  Operation::kPwd,
                                  true,
                                  257}),
    [](const auto& info) { return std::string(info.param.name); });

// The first DELE succeeds and the second is refused. There is one delete outcome, and it is not
// ok. Its error stays empty because the connection held, and only b.txt is listed as not removed,
// with the reply that refused it.
TEST(Outcomes, APartlyFailedDeleteNamesWhatStayed) {
    auto script = Login();
    Append(script, {{"DELE a.txt", {"250 Deleted."}}, {"DELE b.txt", {"550 Permission denied."}}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(Delete());
    ASSERT_TRUE(h.Settle());
    auto outcomes = h.Outcomes(Operation::kDelete);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_TRUE(outcomes[0].error.empty());
    ASSERT_EQ(outcomes[0].notRemoved.size(), 1u);
    EXPECT_EQ(outcomes[0].notRemoved[0].path, "b.txt");
    EXPECT_FALSE(outcomes[0].notRemoved[0].folder);
    EXPECT_EQ(outcomes[0].notRemoved[0].replyText, "550 Permission denied.");
}

// The 530 to PASS ends the session. The worker disconnects and finishes, and the login outcome
// carries 530 and the error text.
TEST(Outcomes, LoginFailureSaysWhy) {
    test::ScriptedServer server({{"", {"220 ready"}},
                                 {"USER bob", {"331 Password required"}},
                                 {"PASS secret", {"530 Login incorrect."}}});
    WorkerHarness h;
    // Connect is used directly because the login itself is what is being tested.
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForLog("Disconnected", 20s));
    ASSERT_TRUE(h.Worker().WaitFinished(10s));
    auto outcomes = h.Outcomes(Operation::kLogin);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].replyCode, 530);
    EXPECT_EQ(outcomes[0].error, "Authentication failed.");
}

}  // namespace
}  // namespace kovra
