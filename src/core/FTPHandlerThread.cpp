/*
 * Runs one FTP session on its own thread: requests arrive as messages on queue_, Execute takes
 * them one at a time and Dispatch turns each into commands on the single control connection, with
 * results, log lines and listing rows sent back to the window as messages. Between messages the
 * loop sends a keep-alive when the connection has been idle long enough, and after each one it
 * checks whether the server went away. stop_ ends the loop and is set by RequestStop, a stop
 * message, any Fail and every disconnect, so a worker serves one connection only. Deleting runs in
 * two phases: the whole plan is built by listing folders first, then entries are removed one by
 * one.
 */
#include "core/FTPHandlerThread.h"

#include "core/Login.h"
#include "core/RemotePath.h"

#include "core/LineBatcher.h"

namespace kovra {

// Start calls shared_from_this, which needs the object owned by a shared_ptr as this makes it.
std::shared_ptr<FTPHandler> FTPHandler::Create(Windows& windows, WindowId window,
                                               WindowId mainWindow,
                                               std::shared_ptr<TConfig> settings,
                                               FTPHandlerOptions options) {
    return std::shared_ptr<FTPHandler>(
        new FTPHandler(windows, window, mainWindow, std::move(settings), options));
}

// The control connection logs through Log, so its lines reach the same window as the worker's own.
FTPHandler::FTPHandler(Windows& windows, WindowId window, WindowId mainWindow,
                       std::shared_ptr<TConfig> settings, FTPHandlerOptions options)
    : windows_(windows),
      window_(window),
      mainWindow_(mainWindow),
      settings_(std::move(settings)),
      options_(options),
      queue_(std::make_shared<WorkerQueue>()),
      control_([this](const std::string& text, int colour) { Log(text, colour); }) {
    control_.SetReplyLimits(options_.reply);
}

FTPHandler::~FTPHandler() = default;

void FTPHandler::Start() {
    thread_.Start(shared_from_this(), [this] { Execute(); });
}

// Setting the flag alone would not end a worker blocked in queue_->Wait or in a server read, so
// both are woken as well.
void FTPHandler::RequestStop() {
    stop_ = true;
    queue_->Post(MakeMessage(UM_STOP_WORKER));  // wakes the loop
    control_.Shutdown();                        // wakes a blocked read
}

// While logged in, the wait lasts until the keep-alive is due: with an idle limit of 30 s and the
// last command 10 s ago, it waits 20 s. In any other state it wakes at least once a minute. The
// time-based seed gives each worker its own active-mode port draws.
void FTPHandler::Execute() {
    state_ = stDisconnected;
    random_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    while (!stop_) {
        auto wait = std::chrono::milliseconds(60000);
        if (state_ == stLoggedIn) {
            auto due = control_.LastCommandTime() + options_.keepAliveIdle;
            wait = std::max(std::chrono::milliseconds(0),
                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                due - std::chrono::steady_clock::now()));
        }
        // A keep-alive is sent only on a timed-out wait, and only when the due time has really
        // passed, since a message may have arrived instead.
        if (auto message = queue_->Wait(wait)) {
            Dispatch(*message);
        } else if (state_ == stLoggedIn &&
                   std::chrono::steady_clock::now() >=
                       control_.LastCommandTime() + options_.keepAliveIdle) {
            SendKeepAlive();
        }
        CheckConnectionLost();
    }
    CloseControl();
    // Requests posted from now on are accepted and never handled.
    queue_->EndTaker();
}

