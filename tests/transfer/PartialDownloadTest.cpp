// A download that breaks off never destroys the file it was to replace: it is received under
// NAME.part and takes the name only when whole. Remote names are received under their exact bytes
// (a backslash is an ordinary character here); names no local file can have fail visibly.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <thread>

#include "TransferHarness.h"
#include "support/HostileServer.h"
#include "support/TestCertificate.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HostileBehaviour;
using test::HostileServer;
using test::HostileTree;
using test::ReadFile;
using test::TransferHarness;
using test::WriteFile;

// Each is 1024 bytes made with its own seed, so the checks below can tell what the server sent
// (kNew) from what was on disk before (kOld) just by comparing content.
const std::string kNew = test::RandomBytes(1024, 11);
const std::string kOld = test::RandomBytes(1024, 12);

TransferRoute RequestTo(std::uint16_t port, const fs::path& local, const std::string& mode) {
    TransferRoute r;
    r.connection.user = "tester";
    r.connection.password = Password("secret");
    r.connection.host = "127.0.0.1";
    r.connection.port = static_cast<std::uint16_t>(port);
    r.localFolder = local.string();
    r.remoteFolder = "/up";
    r.connection.mode = DataModeFromText(mode);
    r.connection.transfer = TransferModeFromText("I");
    return r;
}

// Compares whole lines, not substrings, so a log line must match the expected text exactly, local
// paths included.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// One way a download breaks off: the hostile server sends bytesBeforeFailure bytes of kNew and
// then the reply instead of a completion; name also becomes the instantiated test's name.
struct BrokenDownload {
    const char* name;
    std::size_t bytesBeforeFailure;
    const char* reply;   // instead of 226
    bool localExists;    // a file of the name is there already (and the user says Yes)
    const char* reason;  // the file's failure
};

class BrokenDownloads : public ::testing::TestWithParam<BrokenDownload> {};

