/*
 * Runs benchmark children through a helper process that Start forks early, and talks to it over
 * two pipes. Run writes three string lists on the request pipe (output file, error file and
 * time-out; the environment; the arguments) and then blocks until one fixed-size LauncherReply
 * comes back on the reply pipe. In the helper, LauncherMain reads the lists and Launch forks,
 * execs and times the child and collects its resource use with wait4; LauncherMain then writes the
 * reply back. Each Run sends one whole request and reads its reply before the next request can
 * begin. The helper exits once the request pipe is closed.
 */
#include "ChildLauncher.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace kovra::bench {

namespace {

using Clock = std::chrono::steady_clock;

// What the launcher sends back for one child.
struct LauncherReply {
    // The raw wait status filled in by wait4; Run decodes it with WIFEXITED and WEXITSTATUS.
    int status = 0;
    int error = 0;  // errno of a failed open, fork or wait4, else 0
    double seconds = 0;
    double cpuSeconds = 0;
    // The child's ru_maxrss as wait4 reports it, which Linux gives in KiB.
    long maxRssKiB = 0;
};

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "child launcher: %s\n", text.c_str());
    std::exit(1);
}

// Seconds and microseconds are summed separately: 1 s 600000 us of user time and 0 s 500000 us of
// system time give 1 + 1100000 / 1e6 = 2.1.
double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    // Loops because a pipe may take fewer bytes than asked. EINTR is retried; any other error or a
    // zero-byte write fails the whole call.
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    // A zero-byte read means the other end closed its pipe, so the call fails; this is how both
    // LauncherMain and Run notice that the other side is gone.
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A list of strings on the pipe: their count, then each as a length and bytes.
bool WriteStrings(int fd, const std::vector<std::string>& strings) {
    // Counts and lengths go as host-order 32-bit numbers, which match because both ends run this
    // same program on one machine.
    const auto count = static_cast<std::uint32_t>(strings.size());
    if (!WriteAll(fd, &count, sizeof count)) {
        return false;
    }
    for (const std::string& text : strings) {
        const auto size = static_cast<std::uint32_t>(text.size());
        if (!WriteAll(fd, &size, sizeof size) || !WriteAll(fd, text.data(), text.size())) {
            return false;
        }
    }
    return true;
}

bool ReadStrings(int fd, std::vector<std::string>* strings) {
    std::uint32_t count = 0;
    if (!ReadAll(fd, &count, sizeof count)) {
        return false;
    }
    // The list is sized from the count before any string arrives, and each element is then filled
    // in place; a short read leaves it partly filled and returns false.
    strings->assign(count, {});
    for (std::string& text : *strings) {
        std::uint32_t size = 0;
        if (!ReadAll(fd, &size, sizeof size)) {
            return false;
        }
        text.resize(size);
        if (!ReadAll(fd, text.data(), size)) {
            return false;
        }
    }
    return true;
}