// The first switch drops requests that need a server when no control connection is open, so only
// stop, connect, disconnect and abort get through then.
void FTPHandler::Dispatch(Message& message) {
    switch (message.id) {
        case UM_PWD:
        case UM_LIST:
        case UM_CHANGE_DIR:
        case UM_MAKE_DIR:
        case UM_RENAME:
        case UM_CHMOD:
        case UM_DELETE:
            if (!control_.IsOpen()) {
                // Nothing to talk to (the connect failed): the request has no effect.
                Log("No connectio to server", kBlue);
                return;
            }
            break;
        default:
            break;
    }
    switch (message.id) {
        case UM_STOP_WORKER:
            stop_ = true;
            break;
        case UM_CONNECT:
            Connect();
            break;
        case UM_DISCONNECT:
            Disconnect();
            break;
        case UM_PWD:
            AskFolder();
            break;
        case UM_LIST:
            ListFolder();
            break;
        case UM_CHANGE_DIR:
            ChangeFolder(message.text);
            break;
        case UM_MAKE_DIR:
            MakeFolder(message.text);
            break;
        case UM_RENAME:
            RenameItem(message.text, message.text2);
            break;
        case UM_CHMOD:
            ChangeMode(message.text, message.text2);
            break;
        case UM_DELETE:
            DeleteItems(message.rows);
            break;
        // An abort arriving here only sets the flag; during a delete, CancelRequested takes it
        // from the queue before its turn.
        case UM_ABORT:
            cancel_ = true;
            break;
        default:
            break;  // no handler: dropped
    }
}

void FTPHandler::CheckConnectionLost() {
    // The server closed the connection (or it broke) outside the connect step.
    if (control_.IsOpen() && (control_.Lost() || !control_.Connected())) {
        CloseControl();
    }
}

void FTPHandler::SendKeepAlive() {
    control_.IssueCommand("SYST");
    control_.ReadSystemReply();
}

void FTPHandler::Connect() {
    // A second connect request on a live connection is ignored.
    if (control_.Connected()) {
        return;  // one control connection per worker
    }
    const std::string host = settings_->Host();
    Log("Trying to connect with " + host, kBlack);
    try {
        control_.Connect(host, static_cast<std::uint16_t>(settings_->Port()),
                         options_.connectTimeout);
    } catch (const platform::TcpError& error) {
        Log(error.what(), kRed);
        OperationOutcome outcome;
        outcome.operation = Operation::kLogin;
        outcome.error = error.what();
        ReportOutcome(std::move(outcome));
        return;
    }
    OnConnected();
}

// A failure at the greeting reports its outcome without the connection-state message below; any
// other login failure is logged and closes the connection, then sends both. After a good login the
// outcome is ok only if AfterLogin reached the logged-in state, which a failed PWD in ChangeFolder
// prevents.
void FTPHandler::OnConnected() {
    Log("Connection Established", kBlack);
    settings_->SetConnected(true);
    state_ = stConnected;
    LoginResult login = LogIn(
        control_, {settings_->Username(), settings_->Password(), settings_->TransferType(),
                   settings_->Encryption(), settings_->Host(), settings_->TrustedFingerprint()});
    OperationOutcome outcome = Outcome(Operation::kLogin, login.Ok());
    outcome.replyCode = login.replyCode;
    outcome.replyText = login.replyText;
    outcome.error = login.failure;
    outcome.untrustedCertificate = std::move(login.untrustedCertificate);
    outcome.certificateChanged = login.certificateChanged;
    if (login.failedAt == LoginResult::Step::kGreeting) {
        Fail(login.failure);
        ReportOutcome(std::move(outcome));
        return;
    }
    if (!login.Ok()) {
        Fail(login.failure);
    } else {
        AfterLogin();
        outcome.ok = state_ == stLoggedIn;
    }
    SendToMain(MakeMessage(UM_CONNECTION_STATE));
    ReportOutcome(std::move(outcome));
}

// The default folder is entered, reported and listed before the window is told of the login; if
// that failed through Fail, stop_ is set and the worker never counts as logged in.
void FTPHandler::AfterLogin() {
    const std::string folder = settings_->DefaultRemoteFolder();
    if (!folder.empty()) {
        ChangeFolder(folder);
        if (stop_) {
            return;
        }
    }
    state_ = stLoggedIn;
    settings_->SetProtected(control_.DataProtected());
    SendToWindow(MakeMessage(UM_LOGGED_IN));
}

// Setting stop_ here means the worker ends after every disconnect, whether asked for or not.
void FTPHandler::OnDisconnected() {
    settings_->SetConnected(false);
    settings_->SetProtected(false);
    Log("Disconnected", kBlack);
    state_ = stDisconnected;
    stop_ = true;
    SendToMain(MakeMessage(UM_CONNECTION_STATE));
}

// The disconnect steps run only when control_.Close() returns true, so a second close does not
// announce a second disconnect.
void FTPHandler::CloseControl() {
    if (control_.Close()) {
        OnDisconnected();
    }
}

