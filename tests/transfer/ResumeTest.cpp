// Transfers that go on from the bytes already moved: after a stop (REST, then RETR or STOR), from a
// local copy the user chose to resume, never from a copy longer than the server's; from byte 0 or
// with APPE where the server cannot start a file at a byte; a file whose connection breaks is
// tried again by itself; a file put together from pieces is checked against the server's digest.

#include <gtest/gtest.h>

#include <thread>

#include "TransferHarness.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"
#include "transfer/ResumePlan.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::RouteTo;
using test::TransferHarness;
using test::WriteFile;

constexpr std::size_t kSize = 6 << 20;
// Built once, this is the content that every server or local copy is compared with, byte for byte.
const std::string kData = test::RandomBytes(kSize, 25);

// Options that resume over an existing file, with 3 retries unless a caller passes another count.
TransferOptions Resuming(int retries = 3) {
    TransferOptions options;
    options.existing = ExistingFiles::kResume;
    options.retries = retries;
    return options;
}

// A substring match, so a line that merely contains text counts. Count below returns the number of
// such lines.
bool Has(const std::vector<std::string>& log, const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.find(text) != line.npos; });
}

std::size_t Count(const std::vector<std::string>& log, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [&](const auto& line) { return line.find(text) != line.npos; }));
}

// The REST commands sent, e.g. "REST 1000".
std::vector<std::string> Restarts(const std::vector<std::string>& log) {
    // rfind at position 0 keeps only lines that begin with "REST ", leaving out lines that merely
    // mention it.
    std::vector<std::string> sent;
    std::copy_if(log.begin(), log.end(), std::back_inserter(sent),
                 [](const std::string& line) { return line.rfind("REST ", 0) == 0; });
    return sent;
}

// The first entry below the request stands for its file. With nothing below yet, the state reads
// as waiting.
EntryState FileState(TransferHarness& h, const StartedRequest& started) {
    const auto below = h.Below(started.entry);
    return below.empty() ? EntryState::kWaiting : below.front().entry.state;
}

