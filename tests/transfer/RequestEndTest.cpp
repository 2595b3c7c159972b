// How a request ends, against pyftpdlib: exactly one request-finished event, told after the
// worker closed its connection, with the right end and reason; every entry in its final state;
// and a model on the queue that sees each row of the request come and go as it must.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "QueueModelChecker.h"
#include "TransferHarness.h"
#include "logic/QueueImages.h"
#include "platform/Tcp.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace desktop::queue_images;  // the queue view's pictures of entry states

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::QueueModelChecker;
using test::TransferHarness;
using test::WriteFile;

// A port nobody listens on.
int ClosedPort() {
    // Port 0 lets the system pick a free port. Reading it and then closing the listener leaves a
    // port with nothing behind it.
    platform::TcpListener probe;
    probe.Listen("127.0.0.1", 0);
    const int port = probe.Port();
    probe.Close();
    return port;
}

// One row of the table: server options and setup, the rows selected for download, an optional step
// during the run, and everything expected at the end, from the request's state and picture down to
// each entry's state.
struct EndCase {
    const char* name;
    std::vector<std::string> serverOptions;
    // Puts the server's files in place and changes the request as the case needs.
    std::function<void(const fs::path& root, TransferRoute& request)> prepare;
    std::vector<RowSnapshot> rows;
    // Runs while the request is under way.
    std::function<void(TransferHarness&, const StartedRequest&)> meanwhile;
    RequestEnd end;
    EntryState requestState;
    int requestImage;
    std::string reason;
    std::string lastLogLine;                    // when the event is told
    std::map<std::string, EntryState> entries;  // by name, every entry below the request
};

// Lets gtest name a failing case by its name alone.
void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

// The reason every stopped entry must carry, and also the request's reason in the Stopped case.
const std::string kStopped = "Stopped by the user.";

const EndCase kCases[] = {
    {"Done",
     {},
     [](const fs::path& root, TransferRoute&) {
         // Two levels under tree, so the entries expected below the request include sub and b.txt,
         // found on the server.
         WriteFile(root / "tree/a.txt", "a");
         WriteFile(root / "tree/sub/b.txt", "bb");
         WriteFile(root / "c.txt", "ccc");
     },
     {test::SelectedRow("tree", true, 0), test::SelectedRow("c.txt", false, 3)},
     {},
     RequestEnd::kDone,
     EntryState::kDone,
     kImageDone,
     "",
     "Disconnected",
     {{"tree", EntryState::kDone},
      {"a.txt", EntryState::kDone},
      {"sub", EntryState::kDone},
      {"b.txt", EntryState::kDone},
      {"c.txt", EntryState::kDone}}},
    {"RefusedFile",
     {},
     [](const fs::path& root, TransferRoute&) { WriteFile(root / "ok.txt", "fine"); },
     {test::SelectedRow("missing.txt", false, 10), test::SelectedRow("ok.txt", false, 4)},
     {},
     RequestEnd::kPartsFailed,
     EntryState::kFailed,
     kImageFailed,
     "1 part failed: missing.txt",
     "Disconnected",
     {{"missing.txt", EntryState::kFailed}, {"ok.txt", EntryState::kDone}}},
    {"WrongPassword",
     {},
     [](const fs::path& root, TransferRoute& r) {
         // The user stays right and only the password gets a suffix, so login fails and no entry
         // is expected below the request.
         WriteFile(root / "ok.txt", "fine");
         r.connection.password = Password(r.connection.password.Reveal() + "-wrong");
     },
     {test::SelectedRow("ok.txt", false, 4)},
     {},
     RequestEnd::kLoginFailed,
     EntryState::kFailed,
     kImageFailed,
     "Authentication failed.",
     "Disconnected",
     {}},
    {"NoServer",
     {},
     [](const fs::path&, TransferRoute& r) {
         // With nothing listening, connecting fails. The request ends kNotConnected with the
         // waiting picture, and its last log line is the refusal, not Disconnected.
         r.connection.port = static_cast<std::uint16_t>(ClosedPort());
     },
     {test::SelectedRow("ok.txt", false, 4)},
     {},
     RequestEnd::kLoginFailed,
     EntryState::kNotConnected,
     kImageWaiting,
     "Could not log in to 127.0.0.1",
     "Connection refused",
     {}},
    {"Stopped",
     {"--throttle", "262144"},  // slow enough to stop it under way
     [](const fs::path& root, TransferRoute&) {
         // 8 MiB at 262144 bytes a second takes about 32 seconds, which leaves time for the stop.
         // after.txt is never reached and stays waiting.
         WriteFile(root / "big.bin", test::RandomBytes(8 << 20, 5));
         WriteFile(root / "after.txt", "never fetched");
     },
     {test::SelectedRow("big.bin", false, 8 << 20), test::SelectedRow("after.txt", false, 13)},
     [](TransferHarness& h, const StartedRequest& started) {
         // Stopping only after progress makes the stop land while the file is under way.
         ASSERT_TRUE(h.WaitForProgress(started.entry));
         h.OnQueue([&](TransferQueue& q) { q.StopTransfer(started.entry); });
     },
     RequestEnd::kStopped,
     EntryState::kStopped,
     kImageDownloading,
     kStopped,
     "Disconnected",
     {{"big.bin", EntryState::kStopped}, {"after.txt", EntryState::kWaiting}}},
};

