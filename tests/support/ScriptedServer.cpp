// The scripted server: plain POSIX sockets and a thread of its own, so that it shares no code with
// the engine it checks.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "LineBuffer.h"
#include "Loopback.h"
#include "Pipe.h"
#include "TestServers.h"
#include "UniqueFd.h"

namespace kovra::test {
namespace {

// How long a connection the script closes is drained for the client's last words at most: closing
// with unread data would send a reset that can destroy the final reply before the client reads it.
constexpr int kDrainMs = 1000;

enum class Wait { kReady, kOther, kTimeout, kStop };

bool Matches(const std::string& expect, const std::string& line) {
    if (!expect.empty() && expect.back() == '*') {
        return line.compare(0, expect.size() - 1, expect, 0, expect.size() - 1) == 0;
    }
    return line == expect;
}

}  // namespace

struct ScriptedServer::Impl {
    explicit Impl(std::vector<ScriptStep> steps) : script(std::move(steps)) {
        listener = ListenOnLoopback();
        port = LocalPort(listener.Get());
        thread = std::thread([this] { Run(); });
    }

    ~Impl() {
        stopping = true;
        const char byte = 1;
        // The pipe is never read, so one byte keeps every later poll awake as well.
        [[maybe_unused]] const ssize_t ignored = ::write(wake.write.Get(), &byte, 1);
        thread.join();
    }

    // Waits until fd is readable, the time is up (-1: never), the server is stopping or, when
    // given, another fd is readable.
    Wait WaitFor(int fd, int timeoutMs, int otherFd = -1) const {
        pollfd entries[3] = {{wake.read.Get(), POLLIN, 0}, {fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(entries, 3, timeoutMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (stopping || entries[0].revents != 0) {
                return Wait::kStop;
            }
            if (entries[1].revents != 0) {
                return Wait::kReady;
            }
            return entries[2].revents != 0 ? Wait::kOther : Wait::kTimeout;
        }
    }

    void Run() {
        while (WaitFor(listener.Get(), -1) == Wait::kReady) {
            UniqueFd connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.Valid()) {
                continue;
            }
            SetConnected(true);
            Serve(connection.Get());
            connection.Reset();
            SetConnected(false);
        }
    }

    void Serve(int fd) {
        if (next < script.size() && script[next].expect.empty()) {
            const ScriptStep& greeting = script[next++];
            if (!Reply(fd, greeting.reply, greeting.delay, greeting.action, greeting.afterAction)) {
                return;
            }
            if (greeting.close) {
                Drain(fd);
                return;
            }
        }
        std::string buffer;
        std::string line;
        for (;;) {
            while (!TakeLine(&buffer, &line)) {
                if (WaitFor(fd, -1) != Wait::kReady || !Receive(fd, &buffer)) {
                    return;
                }
            }
            if (!Answer(fd, line)) {
                return;
            }
        }
    }

    // Plays the step the line arrived at; false when the connection is over.
    bool Answer(int fd, const std::string& line) {
        if (next >= script.size()) {
            Record(line, false);
            return Reply(fd, {"502 Not scripted."}, {}, {}, {});
        }
        const ScriptStep& step = script[next];
        // Every login asks for the server's features; a script that does not play FEAT is a
        // server without extensions, the way it was written before logins asked.
        if (line == "FEAT" && !Matches(step.expect, line)) {
            Record(line, false);
            return Reply(fd, {"502 Command not implemented."}, {}, {}, {});
        }
        // A greeting step waits for a new connection, so no line matches it.
        if (step.expect.empty() || !Matches(step.expect, line)) {
            Record(line, true);
            return Reply(fd, {"500 Unexpected command."}, {}, {}, {});
        }
        Record(line, false);
        ++next;
        if (!Reply(fd, step.reply, step.delay, step.action, step.afterAction)) {
            return false;
        }
        if (step.close) {
            Drain(fd);
            return false;
        }
        return true;
    }

    bool Reply(int fd, const std::vector<std::string>& lines, std::chrono::milliseconds delay,
               const std::function<void()>& action, const std::vector<std::string>& after) {
        if (delay.count() > 0 && WaitFor(-1, static_cast<int>(delay.count())) == Wait::kStop) {
            return false;
        }
        for (const std::string& line : lines) {
            if (!Send(fd, line + "\r\n")) {
                return false;
            }
        }
        if (action) {
            try {
                action();
            } catch (const std::exception& error) {
                RecordMismatch(std::string("(action failed: ") + error.what() + ")");
            } catch (...) {
                RecordMismatch("(action failed)");
            }
        }
        for (const std::string& line : after) {
            if (!Send(fd, line + "\r\n")) {
                return false;
            }
        }
        return !stopping;
    }

    // Ends our side, then reads what the client still sends until it closes too or connects anew.
    void Drain(int fd) {
        ::shutdown(fd, SHUT_WR);
        SetConnected(false);
        std::string buffer;
        std::string line;
        while (WaitFor(fd, kDrainMs, listener.Get()) == Wait::kReady && Receive(fd, &buffer)) {
            while (TakeLine(&buffer, &line)) {
                Record(line, false);
            }
        }
    }

    static bool Receive(int fd, std::string* buffer) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            buffer->append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    }

    static bool Send(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t done = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(done);
        }
        return true;
    }

    void Record(const std::string& line, bool mismatch) {
        {
            std::lock_guard lock(mutex);
            received.push_back(line);
            if (mismatch) {
                mismatches.push_back(line);
            }
        }
        changed.notify_all();
    }

    void RecordMismatch(const std::string& text) {
        {
            std::lock_guard lock(mutex);
            mismatches.push_back(text);
        }
        changed.notify_all();
    }

    void SetConnected(bool now) {
        {
            std::lock_guard lock(mutex);
            connected = now;
            if (now) {
                ++accepted;
            }
        }
        changed.notify_all();
    }

    // Used by the server thread only.
    std::vector<ScriptStep> script;
    std::size_t next = 0;

    Pipe wake = MakePipe();
    UniqueFd listener;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> received;    // guarded by mutex
    std::vector<std::string> mismatches;  // guarded by mutex
    bool connected = false;               // guarded by mutex
    std::size_t accepted = 0;             // guarded by mutex

    std::thread thread;  // last: it starts once everything above is ready
};

ScriptedServer::ScriptedServer(std::vector<ScriptStep> script)
    : impl_(std::make_unique<Impl>(std::move(script))) {}

ScriptedServer::~ScriptedServer() = default;

std::uint16_t ScriptedServer::Port() const {
    return impl_->port;
}

std::vector<std::string> ScriptedServer::Received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::vector<std::string> ScriptedServer::Mismatches() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mismatches;
}

bool ScriptedServer::WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= n; });
}

bool ScriptedServer::WaitForClientGone(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout,
                                   [&] { return impl_->accepted > 0 && !impl_->connected; });
}

}  // namespace kovra::test