// Waits until the file has at least bytes.
bool WaitForBytes(const fs::path& file, std::uintmax_t bytes) {
    // Polls every 50 ms up to 600 times, about 30 seconds. On error, file_size returns the largest
    // uintmax_t, which would pass the size test, so the error code is checked as well.
    for (int i = 0; i < 600; ++i) {
        std::error_code ignored;
        if (fs::file_size(file, ignored) >= bytes && !ignored) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Stops a running request once its file has grown past 1 MiB; what arrived stays.
std::uintmax_t StopPartWay(TransferHarness& h, const StartedRequest& started,
                           const fs::path& growing) {
    // Waits for 1 MiB, stops the request, then waits up to 30 seconds for it to end, so the file
    // no longer grows when it is measured.
    EXPECT_TRUE(WaitForBytes(growing, 1 << 20));
    h.OnQueue([&](TransferQueue& q) { q.StopTransfer(started.entry); });
    EXPECT_TRUE(h.Finish(started, 30s));
    return fs::file_size(growing);
}

TEST(Resume, AStoppedDownloadGoesOnFromItsPartialFile) {
    // 2 MiB a second: the stop comes while the file is on its way.
    auto server = test::StartPyFtpd({"--throttle", "2097152"});
    WriteFile(server->Root() / "big.bin", kData);
    test::TempDir local;
    TransferHarness h;
    const auto row = test::SelectedRow("big.bin", false, kSize);
    auto first = h.Start(false, {row}, RouteTo(*server, local.Path()));
    // A download lands under the name with .part appended until it completes, and the stop leaves
    // what arrived there.
    const fs::path part = local.Path() / "big.bin.part";
    const std::uintmax_t kept = StopPartWay(h, first, part);
    ASSERT_LT(kept, kSize);

    auto second = h.Start(false, {row}, RouteTo(*server, local.Path()), Resuming());
    ASSERT_TRUE(h.Finish(second));
    const auto log = h.Log(second);
    // Exactly one REST, at the size the stopped run left. For example, if 1.25 MiB had arrived,
    // the command is REST 1310720.
    EXPECT_EQ(Restarts(log), std::vector<std::string>{"REST " + std::to_string(kept)})
        << ::testing::PrintToString(log);
    EXPECT_EQ(FileState(h, second), EntryState::kDone);
    EXPECT_TRUE(ReadFile(local.Path() / "big.bin") == kData) << "not byte-identical";
    EXPECT_FALSE(fs::exists(part));
    // Progress counts the whole file, not only the bytes the second run fetched.
    EXPECT_EQ(h.Entry(second.entry).progress, static_cast<std::int64_t>(kSize));
}

TEST(Resume, AStoppedUploadGoesOnFromTheServersCopy) {
    // Socket buffers hold megabytes on loopback: a large file keeps the upload running at the stop.
    const std::string data = test::RandomBytes(24 << 20, 26);
    auto slow = test::StartPyFtpd({"--throttle", "2097152"});
    test::TempDir local;
    const fs::path source = local.Path() / "big.bin";
    WriteFile(source, data);
    TransferHarness h;
    const auto row = test::SelectedRow("big.bin", false, data.size(), source.string());
    auto first = h.Start(true, {row}, RouteTo(*slow, local.Path()));
    // For an upload the growing file is the server's copy, measured the same way.
    const std::uintmax_t kept = StopPartWay(h, first, slow->Root() / "big.bin");
    ASSERT_LT(kept, data.size());

    // The rest goes to a server that does not hold it back, holding what arrived.
    auto server = test::StartPyFtpd();
    // The second server starts from the bytes the first one received, so the REST offset must
    // equal kept.
    fs::copy_file(slow->Root() / "big.bin", server->Root() / "big.bin");
    auto second = h.Start(true, {row}, RouteTo(*server, local.Path()), Resuming());
    ASSERT_TRUE(h.Finish(second));
    const auto log = h.Log(second);
    EXPECT_EQ(Restarts(log), std::vector<std::string>{"REST " + std::to_string(kept)})
        << ::testing::PrintToString(log);
    EXPECT_EQ(FileState(h, second), EntryState::kDone);
    EXPECT_TRUE(ReadFile(server->Root() / "big.bin") == data) << "not byte-identical";
}

// What stands locally before a resuming download, and what comes of it.
struct LocalCopyCase {
    const char* name;
    std::size_t partBytes;  // 0: no partial file
    bool partLonger;        // the partial file is longer than the server's
    std::size_t fileBytes;  // 0: no file at the name
    bool fileLonger;
    bool resumed;  // REST is sent
    bool kept;     // the file at the name stays as it was
};

// Each case runs against both pyftpdlib and vsftpd, which form the tuple's first element.
class LocalCopies : public ::testing::TestWithParam<std::tuple<const char*, LocalCopyCase>> {};

TEST_P(LocalCopies, AreResumedOnlyWhenShorterThanTheServersFile) {
    const auto& [serverName, c] = GetParam();
    std::string whyNot;
    auto server = test::StartNamed(serverName, &whyNot);
    // A server that cannot start skips the case, unless ServersMustRun requires it, in which case
    // the ASSERT fails with the reason.
    if (!server) {
        ASSERT_FALSE(test::ServersMustRun()) << whyNot;
        GTEST_SKIP() << whyNot;
    }
    WriteFile(server->Root() / "big.bin", kData);
    test::TempDir local;
    const fs::path file = local.Path() / "big.bin";
    const fs::path part = local.Path() / "big.bin.part";
    // Every longer copy is all of kData plus 12 bytes, whatever partBytes or fileBytes hold, so
    // those fields only need to be non-zero.
    const std::string longer = kData + "past the end";
    if (c.partBytes > 0) {
        WriteFile(part, c.partLonger ? longer : kData.substr(0, c.partBytes));
    }
    if (c.fileBytes > 0) {
        WriteFile(file, c.fileLonger ? longer : kData.substr(0, c.fileBytes));
    }
    // The content at the name before the run, compared again afterwards in the kept cases.
    const std::string before = c.fileBytes > 0 ? ReadFile(file) : std::string();
    TransferHarness h;
    auto started = h.Start(false, {test::SelectedRow("big.bin", false, kSize)},
                           RouteTo(*server, local.Path()), Resuming());
    ASSERT_TRUE(h.Finish(started));
    const auto log = h.Log(started);
    EXPECT_EQ(Restarts(log).size(), c.resumed ? 1u : 0u) << ::testing::PrintToString(log);
    if (c.kept) {
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(FileState(h, started), EntryState::kSkipped);
        EXPECT_TRUE(Has(log, "Kept " + file.string())) << ::testing::PrintToString(log);
    } else {
        EXPECT_TRUE(ReadFile(file) == kData) << "not byte-identical";
        EXPECT_EQ(FileState(h, started), EntryState::kDone);
        EXPECT_FALSE(fs::exists(part));
    }
}

// Half a file, in .part or at the name, is resumed with REST 3145728. A longer .part leads to a
// full fetch from byte 0. A longer or equal file at the name is left alone and its entry skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalCopies,
    ::testing::Combine(
        ::testing::Values("pyftpdlib", "vsftpd"),
        ::testing::Values(LocalCopyCase{"HalfInThePartialFile", kSize / 2, false, 0, false, true,
                                        false},
                          LocalCopyCase{"HalfAtTheName", 0, false, kSize / 2, false, true, false},
                          LocalCopyCase{"LongerPartialFile", 1, true, 0, false, false, false},
                          LocalCopyCase{"LongerFileKept", 0, false, 1, true, false, true},
                          LocalCopyCase{"WholeFileKept", 0, false, kSize, false, false, true})),
    [](const auto& info) {
        // Test names join server and case, for example vsftpd_LongerFileKept.
        return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST(Resume, TheQuestionOffersResumeOnlyForAShorterCopy) {
    auto server = test::StartPyFtpd();
    WriteFile(server->Root() / "short.bin", kData);
    WriteFile(server->Root() / "same.bin", kData);
    test::TempDir local;
    WriteFile(local.Path() / "short.bin", kData.substr(0, 1000));
    WriteFile(local.Path() / "same.bin", kData);
    TransferHarness h;
    // Answers go, in order, to the two overwrite questions: resume the short copy, decline the
    // equal one.
    h.SetAnswers({OverwriteAnswer::kResume, OverwriteAnswer::kNo});
    auto started = h.Start(
        false,
        {test::SelectedRow("short.bin", false, kSize), test::SelectedRow("same.bin", false, kSize)},
        RouteTo(*server, local.Path()));
    ASSERT_TRUE(h.Finish(started));
    // Only the shorter copy is offered resume. short.bin then goes on from its 1000 local bytes
    // with REST 1000.
    EXPECT_EQ(h.Resumable(), (std::vector<bool>{true, false}));
    EXPECT_EQ(Restarts(h.Log(started)), std::vector<std::string>{"REST 1000"});
    EXPECT_TRUE(ReadFile(local.Path() / "short.bin") == kData);
}

TEST(Resume, AServerWithoutRestStartsTheDownloadAgainAndTakesAnUploadWithAppe) {
    // The server is started with --refuse-rest, so neither direction may begin at a byte.
    auto server = test::StartPyFtpd({"--refuse-rest"});
    WriteFile(server->Root() / "down.bin", kData);
    WriteFile(server->Root() / "up.bin", kData.substr(0, 5000));
    test::TempDir local;
    // Half the file waits in .part, but the log must say the download restarts from byte 0, and no
    // REST may appear.
    WriteFile(local.Path() / "down.bin.part", kData.substr(0, kSize / 2));
    // The local file is whole while the server holds its first 5000 bytes, so the upload goes on
    // with APPE until the server's file equals kData.
    WriteFile(local.Path() / "up.bin", kData);
    TransferHarness h;

    auto down = h.Start(false, {test::SelectedRow("down.bin", false, kSize)},
                        RouteTo(*server, local.Path()), Resuming());
    ASSERT_TRUE(h.Finish(down));
    auto log = h.Log(down);
    EXPECT_TRUE(Has(log,
                    "/down.bin: the server cannot resume files; the download starts again "
                    "from byte 0"))
        << ::testing::PrintToString(log);
    EXPECT_TRUE(Restarts(log).empty());
    EXPECT_TRUE(ReadFile(local.Path() / "down.bin") == kData);

    auto up = h.Start(
        true, {test::SelectedRow("up.bin", false, kSize, (local.Path() / "up.bin").string())},
        RouteTo(*server, local.Path()), Resuming());
    ASSERT_TRUE(h.Finish(up));
    log = h.Log(up);
    EXPECT_TRUE(Has(log, "APPE /up.bin")) << ::testing::PrintToString(log);
    EXPECT_EQ(FileState(h, up), EntryState::kDone);
    EXPECT_TRUE(ReadFile(server->Root() / "up.bin") == kData);
}

TEST(Retry, AFileWhoseConnectionBreaksTwiceArrivesWholeAfterTwoRetries) {
    // Runs the same scenario as a download and as an upload, each with a fresh server and folder.
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        // The data connection breaks after 1000000 bytes, twice. The expectations require each
        // retry to go on from what arrived, so REST is sent at 1000000 and then 2000000, and the
        // third try completes.
        auto server = test::StartPyFtpd({"--cut-data", "1000000", "--cut-times", "2"});
        test::TempDir local;
        const fs::path source = (upload ? local.Path() : server->Root()) / "big.bin";
        const fs::path arrived = (upload ? server->Root() : local.Path()) / "big.bin";
        WriteFile(source, kData);
        TransferHarness h;
        auto started = h.Start(upload, {test::SelectedRow("big.bin", false, kSize, source)},
                               RouteTo(*server, local.Path()));
        ASSERT_TRUE(h.Finish(started));
        const auto log = h.Log(started);
        // Pauses of 1 and then 2 seconds, and no third retry.
        EXPECT_TRUE(Has(log, "Retrying (1 of 3) /big.bin in 1 second"))
            << ::testing::PrintToString(log);
        EXPECT_TRUE(Has(log, "Retrying (2 of 3) /big.bin in 2 seconds"));
        EXPECT_FALSE(Has(log, "Retrying (3 of 3)"));
        // Each retry goes on from what had arrived.
        EXPECT_EQ(Restarts(log), (std::vector<std::string>{"REST 1000000", "REST 2000000"}))
            << ::testing::PrintToString(log);
        EXPECT_EQ(FileState(h, started), EntryState::kDone);
        EXPECT_TRUE(ReadFile(arrived) == kData) << "not byte-identical";
    }
}

TEST(Retry, StopsAfterTheRetriesItWasGiven) {
    auto server = test::StartPyFtpd({"--cut-data", "1000000", "--cut-times", "2"});
    WriteFile(server->Root() / "big.bin", kData);
    test::TempDir local;
    TransferHarness h;
    // With one retry, the second cut fails the file and leaves the 2000000 bytes that arrived in
    // .part.
    TransferOptions options;
    options.retries = 1;
    auto started = h.Start(false, {test::SelectedRow("big.bin", false, kSize)},
                           RouteTo(*server, local.Path()), options);
    ASSERT_TRUE(h.Finish(started));
    const auto below = h.Below(started.entry);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].entry.state, EntryState::kFailed);
    EXPECT_EQ(below[0].entry.reason, "The server did not confirm /big.bin");
    EXPECT_EQ(Count(h.Log(started), "Retrying ("), 1u);
    EXPECT_EQ(fs::file_size(local.Path() / "big.bin.part"), 2000000u);
}

