// Starts the benchmarks' command-line children (ls, find, kovra-ftp-cli) from a small launcher
// process forked at the start, before Qt is loaded, and times exactly each child's process.
//
// A child's ru_maxrss counts the image it was forked from (Linux keeps the high-water mark across
// exec), so a child forked from the window's process would report the window's size as its own
// peak; and forking a small process costs less than forking the window, so the launcher also
// times the child alone, with the monotonic clock around fork and wait4.

#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kovra::bench {

struct ChildCommand {
    std::vector<std::string> argv;  // argv[0] is the program's path: no shell, no PATH search
    std::vector<std::string> environment;  // NAME=value, the child's whole environment
    std::filesystem::path outFile;         // standard output; standard input is /dev/null
    std::filesystem::path errFile;         // standard error, quoted when the child fails
    int timeoutSeconds = 120;              // SIGALRM ends a hung child
};

struct ChildRun {
    bool ok = false;  // ran and exited with status 0
    double seconds = 0;
    double cpuSeconds = 0;
    long maxRssKiB = 0;
    std::string failure;
};

// This process's environment without the variables `drop` matches (a prefix each, such as
// "HOME=" or "LC_"), with `add` first.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& add,
                                         const std::vector<std::string>& drop);

class ChildLauncher {
  public:
    // The one launcher of the process.
    static ChildLauncher& Instance();

    // Forks the launcher; called first in main, while this process is still small. Ends the
    // program when it cannot.
    void Start();
    ChildRun Run(const ChildCommand& command);

    ChildLauncher(const ChildLauncher&) = delete;
    ChildLauncher& operator=(const ChildLauncher&) = delete;
    ~ChildLauncher();

  private:
    ChildLauncher() = default;

    pid_t pid_ = -1;
    int requests_ = -1;
    int replies_ = -1;
};

}  // namespace kovra::bench
