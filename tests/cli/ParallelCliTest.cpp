// kovra-ftp-cli moves a tree over several connections (--parallel, else the desktop client's saved
// number, else 2) and holds to --limit-rate; both options refuse what they cannot take.

#include <gtest/gtest.h>

#include <fstream>

#include "support/CliProcess.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads the first number the server wrote to the peak file; if the file is missing or holds no
// number, the result stays 0, so the count check below fails instead of throwing.
int PeakOf(const fs::path& file) {
    std::ifstream in(file);
    int peak = 0;
    in >> peak;
    return peak;
}

TEST(ParallelCli, OptionsRefuseWhatTheyCannotTake) {
    auto server = test::StartPyFtpd();
    test::TempDir data;
    struct Case {
        const char* option;
        const char* value;
        const char* message;
    };
    // One case each below the range (0), above it (11), not a number, an unknown suffix and an
    // empty value; every one must end with exit status 2 and its message.
    const Case cases[] = {
        {"--parallel", "0", "--parallel takes a number from 1 to 10"},
        {"--parallel", "11", "--parallel takes a number from 1 to 10"},
        {"--parallel", "two", "--parallel takes a number from 1 to 10"},
        {"--limit-rate", "2X", "--limit-rate takes bytes a second, such as 500K or 2M"},
        {"--limit-rate", "", "--limit-rate takes bytes a second, such as 500K or 2M"},
    };
    for (const Case& c : cases) {
        test::CliLaunch launch = test::LaunchAgainst(*server, data, {"get", "x"});
        // The bad option goes ahead of the arguments LaunchAgainst built, so "get x" names a file
        // that need not exist: the run ends on the option alone.
        launch.args.insert(launch.args.begin(), {c.option, c.value});
        const test::CliResult r = test::RunCliProgram(launch);
        EXPECT_EQ(r.ExitCode(), 2) << c.option << " " << c.value;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
}

// The connections the server saw at once: --parallel's number, else the saved one, else 2.
TEST(ParallelCli, ATreeGoesOverTheChosenNumberOfConnections) {
    struct Case {
        const char* parallel;  // none: not given
        const char* saved;     // gc.dat's SimultaneousTransfers; none: no gc.dat
        int connections;
    };
    // An explicit 4 with no gc.dat, a saved 3 with no --parallel, and neither, which must fall
    // back to 2.
    const Case cases[] = {{"4", nullptr, 4}, {nullptr, "3", 3}, {nullptr, nullptr, 2}};
    for (const Case& c : cases) {
        test::TempDir scratch;
        const fs::path peak = scratch.Path() / "peak";
        // Each case starts its own server with its own peak file, so a count from one case cannot
        // carry into the next.
        auto server = test::StartPyFtpd({"--peak-file", peak.string(), "--hold-data", "40"});
        std::vector<std::string> files;
        fs::create_directories(server->Root() / "tree/inner");
        // Even i lands in tree/ and odd i in tree/inner/ (i = 3 gives tree/inner/3.bin); sizes
        // 2000+i and seeds 40+i make every file differ, so a file saved under the wrong name fails
        // the comparison.
        for (int i = 0; i < 40; ++i) {
            files.push_back((i % 2 == 0 ? "tree/" : "tree/inner/") + std::to_string(i) + ".bin");
            test::WriteFile(server->Root() / files.back(),
                            test::RandomBytes(2000 + static_cast<std::size_t>(i), 40 + i));
        }
        test::TempDir data;
        if (c.saved != nullptr) {
            // The saved number sits under Global/Options/SimultaneousTransfers; the file is
            // written only when the case has one.
            test::WriteFile(data.Path() / "gc.dat",
                            std::string("<?xml version=\"1.0\"?><Global><Options>"
                                        "<SimultaneousTransfers>") +
                                c.saved + "</SimultaneousTransfers></Options></Global>");
        }
        test::TempDir local;
        test::CliLaunch launch =
            test::LaunchAgainst(*server, data, {"get", "tree", "-o", local.Path().string()});
        if (c.parallel != nullptr) {
            launch.args.insert(launch.args.begin(), {"--parallel", c.parallel});
        }
        const test::CliResult r = test::RunCliProgram(launch);
        ASSERT_EQ(r.ExitCode(), 0) << r.err;
        for (const std::string& file : files) {
            EXPECT_TRUE(test::ReadFile(local.Path() / file) ==
                        test::ReadFile(server->Root() / file))
                << file;
        }
        // The failure message prints the given and saved values side by side, so the failing case
        // can be told apart.
        EXPECT_EQ(PeakOf(peak), c.connections)
            << (c.parallel ? c.parallel : "") << (c.saved ? c.saved : "");
    }
}

// A cap can only slow a transfer down: 2 MiB at 1 MiB a second take two seconds at least.
TEST(ParallelCli, LimitRateHoldsTheTransferBack) {
    auto server = test::StartPyFtpd();
    // 2 << 20 is 2 MiB, seed 9.
    const std::string data2 = test::RandomBytes(2 << 20, 9);
    test::WriteFile(server->Root() / "file.bin", data2);
    test::TempDir data;
    test::TempDir local;
    test::CliLaunch launch =
        test::LaunchAgainst(*server, data, {"get", "file.bin", "-o", local.Path().string()});
    launch.args.insert(launch.args.begin(), {"--limit-rate", "1M"});
    const test::CliResult r = test::RunCliProgram(launch);
    ASSERT_EQ(r.ExitCode(), 0) << r.err;
    // At 1 MiB a second, 2 MiB take 2 s; the bound sits 100 ms under that, so a run that finishes
    // just at the cap still passes.
    EXPECT_GE(r.elapsed, 1900ms);
    EXPECT_TRUE(test::ReadFile(local.Path() / "file.bin") == data2);
}

}  // namespace
}  // namespace kovra
