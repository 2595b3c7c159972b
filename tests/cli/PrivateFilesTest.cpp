// kovra-ftp-cli and the local files it reads: the password file and ~/.netrc are read only so
// far, a named pipe in a settings file's place does not hold it up, and a data folder that is not
// private to the user is refused with exit status 1 before anything is read from it. The program
// runs as a user runs it, with a deadline and a memory ceiling that a runaway would hit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PasswordSource.h"
#include "support/CliProcess.h"
#include "support/NamedPipe.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WriteFile;

constexpr uid_t kNobody = 65534;
// Far above what the program needs for a 4 KiB line, far below what an unbounded read reaches.
constexpr std::size_t kMemoryCeilingKiB = 256 * 1024;

test::CliResult RunProgram(std::vector<std::string> args,
                           const std::string& program = KOVRA_CLI_PATH) {
    // Keys made for a run that gets as far go to a folder of the run, not the tester's home.
    const test::TempDir keys;
    test::CliLaunch launch;
    launch.environment = {{"XDG_DATA_HOME", keys.Path().string()}};
    launch.args = std::move(args);
    launch.deadline = 60s;
    launch.memoryCeilingKiB = kMemoryCeilingKiB;
    launch.program = program;
    return test::RunCliProgram(launch);
}

PasswordResult FromFile(const fs::path& file) {
    PasswordInputs inputs;
    inputs.passwordFile = file.string();
    inputs.envValue = "not this one";
    return ResolvePassword(inputs, "h", "bob", true);
}

TEST(PasswordFile, OnlyAFirstLineOfAtMost4KiBIsTaken) {
    struct Case {
        const char* name;
        std::string content;
        std::string password;  // when taken
        bool refused;
    };
    const std::string longest(kMaxPasswordLine, 'p');
    const Case cases[] = {
        {"4096 bytes", longest + "\n", longest, false},
        {"4096 bytes, CR LF", longest + "\r\n", longest, false},
        {"4096 bytes, no line break", longest, longest, false},
        {"short line, long rest", "secret\n" + std::string(1 << 20, 'x'), "secret", false},
        {"4097 bytes", longest + "p\n", "", true},
        {"5000 bytes, no line break", std::string(5000, 'p'), "", true},
        {"200 KiB, no line break", std::string(200 * 1024, 'p'), "", true},
    };
    for (const Case& c : cases) {
        const test::TempDir dir;
        WriteFile(dir.Path() / "pw", c.content);
        const PasswordResult result = FromFile(dir.Path() / "pw");
        if (c.refused) {
            EXPECT_NE(result.error.find("is longer than 4096 bytes"), std::string::npos)
                << c.name << ": " << result.error;
            EXPECT_NE(result.error.find((dir.Path() / "pw").string()), std::string::npos);
            EXPECT_TRUE(result.password.empty()) << c.name;
        } else {
            EXPECT_EQ(result.error, "") << c.name;
            EXPECT_EQ(result.password, c.password) << c.name;
        }
    }
}

// "--password-file <(pass show x)": the password comes through a pipe, as it is written.
TEST(PasswordFile, ANamedPipeIsReadAsItComes) {
    const test::TempDir dir;
    const fs::path pipe = dir.Path() / "pw";
    test::MakeNamedPipe(pipe);
    std::thread writer([&pipe] {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
        ASSERT_GE(fd, 0);
        const std::string text = "from-pipe\nrest";
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    });
    const PasswordResult result = FromFile(pipe);
    writer.join();
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.password, "from-pipe");
}

// /dev/zero has no line break at all: the program stops after 4 KiB instead of growing.
TEST(PasswordFile, EndlessFileEndsTheProgramWithOne) {
    const test::TempDir dir;
    WriteFile(dir.Path() / "long", std::string(5000, 'p'));
    for (const std::string& file : {std::string("/dev/zero"), (dir.Path() / "long").string()}) {
        const test::CliResult r =
            RunProgram({"--password-file", file, "127.0.0.1", "-P", "1", "pwd"});
        EXPECT_EQ(r.ExitCode(), 1) << file << ": " << r.Describe() << "\n" << r.err;
        EXPECT_NE(r.err.find("password file " + file + " is longer than 4096 bytes"),
                  std::string::npos)
            << r.err;
    }
}

PasswordResult FromNetrc(const fs::path& netrc) {
    PasswordInputs inputs;
    inputs.netrcPath = netrc.string();
    return ResolvePassword(inputs, "h", "bob", true);
}

