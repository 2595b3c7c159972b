/*
 * Runs the command-line client as a real child process and collects its output, wait status, run
 * time and peak memory. RunCliProgram spawns it with a rebuilt environment and either two pipes or
 * one pseudo-terminal. It then loops: it checks the deadline and the resident memory read from
 * /proc, and polls the open streams for at most kPollMs. It stops once both streams are closed and
 * the program has ended. A run past its deadline or memory ceiling has its whole group killed. In
 * every case wait4 reaps the program and supplies the peak RSS that CliResult reports.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "ChildProcess.h"
#include "Pipe.h"
#include "SpawnSetup.h"
#include "UniqueFd.h"

extern char** environ;

namespace kovra::test {
namespace {

constexpr const char* kPasswordVariable = "KOVRA_FTP_PASSWORD";
constexpr int kPollMs = 100;  // how often the memory ceiling is checked

[[noreturn]] void Throw(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// A pseudo-terminal as a pipe: read is the master, write the terminal side. Both close on exec,
// so that programs started at the same time by other threads do not keep the terminal open.
Pipe MakeTerminal() {
    // O_NOCTTY keeps the pseudo-terminal from becoming this test process's controlling terminal.
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.Valid()) {
        Throw("posix_openpt failed", errno);
    }
    char name[128];
    // grantpt and unlockpt must succeed before the terminal side can be opened; ptsname_r gives
    // that side's path.
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
        ::ptsname_r(master.Get(), name, sizeof name) != 0) {
        Throw("cannot set up a pseudo-terminal", errno);
    }
    UniqueFd terminal(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.Valid()) {
        Throw(std::string("cannot open ") + name, errno);
    }
    return {std::move(master), std::move(terminal)};
}

bool SetsVariable(const char* entry, const std::string& name) {
    // The '=' check stops a name from matching a longer one: for name FOO, "FOO=1" matches and
    // "FOOBAR=1" does not.
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

// This process's environment with the password and the launch's own variables set.
std::vector<std::string> ChildEnvironment(const CliLaunch& launch) {
    std::vector<std::string> env;
    // Inherited entries for the password or for any launch variable are dropped, so the values
    // appended below replace them instead of sitting beside them.
    for (char** var = environ; *var != nullptr; ++var) {
        bool replaced = SetsVariable(*var, kPasswordVariable);
        for (const auto& [name, value] : launch.environment) {
            replaced = replaced || SetsVariable(*var, name);
        }
        if (!replaced) {
            env.emplace_back(*var);
        }
    }
    env.push_back(std::string(kPasswordVariable) + "=" + launch.password);
    for (const auto& [name, value] : launch.environment) {
        env.push_back(name + "=" + value);
    }
    return env;
}

long ResidentKiB(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0;
    long resident = 0;
    // Reading fails once the process is gone or /proc cannot be read; the resulting 0 never passes
    // a ceiling.
    if (!(statm >> pages >> resident)) {
        return 0;
    }
    // statm counts pages: with 4096-byte pages, 5000 resident pages give 5000 * 4 = 20000 KiB.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// One stream of the program, kept up to a limit.
struct Capture {
    int fd = -1;
    std::string* text = nullptr;
    bool open = true;

    void ReadSome(std::size_t limit) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        // A terminal's master reports EIO once the last program holding the terminal is gone.
        if (got <= 0) {
            open = false;
            return;
        }
        // Bytes past the limit are read and dropped, so the program never blocks on a full pipe.
        // With limit 100, 95 bytes kept and 20 read, 5 are kept.
        const std::size_t room = limit > text->size() ? limit - text->size() : 0;
        text->append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
};

bool HasExited(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves it unreaped, so its group id cannot be reused before the kill.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

}  // namespace

bool CliResult::Exited() const {
    // False for a run killed here for time or memory, and for any end by a signal.
    return !timedOut && !overMemoryCeiling && WIFEXITED(waitStatus);
}

int CliResult::ExitCode() const {
    return Exited() ? WEXITSTATUS(waitStatus) : -1;
}

std::string CliResult::Describe() const {
    std::string text = timedOut            ? "killed at the deadline"
                       : overMemoryCeiling ? "killed for passing the memory ceiling"
                                           : DescribeWaitStatus(waitStatus);
    char numbers[96];
    // Whole MiB, rounded down: a peak of 21500 KiB prints as 20 MiB.
    std::snprintf(numbers, sizeof numbers, " after %.1f s, peak RSS %ld MiB",
                  std::chrono::duration<double>(elapsed).count(), peakRssKiB / 1024);
    return text + numbers;
}

CliResult RunCliProgram(const CliLaunch& launch) {
    CliResult result;
    SpawnSetup setup;
    setup.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
    // With a terminal, stdout and stderr share its one write end and err stays an empty Pipe.
    Pipe out = launch.terminal ? MakeTerminal() : MakePipe();
    Pipe err;
    setup.Dup(out.write.Get(), STDOUT_FILENO);
    if (launch.terminal) {
        setup.Dup(out.write.Get(), STDERR_FILENO);
    } else {
        err = MakePipe();
        setup.Dup(err.write.Get(), STDERR_FILENO);
    }
    setup.OwnGroup({SIGHUP});
    std::vector<std::string> argv{launch.program};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = setup.Spawn(argv, ChildEnvironment(launch));
    // Only the program holds the writing ends now, so its end is our end of file.
    out.write.Reset();
    err.write.Reset();

    Capture streams[2] = {{out.read.Get(), &result.out}, {err.read.Get(), &result.err}};
    // Without a stderr pipe the second stream starts closed; poll then gets -1 for it and ignores
    // it.
    streams[1].open = err.read.Valid();
    const auto deadline = start + launch.deadline;
    for (;;) {
        const bool reading = streams[0].open || streams[1].open;
        // Both streams can reach end of file before the program ends. The loop then polls two
        // ignored entries, which only sleeps up to kPollMs between checks.
        if (!reading && HasExited(pid)) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        if (launch.memoryCeilingKiB != 0 &&
            ResidentKiB(pid) > static_cast<long>(launch.memoryCeilingKiB)) {
            result.overMemoryCeiling = true;
            break;
        }
        pollfd entries[2] = {{streams[0].open ? streams[0].fd : -1, POLLIN, 0},
                             {streams[1].open ? streams[1].fd : -1, POLLIN, 0}};
        // At most 100 ms, and less near the deadline, so the deadline and the memory ceiling are
        // checked at least that often even when no output comes.
        const int wait = static_cast<int>(std::min<long>(left.count(), kPollMs));
        if (::poll(entries, 2, wait) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (entries[i].revents != 0) {
                streams[i].ReadSome(launch.outputLimit);
            }
        }
    }
    // Only a killed run is signalled, and then its whole group. Otherwise the program has already
    // ended and is only reaped.
    if (result.timedOut || result.overMemoryCeiling) {
        ::kill(-pid, SIGKILL);
    }
    rusage usage{};
    while (::wait4(pid, &result.waitStatus, 0, &usage) < 0 && errno == EINTR) {
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // ru_maxrss is counted in KiB on Linux.
    result.peakRssKiB = usage.ru_maxrss;
    return result;
}

CliLaunch LaunchAgainst(const FtpServer& server, const TempDir& data,
                        std::vector<std::string> command) {
    // Options come first, then the host, then the command's own words.
    std::vector<std::string> args = {
        "-v",          "-P",         std::to_string(server.Port()), "-u",
        server.User(), "--data-dir", data.Path().string(),          server.Host()};
    args.insert(args.end(), command.begin(), command.end());
    // Every other field keeps CliLaunch's defaults.
    return {args, server.Password()};
}

}  // namespace kovra::test