TEST(Retry, PausesGrowToHalfAMinute) {
    // Pairs of attempt and pause in seconds: the pause doubles from 1 and is capped at 30. Attempt
    // 5 gives 16; attempt 6 would give 32 but is held at 30.
    const std::pair<int, long> cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 16}, {6, 30}, {100, 30}};
    for (const auto& [attempt, seconds] : cases) {
        EXPECT_EQ(RetryPause(attempt).count(), seconds) << attempt;
    }
}

TEST(Retry, ARefusalIsNotTriedAgain) {
    auto server = test::StartPyFtpd();
    test::TempDir local;
    TransferHarness h;
    // missing.bin is not on the server. The refusal fails the file at once with no retry, so 10
    // seconds is enough.
    auto started = h.Start(false, {test::SelectedRow("missing.bin", false, 10)},
                           RouteTo(*server, local.Path()));
    ASSERT_TRUE(h.Finish(started, 10s));
    EXPECT_EQ(FileState(h, started), EntryState::kFailed);
    EXPECT_FALSE(Has(h.Log(started), "Retrying"));
}

TEST(Digest, AResumedDownloadIsCheckedAgainstTheServersDigest) {
    for (const bool wrong : {false, true}) {
        SCOPED_TRACE(wrong ? "wrong digest" : "right digest");
        // The option picks whether the server reports the right digest or a wrong one.
        auto server = test::StartPyFtpd({wrong ? "--wrong-hash" : "--hash"});
        WriteFile(server->Root() / "big.bin", kData);
        test::TempDir local;
        const fs::path part = local.Path() / "big.bin.part";
        // A third of the file is already in .part, so the file is put together from pieces and the
        // digest check applies.
        WriteFile(part, kData.substr(0, kSize / 3));
        TransferHarness h;
        auto started = h.Start(false, {test::SelectedRow("big.bin", false, kSize)},
                               RouteTo(*server, local.Path()), Resuming());
        ASSERT_TRUE(h.Finish(started));
        const auto log = h.Log(started);
        if (!wrong) {
            EXPECT_TRUE(Has(log, "The received /big.bin matches the server's SHA-256"))
                << ::testing::PrintToString(log);
            EXPECT_TRUE(ReadFile(local.Path() / "big.bin") == kData);
            // The right digest needs no further checks in this pass.
            continue;
        }
        EXPECT_EQ(FileState(h, started), EntryState::kFailed);
        EXPECT_TRUE(Has(log,
                        "The received /big.bin does not match the server's copy: SHA-256 on "
                        "the server "))
            << ::testing::PrintToString(log);
        // A mismatch fails the entry, creates no file at the name, and leaves the full-size .part
        // in place.
        EXPECT_FALSE(fs::exists(local.Path() / "big.bin"));
        EXPECT_EQ(fs::file_size(part), kSize) << "the partial file stays for a look";
    }
}

}  // namespace
}  // namespace kovra