void FTPHandler::Disconnect() {
    CloseControl();
}

void FTPHandler::Fail(const std::string& text) {
    Log(text, kRed);
    stop_ = true;
    CloseControl();
}

// The folder goes to the window and into the settings, which CurrentFolder reads later. An
// unreadable PWD reply ends the session through Fail.
bool FTPHandler::ReportFolder() {
    control_.IssueCommand("PWD");
    bool ok = control_.ReadFolderReply([this](const std::string& folder) {
        Message message = MakeMessage(UM_REMOTE_DIR, folder);
        SendToWindow(std::move(message));
        settings_->SetRemoteFolder(folder);
    });
    if (!ok) {
        Fail("Invalid server response.");
    }
    return ok;
}

void FTPHandler::AskFolder() {
    // Decided by the PWD reply; Fail has already said so when it could not be read.
    OperationOutcome outcome = Outcome(Operation::kPwd, false);
    outcome.ok = ReportFolder();
    TakeReply(outcome);
    ReportOutcome(std::move(outcome));
}

// ".." becomes CDUP. The folder is asked for even after a refused change, so the window shows
// where the server really is, but only a change that succeeded, with the worker still running, is
// listed.
void FTPHandler::ChangeFolder(const std::string& name) {
    control_.IssueCommand(name == ".." ? std::string("CDUP") : "CWD " + name);
    bool changed = control_.ExpectReply(250);
    OperationOutcome outcome = Outcome(Operation::kChangeDir, changed);
    TakeReply(outcome);
    if (!ReportFolder()) {
        outcome.ok = false;
        outcome.error = "Invalid server response.";
    }
    if (changed && !stop_) {
        ListFolder();
    }
    ReportOutcome(std::move(outcome));
}

OperationOutcome FTPHandler::Outcome(Operation operation, bool ok) const {
    OperationOutcome outcome;
    outcome.operation = operation;
    outcome.ok = ok;
    return outcome;
}

// An error set earlier is kept; without a reply to copy, the text tells apart a silent server from
// a closed connection.
void FTPHandler::TakeReply(OperationOutcome& outcome) const {
    if (!CopyLastReply(control_, outcome) && outcome.error.empty()) {
        outcome.error = control_.Connected() ? "The server did not answer."
                                             : "The connection to the server is closed.";
    }
}

// Each listing stops when the worker is stopping or the control connection was lost.
ListingSetup FTPHandler::Listing() {
    return ListingSetup{control_,
                        settings_->IsPassive(),
                        random_,
                        options_.data,
                        options_.dataSilenceLimit,
                        options_.listing,
                        [this] { return stop_ || control_.Lost(); }};
}

void FTPHandler::ReportOutcome(OperationOutcome outcome) {
    Message message = MakeMessage(UM_OPERATION_DONE);
    message.outcome = std::make_shared<const OperationOutcome>(std::move(outcome));
    SendToWindow(std::move(message));
}

// Rows are gathered by LineBatcher and sent to the window in batches between UM_LIST_START and the
// last SendRest, so a large folder does not send one message per line.
void FTPHandler::ListFolder() {
    LineBatcher batcher([this](LineBatch batch) {
        Message message = MakeMessage(UM_LIST_LINES);
        message.lines = std::move(batch);
        SendToWindow(std::move(message));
    });
    ListingSetup setup = Listing();
    // While the data pauses, the stop check is the reader's only call out: it sends a due batch
    // too, and comes often enough that lines wait little longer than the batch delay.
    setup.timeouts.stopPoll =
        std::min<std::chrono::milliseconds>(setup.timeouts.stopPoll, LineBatcher::kMaxDelay / 2);
    setup.stop = [&batcher, stop = std::move(setup.stop)] {
        batcher.SendIfDue();
        return stop();
    };
    // The last rows reach the window before the final reply is read and logged, as they came.
    ListingOutcome listing = RunListing(
        setup, "LIST", [this] { SendToWindow(MakeMessage(UM_LIST_START)); },
        [&batcher](const std::string& line) { batcher.Add(line); },
        [&batcher] { batcher.SendRest(); });
    // started tells a listing that broke midway from one the server refused before any row came.
    if (listing.started && !listing.ok) {
        // The rows shown are not the whole folder.
        Log("The listing is incomplete: " + listing.error, kRed);
    }
    OperationOutcome outcome;
    outcome.operation = Operation::kList;
    outcome.ok = listing.ok;
    outcome.replyCode = listing.replyCode;
    outcome.replyText = listing.replyText;
    outcome.error = listing.error;
    ReportOutcome(std::move(outcome));
}

