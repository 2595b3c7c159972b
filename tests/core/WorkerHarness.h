#pragma once
// A connection worker with a recording window and a recording main window on a plain
// user-interface thread: what a connection window would see, in order.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ConnectionWorker.h"
#include "platform/PlainUiThread.h"
#include "platform/PostToThread.h"

namespace kovra::test {

// What kind of report the window received.
enum class Seen { kLog, kLoggedIn, kFolder, kListStart, kListLine, kRawLine, kDone, kState };

struct Received {
    Seen id = Seen::kLog;
    std::string text;   // a log line, a folder, a listed entry's name
    RemoteEntry entry;  // kListLine: the listed entry
    LogColour colour = LogColour::kBlack;
    bool connected = false;                           // kState: connected
    std::shared_ptr<const OperationOutcome> outcome;  // kDone
};

class WorkerHarness {
  public:
    explicit WorkerHarness(ConnectionWorkerOptions options = {}) : options_(options) {
        window_ = windows_.Register([this](const WorkerReport& r) { Record(r); });
        main_ = windows_.Register([this](const WorkerReport& r) { Record(r); });
    }

    ~WorkerHarness() { Stop(); }

    // Fills the settings as a connection window would and starts the worker with a Connect.
    void Connect(const std::string& host, int port, const std::string& user,
                 const std::string& password, const std::string& connectionType = "PASSIVE",
                 const std::string& startFolder = "") {
        ConnectionSettings settings;
        settings.host = host;
        settings.port = static_cast<std::uint16_t>(port);
        settings.user = user;
        settings.password = Password(password);
        settings.mode = DataModeFromText(connectionType);
        settings.startFolder = startFolder;
        Connect(settings);
    }
    void Connect(const ConnectionSettings& settings) {
        worker_ = ConnectionWorker::Create(windows_, window_, settings, options_);
        worker_->Start();
        Post(request::Connect{});
    }

    void Post(ConnectionRequest r) { platform::PostToThread(worker_->Queue(), r); }

    // Logs in as a scripted server's Login() script expects (bob, secret) and asks PWD, its last
    // step; true once logged in.
    bool LogInScripted(int port) {
        Connect("127.0.0.1", port, "bob", "secret");
        if (!WaitForId(Seen::kLoggedIn)) {
            return false;
        }
        Post(request::AskFolder{});
        return true;
    }

    // Waits until the worker has handled everything posted so far (or has ended).
    bool Settle(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return worker_->WaitUntilIdle(timeout);
    }

    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(received_); });
    }

    bool WaitForId(Seen id, int count = 1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitFor(
            [&](const std::vector<Received>& r) {
                return std::count_if(r.begin(), r.end(),
                                     [&](const Received& x) { return x.id == id; }) >= count;
            },
            timeout);
    }

    bool WaitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitFor(
            [&](const std::vector<Received>& r) {
                return std::any_of(r.begin(), r.end(), [&](const Received& x) {
                    return x.id == Seen::kLog && x.text == text;
                });
            },
            timeout);
    }

    std::vector<Received> All() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // The log lines only, as "colour:text".
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        for (const auto& r : All()) {
            if (r.id == Seen::kLog) {
                out.push_back(std::to_string(static_cast<int>(r.colour)) + ":" + r.text);
            }
        }
        return out;
    }

    // The outcomes of one operation, in order.
    std::vector<OperationOutcome> Outcomes(Operation operation) const {
        std::vector<OperationOutcome> out;
        for (const auto& r : All()) {
            if (r.id == Seen::kDone && r.outcome && r.outcome->operation == operation) {
                out.push_back(*r.outcome);
            }
        }
        return out;
    }

    // How many report::Entries (batches of listing lines) the window received.
    int ListBatches() const {
        std::lock_guard lock(mutex_);
        return listBatches_;
    }

    int Count(Seen id) const {
        auto all = All();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](const Received& r) { return r.id == id; }));
    }

    void Stop() {
        if (worker_) {
            worker_->RequestStop();
            EXPECT_TRUE(worker_->WaitFinished(std::chrono::seconds(30)));
            worker_.reset();
        }
    }

    ConnectionWorker& Worker() { return *worker_; }
    WindowId MainWindow() const { return main_; }
    // As the last reports said.
    bool Connected() const {
        std::lock_guard lock(mutex_);
        return connected_;
    }
    std::string RemoteFolder() const {
        std::lock_guard lock(mutex_);
        return folder_;
    }

  private:
    void Record(const WorkerReport& report) {
        std::lock_guard lock(mutex_);
        auto add = [&](Seen id, std::string text = {}) {
            Received r;
            r.id = id;
            r.text = std::move(text);
            r.connected = connected_;
            received_.push_back(std::move(r));
            return &received_.back();
        };
        std::visit(
            Overloaded{
                [&](const report::LogLine& r) { add(Seen::kLog, r.text)->colour = r.colour; },
                [&](const report::LoggedIn&) { add(Seen::kLoggedIn); },
                [&](const report::FolderChanged& r) {
                    folder_ = r.folder;
                    add(Seen::kFolder, r.folder);
                },
                [&](const report::ListingStarted&) { add(Seen::kListStart); },
                [&](const report::ListingLines& r) {
                    for (const auto& line : *r.lines) {
                        add(Seen::kRawLine, line);
                    }
                },
                [&](const report::Entries& r) {
                    // One record per entry, so tests read rows one by one.
                    ++listBatches_;
                    for (const auto& entry : *r.batch) {
                        add(Seen::kListLine, entry.name)->entry = entry;
                    }
                },
                [&](const report::OperationDone& r) { add(Seen::kDone)->outcome = r.outcome; },
                [&](const report::ConnectionState& r) {
                    connected_ = r.connected;
                    add(Seen::kState);
                },
                [&](const report::OverwriteQuestion&) {},
            },
            report);
        changed_.notify_all();
    }

    ConnectionWorkerOptions options_;
    platform::PlainUiThread ui_;
    Windows windows_{ui_};
    WindowId window_ = kNoWindow;
    WindowId main_ = kNoWindow;
    std::shared_ptr<ConnectionWorker> worker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    int listBatches_ = 0;
    bool connected_ = false;
    std::string folder_;
};

}  // namespace kovra::test
