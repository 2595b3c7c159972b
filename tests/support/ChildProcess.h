#pragma once
// A program started without a shell in a process group of its own; the whole group is stopped
// (SIGTERM, then SIGKILL) and the program reaped when the object goes away.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace kovra::test {

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0] is the program's full path
    bool pipeStdin = false;         // otherwise /dev/null
    bool pipeStdout = false;        // otherwise /dev/null
    // Where stderr goes; empty means the same place as stdout.
    std::filesystem::path stderrFile;
    // Also open stderrFile as stdin, for writing: vsftpd reports fatal errors on fd 0.
    bool stdinIsStderrFile = false;
};

class ChildProcess {
  public:
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const ChildSpec& launch);
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Our ends of the pipes (invalid when not asked for).
    UniqueFd& Stdin() { return stdin_; }
    UniqueFd& Stdout() { return stdout_; }

    // True when the program has ended; it is not reaped yet, so its group can still be stopped.
    bool HasExited() const;
    // Waits for the program to end by itself and returns its wait status.
    int Wait();
    // Stops the group and reaps the program; does nothing when already done.
    void Stop() noexcept;

  private:
    pid_t pid_ = -1;
    UniqueFd stdin_;
    UniqueFd stdout_;
};

// Runs a tool to its end, feeding it input on stdin; its stdout and stderr go to *output.
// Returns the wait status. Throws std::runtime_error when the tool cannot be started.
int RunTool(const std::vector<std::string>& argv, const std::string& input, std::string* output);

// Writes all of data to a pipe whose reader may have gone away: EPIPE must not become a SIGPIPE
// that ends the whole test run.
void WriteWithoutSigpipe(int fd, const std::string& data);

// Everything readable from fd until end of file or until the deadline.
std::string ReadAll(int fd, std::chrono::steady_clock::time_point deadline);

// Waits up to 10 s until the server the process runs accepts connections (accepts() says so).
// When it ends first or does not listen in time it is stopped, and std::runtime_error names it
// (what: "vsftpd on port 2121") and holds its log.
void WaitUntilListening(ChildProcess& process, const std::function<bool()>& accepts,
                        const std::string& what, const std::filesystem::path& log);

// "exit status 3", "killed by signal 9", ...
std::string DescribeWaitStatus(int status);

}  // namespace kovra::test