// The pointers lead into the strings' own buffers, so the strings must outlive the result and stay
// unchanged; the trailing null ends the array as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// One child: everything it needs is made before fork; after it, only async-signal-safe calls.
LauncherReply Launch(const std::vector<std::string>& files, std::vector<std::string>& environment,
                     std::vector<std::string>& argv) {
    LauncherReply reply;
    // files must hold the output path, the error path and the time-out, and argv must name a
    // program; otherwise the reply carries EINVAL and nothing is forked.
    if (files.size() != 3 || argv.empty()) {
        reply.error = EINVAL;
        return reply;
    }
    // Text that is not a number reads as 0, and alarm(0) sets no alarm, so such a child runs with
    // no time limit.
    const auto timeout = static_cast<unsigned>(std::strtoul(files[2].c_str(), nullptr, 10));
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(environment);
    // The descriptors are opened before fork, so the child only has to dup2 them. O_CLOEXEC keeps
    // the originals out of the exec'd program, while the dup2 copies on 0, 1 and 2 stay open.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(files[0].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(files[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // When any open fails no child is started, and the loop below still closes whichever
    // descriptors did open.
    if (in < 0 || out < 0 || err < 0) {
        reply.error = errno;
    } else {
        // The clock starts before fork, so seconds covers forking the small helper and the exec as
        // well as the child's own run.
        const Clock::time_point start = Clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::alarm(timeout);  // kept across exec: a hung child ends by itself
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        if (pid < 0) {
            reply.error = errno;
        } else {
            rusage usage{};
            // wait4 is retried on EINTR. Its rusage covers only this child, which gives the
            // child's own CPU time and peak memory.
            while (::wait4(pid, &reply.status, 0, &usage) < 0) {
                if (errno != EINTR) {
                    reply.error = errno;
                    break;
                }
            }
            reply.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            reply.cpuSeconds = CpuSeconds(usage);
            reply.maxRssKiB = usage.ru_maxrss;
        }
    }
    // Closed after every request, whether it succeeded or not, so descriptors do not pile up in
    // the long-lived helper.
    for (int fd : {in, out, err}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return reply;
}

// The launcher's loop: one child per request (the files and time-out, the environment, the
// arguments), until the bench closes the pipe.
[[noreturn]] void LauncherMain(int requests, int replies) {
    // The vectors are reused across requests because ReadStrings reassigns each one whole.
    std::vector<std::string> files, environment, argv;
    // Any failed read ends the loop, including the end of file that arrives when the bench closes
    // its write end; the helper then leaves with _exit(0).
    while (ReadStrings(requests, &files) && ReadStrings(requests, &environment) &&
           ReadStrings(requests, &argv)) {
        const LauncherReply reply = Launch(files, environment, argv);
        // The reply is sent as raw bytes; its layout matches because both ends are this same
        // program.
        if (!WriteAll(replies, &reply, sizeof reply)) {
            break;
        }
    }
    ::_exit(0);
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& add,
                                         const std::vector<std::string>& drop) {
    // The added entries come before the inherited ones in the result.
    std::vector<std::string> environment = add;
    for (char** e = environ; *e != nullptr; ++e) {
        bool dropped = false;
        for (const std::string& prefix : drop) {
            // strncmp over the prefix's length: "LC_" drops every LC_ variable, "HOME=" drops only
            // HOME, and an empty prefix would drop every variable.
            dropped = dropped || std::strncmp(*e, prefix.c_str(), prefix.size()) == 0;
        }
        if (!dropped) {
            environment.emplace_back(*e);
        }
    }
    return environment;
}

ChildLauncher& ChildLauncher::Instance() {
    static ChildLauncher launcher;
    return launcher;
}

void ChildLauncher::Start() {
    // Start does nothing once the helper is running.
    if (pid_ > 0) {
        return;
    }
    int toLauncher[2];
    int fromLauncher[2];
    if (::pipe2(toLauncher, O_CLOEXEC) != 0 || ::pipe2(fromLauncher, O_CLOEXEC) != 0) {
        Die(std::string("pipe: ") + std::strerror(errno));
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        Die(std::string("fork: ") + std::strerror(errno));
    }
    // The helper closes the ends it does not use, so that a closed request pipe reaches it as end
    // of file; LauncherMain never returns.
    if (pid_ == 0) {
        ::close(toLauncher[1]);
        ::close(fromLauncher[0]);
        LauncherMain(toLauncher[0], fromLauncher[1]);
    }
    ::close(toLauncher[0]);
    ::close(fromLauncher[1]);
    // The parent keeps the write end for requests and the read end for replies. Its copies of the
    // other ends are closed, so the helper's exit shows up in Run as a failed read.
    requests_ = toLauncher[1];
    replies_ = fromLauncher[0];
}

// Closing the request pipe makes the helper's next read fail, so the helper exits and waitpid
// reaps it.
ChildLauncher::~ChildLauncher() {
    if (pid_ > 0) {
        ::close(requests_);
        ::close(replies_);
        ::waitpid(pid_, nullptr, 0);
    }
}

ChildRun ChildLauncher::Run(const ChildCommand& command) {
    ChildRun run;
    if (pid_ <= 0) {
        run.failure = "the launcher was not started";
        return run;
    }
    // The time-out travels as decimal text, and Launch parses it back with strtoul.
    const std::vector<std::string> files{command.outFile.string(), command.errFile.string(),
                                         std::to_string(command.timeoutSeconds)};
    LauncherReply reply;
    if (!WriteStrings(requests_, files) || !WriteStrings(requests_, command.environment) ||
        !WriteStrings(requests_, command.argv) || !ReadAll(replies_, &reply, sizeof reply)) {
        run.failure = "the launcher is gone";
        return run;
    }
    if (reply.error != 0) {
        run.failure = std::string("launching: ") + std::strerror(reply.error);
        return run;
    }
    run.seconds = reply.seconds;
    run.cpuSeconds = reply.cpuSeconds;
    run.maxRssKiB = reply.maxRssKiB;
    // Only a normal exit with status 0 counts as success. A child ended by the alarm's SIGALRM, or
    // one that exits with 127 because execve failed, is reported as a failure.
    run.ok = WIFEXITED(reply.status) && WEXITSTATUS(reply.status) == 0;
    if (!run.ok) {
        // The whole error file goes into failure, so a failing child's messages reach the report.
        std::ifstream messages(command.errFile);
        std::string text((std::istreambuf_iterator<char>(messages)), {});
        run.failure = "status " + std::to_string(reply.status) + ": " + text;
    }
    return run;
}

}  // namespace kovra::bench
