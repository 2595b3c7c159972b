#pragma once
// The connection worker: one thread per connection window, holding that window's FTP control
// connection. It takes the window's requests from its queue one at a time, logs every command and
// reply line to the window, keeps an idle connection alive and reports by synchronous sends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/ConnectionRequests.h"
#include "core/ConnectionSettings.h"
#include "core/DataConnection.h"
#include "core/RemoteSession.h"
#include "core/WorkerReports.h"
#include "core/Workers.h"
#include "platform/OwnedThread.h"

namespace kovra {

struct ConnectionWorkerOptions {
    // A logged-in connection with no command for this long gets a keep-alive SYST.
    std::chrono::milliseconds keepAliveIdle{120000};
    std::chrono::milliseconds connectTimeout{30000};
    DataTimeouts data;
    // A listing whose data connection stays silent this long in a row is given up.
    std::chrono::milliseconds dataSilenceLimit{60000};
    ListingLimits listing;
    ReplyLimits reply;
    // The delete walk goes no deeper below a selected folder than this: a server whose folders
    // hold themselves would otherwise lead it on forever.
    std::size_t maxWalkDepth = 256;
    // Listings also go to the window line by line as the server wrote them (report::ListingLines),
    // for a front end that prints them raw.
    bool rawListing = false;
};

class ConnectionWorker : public StoppableWorker,
                         public std::enable_shared_from_this<ConnectionWorker> {
  public:
    enum class State { kDisconnected, kConnected, kLoggedIn };

    // window receives the worker's reports.
    static std::shared_ptr<ConnectionWorker> Create(Windows& windows, WindowId window,
                                                    ConnectionSettings settings,
                                                    ConnectionWorkerOptions options = {});
    ~ConnectionWorker() override;
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Starts the thread. The thread keeps the worker alive until its loop has ended.
    void Start();
    // The queue that windows post requests to (with PostToThread).
    ConnectionQueue& Queue() { return *queue_; }
    // Posts a request; false when the worker has ended for good.
    bool Post(ConnectionRequest request) { return queue_->Post(std::move(request)); }

    // From any thread (a closing window): ends the loop and the control connection soon, without
    // waiting for it.
    void RequestStop() override;
    bool Running() const { return thread_.Running(); }
    // Waits until the thread has ended; false when the time-out passed first.
    bool WaitFinished(std::chrono::milliseconds timeout) override {
        return thread_.WaitFinished(timeout);
    }
    // Waits until every request posted so far has been handled and the worker waits for more.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) { return queue_->WaitUntilIdle(timeout); }

  private:
    ConnectionWorker(Windows& windows, WindowId window, ConnectionSettings settings,
                     ConnectionWorkerOptions options);

    void Execute();
    void Dispatch(const ConnectionRequest& request);
    void CheckConnectionLost();
    void SendKeepAlive();

    void Connect();
    void OnConnected();
    // The start folder, then report::LoggedIn.
    void AfterLogin();
    void OnDisconnected();
    void Disconnect();
    void Fail(const std::string& text);
    void CloseControl();

    // PWD, telling the window the folder; false (and the connection failed) when unreadable.
    bool ReportFolder();
    void AskFolder();
    void ChangeFolder(const std::string& name);
    void ListFolder();
    void ReportOutcome(OperationOutcome outcome);
    // The outcome of an operation that the reply decided.
    static OperationOutcome Outcome(Operation operation, const SessionReply& reply);
    // The reply into the outcome, or why there was none.
    static void Take(OperationOutcome& outcome, const SessionReply& reply);

    void MakeFolder(const std::string& name);
    void RenameItem(const std::string& oldName, const std::string& newName);
    void ChangeMode(const std::string& name, const std::string& digits);
    void DeleteItems(const std::vector<RemoteEntry>& entries);
    // Adds the folder at path (relative to startFolder) to the plan: everything below it first,
    // contents before their folder, then the folder. whole: folders are entered by startFolder
    // joined with their path, and the walk ends elsewhere; otherwise it returns to startFolder
    // after each. An empty text when the whole tree was read; otherwise why not, and the delete
    // must not go on.
    std::string PlanFolder(const std::string& path, const std::string& startFolder, bool whole,
                           std::vector<RemovalItem>& plan);
    // The folder the server stands in, as last reported; asked when not known yet.
    std::optional<std::string> CurrentFolder();

    bool CancelRequested();
    void Log(const std::string& text, LogColour colour);
    void SendToWindow(WorkerReport report);
    void ReportState();

    Windows& windows_;
    const WindowId window_;
    const ConnectionSettings settings_;
    const ConnectionWorkerOptions options_;
    std::shared_ptr<ConnectionQueue> queue_;
    std::unique_ptr<RemoteSession> session_;

    std::atomic<bool> stop_{false};
    bool cancel_ = false;
    State state_ = State::kDisconnected;
    bool connected_ = false;
    bool dataProtected_ = false;
    std::string currentFolder_;  // as the last PWD reply said; empty before

    platform::OwnedThread thread_;
};

}  // namespace kovra