TEST(Netrc, ANamedPipeOrAnOverlongFileIsAnError) {
    const test::TempDir dir;
    const fs::path pipe = dir.Path() / "pipe";
    test::MakeNamedPipe(pipe);
    PasswordResult fromPipe;
    ASSERT_TRUE(test::ReturnsWithoutWriter(pipe, [&] { fromPipe = FromNetrc(pipe); }))
        << "waited for a writer on the named pipe";
    EXPECT_EQ(fromPipe.error, pipe.string() + ": not a regular file (a named pipe)");
    EXPECT_TRUE(fromPipe.password.empty());
    EXPECT_TRUE(test::IsNamedPipe(pipe));

    const fs::path large = dir.Path() / "large";
    WriteFile(large, "machine h login bob password secret\n" + std::string(kMaxNetrcSize, ' '));
    const PasswordResult fromLarge = FromNetrc(large);
    EXPECT_NE(fromLarge.error.find(large.string() + ": the file is larger than"), std::string::npos)
        << fromLarge.error;
    EXPECT_TRUE(fromLarge.password.empty());

    const fs::path good = dir.Path() / "good";
    WriteFile(good, "machine h login bob password secret\n" + std::string(kMaxNetrcSize - 64, ' '));
    const PasswordResult fromGood = FromNetrc(good);
    EXPECT_EQ(fromGood.error, "");
    EXPECT_EQ(fromGood.password, "secret");
}

void MakeFolder(const fs::path& path, mode_t mode, uid_t owner) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

struct UnsafeFolder {
    const char* name;
    mode_t mode;
    uid_t owner;
    const char* reason;
};
const UnsafeFolder kUnsafeFolders[] = {
    {"writable by all", 0777, ::geteuid(), "can be changed by other users (mode 0777)"},
    {"sticky, writable by all", 01777, ::geteuid(), "can be changed by other users (mode 1777)"},
    {"writable by the group", 0770, ::geteuid(), "can be changed by other users (mode 0770)"},
    {"another user's", 0755, kNobody, "belongs to another user (uid 65534)"},
};

// The commands that read the data folder: the stored sites, and the trusted certificates of a
// TLS connection. Neither gets as far as a connection.
TEST(DataFolder, AFolderThatIsNotPrivateIsRefusedWithOne) {
    for (const UnsafeFolder& unsafe : kUnsafeFolders) {
        const test::TempDir temp;
        const fs::path data = temp.Path() / "data";
        MakeFolder(data, unsafe.mode, unsafe.owner);
        const std::vector<std::vector<std::string>> commands = {
            {"--data-dir", data.string(), "sites"},
            {"--data-dir", data.string(), "--site", "any", "pwd"},
            {"--data-dir", data.string(), "--tls", "require", "127.0.0.1", "-P", "1", "ls"},
        };
        for (const auto& command : commands) {
            const test::CliResult r = RunProgram(command);
            EXPECT_EQ(r.ExitCode(), 1) << unsafe.name << ": " << r.Describe() << "\n" << r.err;
            EXPECT_NE(r.err.find("The settings folder cannot be used: " + data.string() + " " +
                                 unsafe.reason),
                      std::string::npos)
                << unsafe.name << ": " << r.err;
            EXPECT_EQ(r.err.find("refused"), std::string::npos) << "it connected: " << r.err;
        }
    }
}

// Without --data-dir the data folder is the program's own folder when it can write there: that
// folder must be private too.
TEST(DataFolder, TheProgramsOwnFolderIsCheckedToo) {
    for (const bool safe : {true, false}) {
        const test::TempDir temp;
        const fs::path bin = temp.Path() / "bin";
        MakeFolder(bin, safe ? 0755 : 0777, ::geteuid());
        const fs::path program = bin / "kovra-ftp-cli";
        std::error_code error;
        fs::create_hard_link(KOVRA_CLI_PATH, program, error);
        if (error) {
            fs::copy_file(KOVRA_CLI_PATH, program);
        }
        const test::CliResult r = RunProgram({"sites"}, program.string());
        if (safe) {
            EXPECT_EQ(r.ExitCode(), 0) << r.Describe() << "\n" << r.err;
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.ExitCode(), 1) << r.Describe() << "\n" << r.err;
            EXPECT_NE(r.err.find(bin.string() + " can be changed by other users (mode 0777)"),
                      std::string::npos)
                << r.err;
        }
    }
}

// A named pipe where sites.dat or trust.dat belongs is reported at once and left in place.
TEST(DataFolder, ANamedPipeForASettingsFileIsReportedNotWaitedOn) {
    struct Case {
        const char* file;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"sites.dat", {"sites"}},
        {"trust.dat", {"--tls", "require", "127.0.0.1", "-P", "1", "ls"}},
    };
    for (const Case& c : cases) {
        const test::TempDir data;
        const fs::path pipe = data.Path() / c.file;
        test::MakeNamedPipe(pipe);
        std::vector<std::string> args = {"--data-dir", data.Path().string()};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const test::CliResult r = RunProgram(args);
        EXPECT_FALSE(r.timedOut) << c.file << ": " << r.Describe();
        EXPECT_EQ(r.ExitCode(), 1) << c.file << ": " << r.Describe() << "\n" << r.err;
        EXPECT_NE(r.err.find(pipe.string() + ": not a regular file (a named pipe)"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(test::IsNamedPipe(pipe)) << c.file;
    }
}

}  // namespace
}  // namespace kovra::cli
