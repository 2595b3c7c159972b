// kovra-ftp-cli killed part-way (SIGKILL) loses nothing that arrived: `--on-exists resume` goes on
// from the partial download or the server's partial upload with REST; `--retries` is checked.

#include <gtest/gtest.h>

#include "support/CliProcess.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 24 << 20 is 25,165,824 bytes of seeded random data. At the 4 MiB a second throttle that takes
// about six seconds to send, so a kill at two seconds lands mid-file. The retries test uses only
// its first 300000 bytes.
const std::string kData = test::RandomBytes(24 << 20, 31);

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ResumeCli, AKilledTransferGoesOnFromWhatArrived) {
    // Each direction gets a fresh throttled server and fresh folders, so the put pass never sees a
    // partial file left by the get pass.
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "put" : "get");
        // 4 MiB a second: the kill comes while the file is on its way.
        auto slow = test::StartPyFtpd({"--throttle", "4194304"});
        test::TempDir local;
        test::TempDir data;
        // The file starts where the transfer starts: in the local folder for put, in the server's
        // root for get.
        const fs::path source = (upload ? local.Path() : slow->Root()) / "big.bin";
        test::WriteFile(source, kData);
        const std::vector<std::string> command =
            upload ? std::vector<std::string>{"put", source.string()}
                   : std::vector<std::string>{"get", "big.bin", "-o", local.Path().string()};
        test::CliLaunch first = test::LaunchAgainst(*slow, data, command);
        first.deadline = 2s;  // then SIGKILL
        const test::CliResult killed = test::RunCliProgram(first);
        ASSERT_TRUE(killed.timedOut) << killed.Describe() << "\n" << killed.err;
        // A killed download keeps its bytes in big.bin.part beside the target. A killed upload
        // leaves them in the server's own big.bin.
        const fs::path partial = upload ? slow->Root() / "big.bin" : local.Path() / "big.bin.part";
        ASSERT_TRUE(fs::exists(partial));
        const std::uintmax_t kept = fs::file_size(partial);
        ASSERT_GT(kept, 0u);
        // The kept size must lie strictly between zero and the whole file, so the resume has bytes
        // to skip and bytes still to fetch.
        ASSERT_LT(kept, kData.size());

        // The copy keeps the same server, data folder and command; only the resume option and a
        // longer deadline are added.
        test::CliLaunch again = first;
        again.args.push_back("--on-exists");
        again.args.push_back("resume");
        again.deadline = 60s;
        const test::CliResult resumed = test::RunCliProgram(again);
        EXPECT_EQ(resumed.ExitCode(), 0) << resumed.Describe() << "\n" << resumed.err;
        // The log on stderr must carry a REST whose offset is exactly the size kept. For example,
        // kept = 8388608 must give "\nREST 8388608\n". The newlines on both sides stop a longer
        // number from matching.
        EXPECT_TRUE(Contains(resumed.err, "\nREST " + std::to_string(kept) + "\n")) << resumed.err;
        const fs::path arrived = upload ? slow->Root() / "big.bin" : local.Path() / "big.bin";
        // Byte-for-byte equality shows the rest was joined at the right offset, with nothing sent
        // twice or skipped.
        EXPECT_TRUE(test::ReadFile(arrived) == kData) << "not byte-identical";
    }
}

TEST(ResumeCli, RetriesTakeANumberFromZeroToAHundred) {
    // The file of 300000 bytes is longer than the 100000 given to --cut-data, so a download of it
    // runs into the server's cut.
    auto server = test::StartPyFtpd({"--cut-data", "100000", "--cut-times", "1"});
    test::WriteFile(server->Root() / "file.bin", kData.substr(0, 300000));
    test::TempDir local;
    test::TempDir data;
    // A negative number, one past the limit, a word and an empty value are each refused as usage
    // errors with status 2.
    for (const char* bad : {"-1", "101", "x", ""}) {
        test::CliLaunch launch =
            test::LaunchAgainst(*server, data, {"get", "file.bin", "-o", local.Path().string()});
        // The option goes in front of the arguments LaunchAgainst built, among the global options
        // before the host.
        launch.args.insert(launch.args.begin(), {"--retries", bad});
        const test::CliResult r = test::RunCliProgram(launch);
        EXPECT_EQ(r.ExitCode(), 2) << bad;
        EXPECT_TRUE(Contains(r.err, "--retries takes a number from 0 to 100")) << r.err;
    }
    // With no retries a cut fails the file at once.
    test::CliLaunch none =
        test::LaunchAgainst(*server, data, {"get", "file.bin", "-o", local.Path().string()});
    none.args.insert(none.args.begin(), {"--retries", "0"});
    const test::CliResult failed = test::RunCliProgram(none);
    // Status 1, a failed transfer rather than the 2 of a refused option, shows that 0 was accepted
    // as a value.
    EXPECT_EQ(failed.ExitCode(), 1) << failed.err;
    EXPECT_FALSE(Contains(failed.err, "Retrying")) << failed.err;
    // The cut download must not be left under the target's own name.
    EXPECT_FALSE(fs::exists(local.Path() / "file.bin"));
}

}  // namespace
}  // namespace kovra
