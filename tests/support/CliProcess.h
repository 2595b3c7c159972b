#pragma once
// kovra-ftp-cli run as the real program, the way a user or a script runs it: its own process group,
// stdin from /dev/null, the password in the environment, stdout and stderr captured. A run that
// outlasts its deadline, or grows past a memory ceiling, is killed with its whole group, so that a
// hung or runaway client never hangs the tests or the machine.

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "TestServers.h"

namespace kovra::test {

struct CliLaunch {
    std::vector<std::string> args{};  // after the program's name
    std::string password{};           // handed over in KOVRA_FTP_PASSWORD
    std::chrono::milliseconds deadline{60000};
    // stdout and stderr on one pseudo-terminal instead of two pipes; everything lands in `out`.
    bool terminal = false;
    // Killed once its resident memory passes this (0: no ceiling).
    std::size_t memoryCeilingKiB = 0;
    // What is kept of each stream; more is read and dropped so the program never blocks on it.
    std::size_t outputLimit = 16 * 1024 * 1024;
    std::string program = KOVRA_CLI_PATH;
    // Variables set for it on top of this process's environment (SSL_CERT_FILE, ...).
    std::vector<std::pair<std::string, std::string>> environment{};
};

struct CliResult {
    int waitStatus = 0;
    bool timedOut = false;           // killed at the deadline
    bool overMemoryCeiling = false;  // killed for its memory
    std::chrono::milliseconds elapsed{0};
    std::string out;
    std::string err;
    long peakRssKiB = 0;  // from wait4's rusage

    bool Exited() const;
    int ExitCode() const;  // -1 when it did not exit by itself
    // "exit status 1 after 0.8 s, peak RSS 21 MiB", with the reason when it was killed.
    std::string Describe() const;
};

// Throws std::runtime_error when the program cannot be started.
CliResult RunCliProgram(const CliLaunch& launch);

// The command against the server as its user, with the connection log (-v) and the data folder.
CliLaunch LaunchAgainst(const FtpServer& server, const TempDir& data,
                        std::vector<std::string> command);

}  // namespace kovra::test