void FTPHandler::MakeFolder(const std::string& name) {
    control_.IssueCommand("MKD " + TypedFolderPath(name));
    // MKD is answered with 257, not 250. The folder is listed again even when the command failed.
    OperationOutcome outcome = Outcome(Operation::kMakeDir, control_.ExpectReply(257));
    TakeReply(outcome);
    ListFolder();
    ReportOutcome(std::move(outcome));
}

// RNTO is sent only after RNFR got 350, the server's sign that it waits for the new name.
void FTPHandler::RenameItem(const std::string& oldName, const std::string& newName) {
    control_.IssueCommand("RNFR " + oldName);
    OperationOutcome outcome = Outcome(Operation::kRename, control_.ExpectReply(350));
    TakeReply(outcome);
    if (!outcome.ok) {
        ReportOutcome(std::move(outcome));
        return;  // no RNTO, and the list stays as it is
    }
    control_.IssueCommand("RNTO " + newName);
    outcome.ok = control_.ExpectReply(250);
    TakeReply(outcome);
    ListFolder();
    ReportOutcome(std::move(outcome));
}

void FTPHandler::ChangeMode(const std::string& name, const std::string& digits) {
    control_.IssueCommand("SITE CHMOD " + digits + " " + name);
    // One reply, whatever it is: servers answer SITE commands with 200 or 250, or refuse them.
    auto reply = control_.ReadOneReply();
    // Any 2xx code counts as done: 200 / 100 and 250 / 100 are both 2.
    OperationOutcome outcome = Outcome(Operation::kChmod, reply && reply->code / 100 == 2);
    if (reply) {
        outcome.replyCode = reply->code;
        outcome.replyText = reply->lines.front();
    } else {
        outcome.error = "The server did not answer.";
    }
    ReportOutcome(std::move(outcome));
}

// The folder stored by the last PWD is used when there is one; an empty answer counts as unknown,
// since relative delete paths need a real folder.
std::optional<std::string> FTPHandler::CurrentFolder() {
    std::string folder = settings_->RemoteFolder();
    if (!folder.empty()) {
        return folder;
    }
    // Not asked yet: ask without telling the window anything new.
    control_.IssueCommand("PWD");
    if (!control_.ReadFolderReply([&](const std::string& f) { folder = f; }) || folder.empty()) {
        return std::nullopt;
    }
    return folder;
}

// The rows are copied on the window's thread through windows_.Call, so the worker never reads them
// while the window changes them. The whole plan is built before the first DELE or RMD, so a
// failure or stop while planning deletes nothing. During deleting, a refused entry is recorded
// with its reply and the rest go on; cancel and connection loss are checked only between entries.
void FTPHandler::DeleteItems(const std::shared_ptr<RowSource>& rows) {
    cancel_ = false;
    std::vector<RowSnapshot> snapshot;
    if (rows) {
        windows_.Call(window_, [&] { snapshot = rows->Rows(); });
    }
    OperationOutcome outcome;
    outcome.operation = Operation::kDelete;
    // The outcome is ok only when there is no error and every planned entry was removed.
    auto finish = [&](const std::string& error) {
        if (!error.empty()) {
            Log(error, kRed);
            outcome.error = error;
        }
        outcome.ok = outcome.error.empty() && outcome.notRemoved.empty();
        ReportOutcome(std::move(outcome));
    };
    // Entries are deleted by paths relative to this folder, so it must be known for certain.
    const std::optional<std::string> start = CurrentFolder();
    if (!start) {
        finish("The current folder is not known; nothing was deleted.");
        return;
    }
    std::vector<PlanEntry> plan;
    for (const RowSnapshot& row : snapshot) {
        if (!row.selected) {
            continue;
        }
        if (row.IsFolder()) {
            if (std::string problem = PlanFolder(row.name, *start, plan); !problem.empty()) {
                // A problem ending in a period gets only a space before the added sentence, so two
                // periods never meet.
                finish(problem + (problem.back() == '.' ? " " : ". ") + "Nothing was deleted.");
                return;
            }
        } else {
            plan.push_back({row.name, false});
        }
        if (CancelRequested() || stop_) {
            outcome.error = "Stopped before anything was deleted.";
            finish({});
            return;
        }
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlanEntry& entry = plan[i];
        control_.IssueCommand((entry.folder ? "RMD " : "DELE ") + entry.path);
        if (!control_.ExpectReply(250)) {
            const auto& reply = control_.LastFinalReply();
            outcome.notRemoved.push_back(
                {entry.path, entry.folder, reply ? reply->lines.front() : std::string()});
        }
        if (i + 1 < plan.size() && (CancelRequested() || control_.Lost())) {
            outcome.error = control_.Lost() ? "The connection broke before the delete ended."
                                            : "Stopped before the delete ended.";
            break;
        }
    }
    finish({});
}

