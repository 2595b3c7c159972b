/*
 * Starts test programs and tools as child processes and manages them until they are reaped. The
 * constructor connects stdin, stdout and stderr to pipes, /dev/null or a log file, then spawns the
 * program in a process group of its own. HasExited checks for an ended program without reaping it,
 * Wait reaps one that ends by itself, and Stop signals the whole group before reaping. RunTool and
 * WaitUntilListening build on these: write input or probe, read output under a deadline, then poll
 * HasExited until the program ends or the time runs out.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Pipe.h"
#include "SpawnSetup.h"

namespace kovra::test {
namespace {

constexpr auto kGraceAfterTerm = std::chrono::seconds(2);

}  // namespace

void WriteWithoutSigpipe(int fd, const std::string& data) {
    sigset_t pipeOnly;
    ::sigemptyset(&pipeOnly);
    ::sigaddset(&pipeOnly, SIGPIPE);
    // Taken before blocking: a SIGPIPE that is already pending is not ours and must not be
    // swallowed below.
    sigset_t pendingBefore;
    ::sigemptyset(&pendingBefore);
    ::sigpending(&pendingBefore);
    // Blocked for this thread only, so a write to a closed pipe leaves SIGPIPE pending instead of
    // ending the run.
    sigset_t previousMask;
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previousMask);
    bool brokenPipe = false;
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t sent = ::write(fd, data.data() + written, data.size() - written);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            brokenPipe = sent < 0 && errno == EPIPE;
            break;  // the reader stopped; its exit status tells why
        }
        written += static_cast<std::size_t>(sent);
    }
    // EPIPE left a SIGPIPE pending for this thread; the zero timeout removes it without waiting,
    // so restoring the mask does not deliver it.
    if (brokenPipe && ::sigismember(&pendingBefore, SIGPIPE) == 0) {
        const timespec noWait{0, 0};
        ::sigtimedwait(&pipeOnly, nullptr, &noWait);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

ChildProcess::ChildProcess(const ChildSpec& launch) {
    SpawnSetup setup;
    Pipe in;
    Pipe out;
    if (!launch.stderrFile.empty()) {
        setup.Open(STDERR_FILENO, launch.stderrFile.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    }
    if (launch.pipeStdin) {
        in = MakePipe();
        setup.Dup(in.read.Get(), STDIN_FILENO);
    } else if (launch.stdinIsStderrFile && !launch.stderrFile.empty()) {
        // O_APPEND without O_TRUNC: writes through fd 0 go after what stderr has written, and the
        // log that was just truncated is not wiped a second time.
        setup.Open(STDIN_FILENO, launch.stderrFile.c_str(), O_RDWR | O_APPEND);
    } else {
        setup.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    if (launch.pipeStdout) {
        out = MakePipe();
        setup.Dup(out.write.Get(), STDOUT_FILENO);
    } else {
        setup.Open(STDOUT_FILENO, "/dev/null", O_WRONLY);
    }
    if (launch.stderrFile.empty()) {
        // After stdout is in place, so that both end up in the same pipe.
        setup.Dup(STDOUT_FILENO, STDERR_FILENO);
    }
    // So that stopping also reaches the server's worker processes, and an ignored SIGPIPE or a
    // blocked SIGTERM in the tests does not leak into it.
    setup.OwnGroup();
    pid_ = setup.Spawn(launch.argv);
    stdin_ = std::move(in.write);
    stdout_ = std::move(out.read);
}

ChildProcess::~ChildProcess() {
    Stop();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)) {}

// The program this object already holds is stopped and reaped before the other one is taken over,
// so it is not left running with no owner.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        pid_ = std::exchange(other.pid_, -1);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
    }
    return *this;
}

bool ChildProcess::HasExited() const {
    if (pid_ <= 0) {
        return true;
    }
    // info starts zeroed. With WNOHANG and nothing ended, waitid leaves si_pid at 0, so the
    // comparison reports the program as still running.
    siginfo_t info{};
    // WNOWAIT leaves the program a zombie, so its pid (and group id) cannot be reused yet.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // An error such as no such child counts as ended, so loops that wait on HasExited cannot
        // spin for ever.
        return true;
    }
    return info.si_pid == pid_;
}

int ChildProcess::Wait() {
    int status = 0;
    // No program (never started, already reaped or moved away) gives status 0.
    if (pid_ <= 0) {
        return status;
    }
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    stdin_.Reset();
    stdout_.Reset();
    return status;
}

void ChildProcess::Stop() noexcept {
    // The pipes close first, so a program blocked reading stdin sees end of file and one writing
    // stdout fails, instead of hanging through the grace period.
    stdin_.Reset();
    stdout_.Reset();
    if (pid_ <= 0) {
        return;
    }
    ::kill(-pid_, SIGTERM);
    // Polled every 20 ms for up to 2 s; a program that ends at once costs at most one short sleep.
    const auto deadline = std::chrono::steady_clock::now() + kGraceAfterTerm;
    while (!HasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The leader is still unreaped here, so the group id still names our group: sweep up any
    // worker process that ignored SIGTERM (and the leader, if it did).
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// The time left is measured again on every round, so the deadline bounds the whole read and not
// each poll. A poll timeout, an error or end of file returns what has arrived so far.
std::string ReadAll(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return text;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return text;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

int RunTool(const std::vector<std::string>& argv, const std::string& input, std::string* output) {
    // Pipes for stdin and stdout and no stderr file, so stderr joins stdout and *output gets both.
    ChildProcess tool(ChildSpec{argv, true, true, {}});
    WriteWithoutSigpipe(tool.Stdin().Get(), input);
    // Closing stdin gives the tool end of file; a tool that reads all of its input would otherwise
    // never finish.
    tool.Stdin().Reset();
    // Tools used here finish in well under a second; the bound only keeps a stuck one from
    // hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text = ReadAll(tool.Stdout().Get(), deadline);
    if (output != nullptr) {
        *output = std::move(text);
    }
    // The same deadline covers reading and waiting, so the whole run takes at most about 30 s.
    while (!tool.HasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!tool.HasExited()) {
        tool.Stop();
        throw std::runtime_error(argv[0] + " did not finish");
    }
    return tool.Wait();
}

void WaitUntilListening(ChildProcess& process, const std::function<bool()>& accepts,
                        const std::string& what, const std::filesystem::path& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts()) {
        if (process.HasExited() || std::chrono::steady_clock::now() >= deadline) {
            // -1 marks the timeout. When the program has ended, Wait reaps it and its real status
            // goes into the message; Stop then has nothing left to do, and otherwise it ends the
            // group.
            const int status = process.HasExited() ? process.Wait() : -1;
            process.Stop();
            std::ifstream in(log, std::ios::binary);
            const std::string output{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
            throw std::runtime_error(
                what +
                (status == -1 ? " did not listen within 10 s"
                              : " ended at start (" + DescribeWaitStatus(status) + ")") +
                "; its output:\n" + output);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string DescribeWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    // Any other status, such as a stopped program's, is given as the raw number.
    return "wait status " + std::to_string(status);
}

}  // namespace kovra::test
