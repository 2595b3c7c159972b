#pragma once
// Named pipes put where a program expects a file, and a guard for calls that might wait on one.
// Opening a named pipe for reading waits until a writer comes; a call that does so would never
// return in a test. The guard plays the late writer so that such a call ends and the test reports
// it instead of hanging.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace kovra::test {

inline void MakeNamedPipe(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo " + path.string() + ": " + std::strerror(errno));
    }
}

inline bool IsNamedPipe(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Runs call on a thread of its own and tells whether it returned without anyone writing to the
// named pipe at pipe. Once the deadline passes (a bound for a call that waits forever, not a
// measure of speed), the pipe is opened for writing and closed, which lets a waiting open go on
// and read an empty file; false is returned then.
inline bool ReturnsWithoutWriter(const std::filesystem::path& pipe,
                                 const std::function<void()>& call,
                                 std::chrono::seconds deadline = std::chrono::seconds(60)) {
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    bool returned = done.wait_for(deadline) == std::future_status::ready;
    while (!returned) {
        // O_NONBLOCK: succeeds only while a reader waits, so this never waits itself.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
        if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
            break;
        }
    }
    runner.join();
    done.get();  // rethrows what the call threw
    return returned;
}

}  // namespace kovra::test