// Each case runs once per data mode, each time with a fresh tree, server, folder and harness, so
// nothing left by the passive run can make the active run pass.
TEST_P(BrokenDownloads, LeaveTheOldFileAndKeepWhatArrivedInThePartialFile) {
    const BrokenDownload& c = GetParam();
    for (const char* mode : {"PASSIVE", "ACTIVE"}) {
        SCOPED_TRACE(mode);
        HostileTree tree;
        tree.SetHome("/up");
        tree.AddFile("/up/data.bin", kNew);
        HostileBehaviour behaviour;
        behaviour.retrFailureReply = c.reply;
        behaviour.retrBytesBeforeFailure = c.bytesBeforeFailure;
        HostileServer server(tree, behaviour);
        test::TempDir local;
        const fs::path file = local.Path() / "data.bin";
        // Only with an existing file is the overwrite question asked; the kYes answer makes the
        // download go ahead, so the old file surviving is due to the partial file, not to a
        // refusal.
        if (c.localExists) {
            WriteFile(file, kOld);
        }
        TransferHarness h;
        h.SetAnswers({OverwriteAnswer::kYes});
        // One attempt: what a broken file leaves behind (retries have tests of their own).
        TransferOptions once;
        // With no retries the first break is final, so the partial file holds exactly what that
        // one attempt received.
        once.retries = 0;
        auto started = h.Start(false, {test::SelectedRow("data.bin", false, 1024)},
                               RequestTo(server.Port(), local.Path(), mode), once);
        ASSERT_TRUE(h.Finish(started, 60s));

        if (c.localExists) {
            EXPECT_EQ(ReadFile(file), kOld) << "the file the download was to replace changed";
        } else {
            EXPECT_FALSE(fs::exists(file)) << "a broken download took the name";
        }
        const fs::path part = local.Path() / "data.bin.part";
        ASSERT_TRUE(fs::is_regular_file(part));
        EXPECT_EQ(ReadFile(part), kNew.substr(0, c.bytesBeforeFailure));
        const auto below = h.Below(started.entry);
        // The request selected one file, so exactly one entry lies below it.
        ASSERT_EQ(below.size(), 1u);
        EXPECT_EQ(below[0].entry.state, EntryState::kFailed);
        EXPECT_EQ(below[0].entry.reason, c.reason);
        const auto log = h.Log(started);
        // The log must name both full local paths, so the user can find the partial file.
        EXPECT_TRUE(Contains(
            log, "The incomplete download of " + file.string() + " stays in " + part.string()))
            << ::testing::PrintToString(log);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDownloads,
    ::testing::Values(BrokenDownload{"CutWith426", 100, "426 Connection closed; transfer aborted.",
                                     true, "The server did not confirm /up/data.bin"},
                      BrokenDownload{"NothingThen550", 0, "550 Failed to open file.", true,
                                     "The server did not confirm /up/data.bin"},
                      BrokenDownload{"CutWith426NoOldFile", 100,
                                     "426 Connection closed; transfer aborted.", false,
                                     "The server did not confirm /up/data.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole download must take the name by replacing the file rather than rewriting it: the inode
// changes, yet the old permission bits 0640 set here are still there afterwards.
TEST(WholeDownload, ReplacesTheFileInOneStepAndLeavesNoPartialFile) {
    HostileTree tree;
    tree.SetHome("/up");
    tree.AddFile("/up/data.bin", kNew);
    HostileServer server(tree, {});
    test::TempDir local;
    const fs::path file = local.Path() / "data.bin";
    WriteFile(file, kOld);
    fs::permissions(file, fs::perms(0640));
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    TransferHarness h;
    h.SetAnswers({OverwriteAnswer::kYes});
    auto started = h.Start(false, {test::SelectedRow("data.bin", false, 1024)},
                           RequestTo(server.Port(), local.Path(), "PASSIVE"));
    ASSERT_TRUE(h.Finish(started, 60s));
    EXPECT_EQ(h.Below(started.entry)[0].entry.state, EntryState::kDone);
    EXPECT_EQ(ReadFile(file), kNew);
    EXPECT_FALSE(fs::exists(local.Path() / "data.bin.part"));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A different inode means a new file was put in place under the name; writing into the old
    // file would keep its inode.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was written in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// The server goes away in the middle of a protected download: the old file stays.
TEST(BrokenTlsDownload, LeavesTheOldFile) {
    // The client trusts the self-signed certificate through its SHA-256 fingerprint, and explicit
    // encryption is required, so the data goes over TLS.
    test::TempDir keys;
    const test::TestCertificate certificate = test::MakeSelfSignedCertificate(keys.Path());
    // Throttled to 262144 bytes a second, the 8 MiB file needs about 32 seconds, so the server is
    // ended long before the download could finish.
    auto server = test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                     certificate.key.string(), "--throttle", "262144"});
    const std::string big = test::RandomBytes(8 << 20, 13);
    WriteFile(server->Root() / "big.bin", big);
    test::TempDir local;
    const fs::path file = local.Path() / "big.bin";
    WriteFile(file, kOld);
    TransferRoute r = RequestTo(server->Port(), local.Path(), "PASSIVE");
    r.connection.user = server->User();
    r.connection.password = Password(server->Password());
    r.remoteFolder = "/";
    r.connection.encryption = Encryption::kExplicitRequired;
    r.connection.trustedFingerprint = certificate.sha256;
    TransferHarness h;
    h.SetAnswers({OverwriteAnswer::kYes});
    auto started = h.Start(
        false, {test::SelectedRow("big.bin", false, static_cast<std::int64_t>(big.size()))}, r);
    // Waiting for progress makes sure some bytes have arrived before the server ends, so the
    // partial file has content to check.
    ASSERT_TRUE(h.WaitForProgress(started.entry));
    server.reset();  // the server process ends with the transfer half done
    ASSERT_TRUE(h.Finish(started, 60s));
    EXPECT_EQ(h.Below(started.entry)[0].entry.state, EntryState::kFailed);
    EXPECT_EQ(ReadFile(file), kOld);
    const fs::path part = local.Path() / "big.bin.part";
    ASSERT_TRUE(fs::is_regular_file(part));
    // Shorter than the whole and equal to its start: the partial file holds only what arrived,
    // with nothing added or shuffled.
    EXPECT_LT(fs::file_size(part), big.size());
    EXPECT_EQ(ReadFile(part), big.substr(0, fs::file_size(part)));
}

// A folder whose names hold backslashes and one name too long for any local file: the first
// arrive under their exact names, the last fails where the user sees it.
TEST(RemoteNames, BackslashesAreOrdinaryAndUnfitNamesFailVisibly) {
    // One character more than NAME_MAX, so no single local path component can carry this name.
    const std::string tooLong(NAME_MAX + 1, 'n');
    HostileTree tree;
    tree.SetHome("/up");
    tree.AddFile("/up/dir/report\\2020.txt", "report\n");
    // A name made of a backslash alone must still be a file, not be taken as a separator.
    tree.AddFile("/up/dir/\\", "lone backslash\n");
    tree.AddFile("/up/dir/" + tooLong, "long\n");
    tree.AddFolder("/up/dir/sub\\dir");
    tree.AddFile("/up/dir/sub\\dir/inner.txt", "inner\n");
    tree.AddFile("/up/top\\name.txt", "top\n");
    HostileServer server(tree, {});
    test::TempDir local;
    TransferHarness h;
    auto started =
        h.Start(false,
                {test::SelectedRow("dir", true, 0), test::SelectedRow("top\\name.txt", false, 4),
                 test::SelectedRow(tooLong, false, 5)},
                RequestTo(server.Port(), local.Path(), "PASSIVE"));
    ASSERT_TRUE(h.Finish(started, 60s));
    EXPECT_EQ(ReadFile(local.Path() / "dir" / "report\\2020.txt"), "report\n");
    EXPECT_EQ(ReadFile(local.Path() / "dir" / "\\"), "lone backslash\n");
    EXPECT_EQ(ReadFile(local.Path() / "dir" / "sub\\dir" / "inner.txt"), "inner\n");
    EXPECT_EQ(ReadFile(local.Path() / "top\\name.txt"), "top\n");
    // No folder named report may appear, as that would mean the backslash in report\2020.txt split
    // the name.
    EXPECT_FALSE(fs::exists(local.Path() / "report")) << "a backslash made a folder";

    // Every entry that did not fail must be done, so only the two unfit names may fail.
    std::vector<std::string> failed;
    for (const auto& flat : h.Below(started.entry)) {
        if (flat.entry.state == EntryState::kFailed) {
            failed.push_back(flat.entry.reason);
        } else {
            EXPECT_EQ(flat.entry.state, EntryState::kDone) << flat.entry.name;
        }
    }
    const std::string reason = ": its name cannot be a local file name";
    EXPECT_EQ(failed, (std::vector<std::string>{"Cannot receive /up/dir/" + tooLong + reason,
                                                "Cannot receive /up/" + tooLong + reason}));
    // One failed entry is enough to make the whole request end as failed.
    EXPECT_EQ(h.Entry(started.entry).state, EntryState::kFailed);
}

// Local names with backslashes go up under their exact names, as files of the server's folder.
TEST(LocalNames, BackslashesAreSentAsTheyAre) {
    // Uploads go to a StartPyFtpd server, so the route takes its user, password and root folder in
    // place of RequestTo's fixed ones.
    auto server = test::StartPyFtpd();
    test::TempDir local;
    WriteFile(local.Path() / "a\\b.txt", "ab\n");
    WriteFile(local.Path() / "tree" / "c\\d" / "e\\f.txt", "ef\n");
    TransferRoute r = RequestTo(server->Port(), local.Path(), "PASSIVE");
    r.connection.user = server->User();
    r.connection.password = Password(server->Password());
    r.remoteFolder = "/";
    TransferHarness h;
    auto started =
        h.Start(true,
                {test::SelectedRow("a\\b.txt", false, 3, (local.Path() / "a\\b.txt").string()),
                 test::SelectedRow("tree", true, 0, (local.Path() / "tree").string())},
                r);
    ASSERT_TRUE(h.Finish(started, 60s));
    EXPECT_EQ(ReadFile(server->Root() / "a\\b.txt"), "ab\n");
    EXPECT_EQ(ReadFile(server->Root() / "tree" / "c\\d" / "e\\f.txt"), "ef\n");
    // A folder a on the server would mean the backslash in a\b.txt was sent as a separator.
    EXPECT_FALSE(fs::exists(server->Root() / "a"));
    EXPECT_EQ(h.Entry(started.entry).state, EntryState::kDone);
}

}  // namespace
}  // namespace kovra