class RequestEnds : public ::testing::TestWithParam<EndCase> {
  protected:
    // Skips on a machine without pyftpdlib; under CI a missing server fails the test.
    void SetUp() override {
        try {
            server_ = test::StartPyFtpd(GetParam().serverOptions);
        } catch (const std::exception& e) {
            // The test fails only when CI is exactly "true"; any other value, or none, skips it.
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << "pyftpdlib cannot run here: " << e.what();
            }
            GTEST_SKIP() << "pyftpdlib cannot run here: " << e.what();
        }
    }

    std::unique_ptr<test::FtpServer> server_;
    test::TempDir local_;
};

TEST_P(RequestEnds, WithOneEventAndEveryEntryInItsFinalState) {
    const EndCase& c = GetParam();
    TransferRoute r;
    r.connection.user = server_->User();
    r.connection.password = Password(server_->Password());
    r.connection.host = server_->Host();
    r.connection.port = static_cast<std::uint16_t>(server_->Port());
    r.localFolder = local_.Path().string();
    r.remoteFolder = "/";
    r.connection.mode = DataModeFromText("PASSIVE");
    r.connection.transfer = TransferModeFromText("I");
    c.prepare(server_->Root(), r);
    test::HandOver(server_->Root());

    TransferHarness h;
    // The checker is attached before Start, so its mirror is built before the request adds any
    // row.
    QueueModelChecker& model = h.Listen<QueueModelChecker>();
    auto started = h.Start(false, c.rows, r);
    ASSERT_TRUE(started.worker);
    if (c.meanwhile) {
        c.meanwhile(h, started);
    }
    ASSERT_TRUE(h.Finish(started, 120s));
    const auto log = h.Log(started);

    // Collects each entry's final state by name, plus the ids of failed entries in the order Below
    // returns them, which failedParts must match. An entry has a reason exactly when it failed or
    // stopped.
    std::vector<EntryId> failed;
    std::map<std::string, EntryState> states;
    for (const auto& flat : h.Below(started.entry)) {
        states[flat.entry.name] = flat.entry.state;
        const bool told =
            flat.entry.state == EntryState::kFailed || flat.entry.state == EntryState::kStopped;
        EXPECT_EQ(flat.entry.reason.empty(), !told) << flat.entry.name << ": " << flat.entry.reason;
        if (flat.entry.state == EntryState::kFailed) {
            failed.push_back(flat.id);
        }
        if (flat.entry.state == EntryState::kStopped) {
            EXPECT_EQ(flat.entry.reason, kStopped);
        }
    }
    // Names are map keys, so each name in the table must be unique. The log is printed on a
    // mismatch.
    EXPECT_EQ(states, c.entries) << ::testing::PrintToString(log);

    const QueueEntry request = h.Entry(started.entry);
    EXPECT_EQ(request.state, c.requestState);
    EXPECT_EQ(request.reason, c.reason);
    EXPECT_EQ(ImagesOf(request).state, c.requestImage);

    h.OnQueue([&](TransferQueue& q) {
        // A run must produce exactly one finished event; none or two fails here, printing the log.
        ASSERT_EQ(model.Finished().size(), 1u) << ::testing::PrintToString(log);
        const RequestOutcome& end = model.Finished()[0];
        EXPECT_EQ(end.request, started.entry);
        EXPECT_EQ(end.end, c.end);
        EXPECT_EQ(end.reason, c.reason);
        EXPECT_EQ(end.failedParts, failed);
        // The line seen when the event came and the last line after Finish must both be the
        // expected one, so nothing was logged after the event.
        EXPECT_EQ(model.LastLogLineAtEnd()[0], c.lastLogLine);
        EXPECT_EQ(log.back(), c.lastLogLine) << "logged after the end was told";
        model.ExpectMirrors();

        // The whole request leaves the model as one row.
        model.TakeCalls();
        // Read before ClearAll, since the request's top-level row is gone afterwards.
        const int row = q.Row(started.entry);
        q.ClearAll();
        // Only the request's own row is announced. Its children leave with it, and the checker
        // drops them in its subtree walk, which ExpectMirrors then confirms.
        EXPECT_EQ(model.TakeCalls(),
                  (std::vector<test::ModelCall>{test::BeginRemove(kNoEntry, row, 1),
                                                test::EndRemove(kNoEntry, row, 1)}));
        model.ExpectMirrors();
    });
}

// Names each instance after its case, for example
// Cases/RequestEnds.WithOneEventAndEveryEntryInItsFinalState/Stopped.
INSTANTIATE_TEST_SUITE_P(Cases, RequestEnds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra
