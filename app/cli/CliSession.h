#pragma once
// The command-line front end's user-interface side: a plain user-interface thread with one
// connection window and one main window, driving a connection worker through its messages exactly
// as the desktop windows do.

#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ConnectionSettings.h"
#include "core/ConnectionWorker.h"
#include "core/NameCharset.h"
#include "core/Workers.h"
#include "platform/PlainUiThread.h"
#include "transfer/TransferQueue.h"

namespace kovra::cli {

class CliSession {
  public:
    CliSession(bool verbose, std::ostream& log);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Starts a worker on the settings, connects and logs in. False when it failed; FailureText()
    // then says why.
    bool Connect(const ConnectionSettings& settings);
    // Posts one request and waits until the worker has handled it. False when the worker ended
    // meanwhile; FailureText() then says why.
    bool Request(const ConnectionRequest& request);
    // Changes to the folder: true when the server entered it and listed it whole.
    bool ChangeFolderAndList(const std::string& folder);

    std::string FailureText() const;
    // The folder the server stands in: its bytes, for requests, and as shown.
    std::string RemoteFolder() const;
    std::string ShownFolder() const;
    // What the user typed (UTF-8) in the server's character set; nothing when a character has no
    // form there (NoFormText says so). From the command's thread only.
    std::optional<std::string> ServerName(const std::string& typed) {
        return names_.ToServer(typed);
    }
    std::string Shown(const std::string& serverBytes) { return names_.ToShown(serverBytes); }
    Charset NameSet() const { return names_.Set(); }
    // The raw lines of the last listing, when asked for with KeepRawListings before Connect.
    std::vector<std::string> ListingLines() const;
    void KeepRawListings() { rawListing_ = true; }
    // Calls fn with each entry of the last listing, in order.
    void ForEachEntry(const std::function<void(const RemoteEntry&)>& fn) const;
    bool HasEntries() const;
    // What came of the operation during the last request; nothing when it did not take place.
    std::optional<OperationOutcome> Outcome(Operation operation) const;
    // What a user is told of a failed operation: the failure in words, else the server's reply.
    static std::string Reason(const OperationOutcome& outcome);
    // Reason() of the operation's outcome in the last request, or fallback when there was none.
    std::string ReasonOf(Operation operation, const std::string& fallback) const;

    // The main window's side: the transfer queue (touched only on the user-interface thread) and
    // the answer to the overwrite question.
    TransferQueue& Queue() { return queue_; }
    void SetOverwriteAnswer(
        std::function<OverwriteAnswer(const std::string& name, bool canResume)> answer) {
        overwriteAnswer_ = std::move(answer);
    }
    const ConnectionSettings& Settings() const { return settings_; }

    std::shared_ptr<ConnectionWorker> Worker() const { return worker_; }
    // The session ends the worker (a transfer worker it started) with its own when it closes.
    void Adopt(std::shared_ptr<StoppableWorker> worker);

    Windows& WindowTargets() { return windows_; }
    WindowId Window() const { return window_; }
    WindowId MainWindow() const { return main_; }
    platform::PlainUiThread& Ui() { return ui_; }

  private:
    void OnWindowReport(const WorkerReport& report);
    void OnMainReport(const WorkerReport& report);
    void ResetForRequest();
    bool WaitForWorker();

    const bool verbose_;
    std::ostream& log_;
    platform::PlainUiThread ui_;
    Windows windows_{ui_};
    WindowId window_ = kNoWindow;
    WindowId main_ = kNoWindow;
    ConnectionSettings settings_;
    NameCharset names_;  // for the command's thread; the worker has its own
    std::shared_ptr<ConnectionWorker> worker_;
    Workers workers_;  // every worker of the session, ended before the windows and the dispatcher
    TransferQueue queue_;
    std::function<OverwriteAnswer(const std::string&, bool)> overwriteAnswer_;

    mutable std::mutex mutex_;  // the fields below are written on the user-interface thread
    std::string failure_;
    std::string remoteFolder_;
    std::string shownFolder_;
    // The last listing's batches as the worker sent them: kept, not copied.
    std::vector<std::shared_ptr<const std::vector<RemoteEntry>>> listing_;
    std::vector<std::string> lines_;
    bool rawListing_ = false;
    bool loggedIn_ = false;
    std::vector<OperationOutcome> outcomes_;  // of the last request, in order
};

// The typed name or path in the session's character set; nothing, with the reason written to err,
// when it has a character the set cannot write.
std::optional<std::string> ServerNameOf(CliSession& session, const std::string& typed,
                                        std::ostream& err);

}  // namespace kovra::cli