// A depth-first walk with its own stack: each folder is entered through ListFolderEntries, and
// every file and the folder itself go into the plan after all its contents. For a folder "a"
// listing file "x" and folder "b" with file "y", the plan is a/x, a/b/y, a/b, a, so each RMD comes
// after the folder was emptied. Paths are built relative to the start folder.
std::string FTPHandler::PlanFolder(const std::string& path, const std::string& startFolder,
                                   std::vector<PlanEntry>& plan) {
    // Servers disagree on arguments to LIST, so each folder is entered and listed as it is, then
    // left for the start folder again; links are listed as links and never descended into. The
    // walk keeps its own stack: a server decides how deep its folders go.
    struct Frame {
        std::string path;
        std::vector<RemoteEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](const std::string& folder) -> std::string {
        // The check runs before a folder is listed: stack.size() counts the folders already open
        // above it, so a walk can hold at most maxWalkDepth + 1 of them.
        if (stack.size() > options_.maxWalkDepth) {
            return "The folder " + folder + " lies too deep below " + path + ".";
        }
        FolderEntries listed = ListFolderEntries(Listing(), folder);
        // Entries are removed by paths relative to the start folder: going on from anywhere else
        // would delete the wrong files.
        control_.IssueCommand("CWD " + startFolder);
        if (!control_.ExpectReply(250)) {
            return "Could not return to " + startFolder + ".";
        }
        if (!listed.outcome.ok) {
            return "Could not list " + folder + ": " +
                   (listed.outcome.replyText.empty() ? listed.outcome.error
                                                     : listed.outcome.replyText);
        }
        stack.push_back({folder, std::move(listed.entries), 0});
        return {};
    };
    if (std::string problem = enter(path); !problem.empty()) {
        return problem;
    }
    while (!stack.empty()) {
        if (CancelRequested() || stop_) {
            return {};  // the caller sees the stop and deletes nothing
        }
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            // All entries of this folder are planned, so the folder itself now follows them.
            plan.push_back({frame.path, true});
            stack.pop_back();
            continue;
        }
        const RemoteEntry& entry = frame.entries[frame.next++];
        const std::string child = frame.path + "/" + entry.name;
        if (entry.IsFolder()) {
            if (std::string problem = enter(child); !problem.empty()) {
                return problem;
            }
        } else {
            plan.push_back({child, false});
        }
    }
    return {};
}

// Abort messages are taken out of the queue ahead of their turn, since the queue is not read
// during a long delete. The flag stays set until DeleteItems clears it at its next start.
bool FTPHandler::CancelRequested() {
    if (queue_->TakeFirst([](const Message& m) { return m.id == UM_ABORT; })) {
        cancel_ = true;
    }
    return cancel_;
}

// The colour travels in the message's value field next to the text.
void FTPHandler::Log(const std::string& text, int colour) {
    Message message = MakeMessage(UM_LOG, text);
    message.value = colour;
    SendToWindow(std::move(message));
}

void FTPHandler::SendToWindow(Message message) {
    windows_.Send(window_, std::move(message));
}

void FTPHandler::SendToMain(Message message) {
    windows_.Send(mainWindow_, std::move(message));
}

}  // namespace kovra
