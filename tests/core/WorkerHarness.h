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

#include "core/FTPHandlerThread.h"
#include "platform/PlainUiThread.h"

namespace kovra::test {

struct Received {
    MessageId id = 0;
    std::string text;
    int colour = 0;
    bool connected = false;  // the window's Connected flag when UM_CONNECTION_STATE arrived
    std::shared_ptr<const OperationOutcome> outcome;  // UM_OPERATION_DONE
};

class WorkerHarness {
  public:
    explicit WorkerHarness(FTPHandlerOptions options = {}) : options_(options) {
        window_ = windows_.Register([this](const Message& m) { Record(m); });
        main_ = windows_.Register([this](const Message& m) { Record(m); });
    }

    ~WorkerHarness() { Stop(); }

    // Fills the settings as a connection window would and starts the worker with UM_CONNECT.
    void Connect(const std::string& host, int port, const std::string& user,
                 const std::string& password, const std::string& connectionType = "PASSIVE",
                 const std::string& defaultFolder = "") {
        settings_->SetHost(host);
        settings_->SetPort(port);
        settings_->SetUsername(user);
        settings_->SetPassword(password);
        settings_->SetConnectionType(connectionType);
        settings_->SetTransferType("I");
        settings_->SetDefaultRemoteFolder(defaultFolder);
        settings_->SetConnected(false);
        worker_ = FTPHandler::Create(windows_, window_, main_, settings_, options_);
        worker_->Start();
        Post(MakeMessage(UM_CONNECT));
    }

    void Post(Message m) { PostToThread(worker_->Queue(), std::move(m)); }

    // Logs in as a scripted server's Login() script expects (bob, secret) and asks PWD, its last
    // step; true once logged in.
    bool LogInScripted(int port) {
        Connect("127.0.0.1", port, "bob", "secret");
        if (!WaitForId(UM_LOGGED_IN)) {
            return false;
        }
        Post(MakeMessage(UM_PWD));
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

    bool WaitForId(MessageId id, int count = 1,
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
                    return x.id == UM_LOG && x.text == text;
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
            if (r.id == UM_LOG) {
                out.push_back(std::to_string(r.colour) + ":" + r.text);
            }
        }
        return out;
    }

    // The outcomes of one operation, in order.
    std::vector<OperationOutcome> Outcomes(Operation operation) const {
        std::vector<OperationOutcome> out;
        for (const auto& r : All()) {
            if (r.id == UM_OPERATION_DONE && r.outcome && r.outcome->operation == operation) {
                out.push_back(*r.outcome);
            }
        }
        return out;
    }

    // How many UM_LIST_LINES messages (batches of listing lines) the window received.
    int ListBatches() const {
        std::lock_guard lock(mutex_);
        return listBatches_;
    }

    int Count(MessageId id) const {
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

    FTPHandler& Worker() { return *worker_; }
    TConfig& Settings() { return *settings_; }
    WindowId MainWindow() const { return main_; }

  private:
    void Record(const Message& m) {
        const bool connected = settings_->Connected();
        if (m.id == UM_LIST_LINES) {
            // One record per line, as the lines were once sent, so tests read rows one by one.
            std::lock_guard lock(mutex_);
            ++listBatches_;
            if (m.lines) {
                for (const auto& line : *m.lines) {
                    Received r;
                    r.id = UM_LIST_LINE;
                    r.text = line;
                    r.connected = connected;
                    received_.push_back(std::move(r));
                }
            }
        } else {
            Received r;
            r.id = m.id;
            r.text = m.text;
            r.colour = static_cast<int>(m.value);
            r.connected = connected;
            r.outcome = m.outcome;
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(r));
        }
        changed_.notify_all();
    }

    FTPHandlerOptions options_;
    platform::PlainUiThread ui_;
    Windows windows_{ui_};
    WindowId window_ = kNoWindow;
    WindowId main_ = kNoWindow;
    std::shared_ptr<TConfig> settings_ = std::make_shared<TConfig>();
    std::shared_ptr<FTPHandler> worker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    int listBatches_ = 0;
};

}  // namespace kovra::test
