/*
 * Runs one connection on its own thread: Execute takes requests from the queue one at a time,
 * Dispatch hands each to a handler that talks to the server through session_, and every result
 * goes back to the window as a report (log lines, state, folder, entries, and an OperationDone per
 * outcome). Once logged in, the queue wait is timed so a keep-alive goes out when the session has
 * been idle for keepAliveIdle. stop_ is set by RequestStop, StopWorker, Fail and every disconnect,
 * and ends the loop, which then closes the control connection. A delete first plans every path by
 * walking the folders and removes nothing unless the whole plan was made.
 */
#include "core/ConnectionWorker.h"

#include <unordered_set>

#include "core/Login.h"
#include "core/RemotePath.h"

#include "core/Batcher.h"
#include "core/Sessions.h"

namespace kovra {

namespace {

// Copies only the options the session itself uses; the worker's dataSilenceLimit becomes the
// session's listingSilence.
FtpSessionOptions SessionOptions(const ConnectionWorkerOptions& options) {
    FtpSessionOptions session;
    session.data = options.data;
    session.listingSilence = options.dataSilenceLimit;
    session.listing = options.listing;
    session.reply = options.reply;
    return session;
}

}  // namespace

// The constructor is reached only through here, so the worker is always owned by a shared_ptr,
// which Start's shared_from_this requires.
std::shared_ptr<ConnectionWorker> ConnectionWorker::Create(Windows& windows, WindowId window,
                                                           ConnectionSettings settings,
                                                           ConnectionWorkerOptions options) {
    return std::shared_ptr<ConnectionWorker>(
        new ConnectionWorker(windows, window, std::move(settings), options));
}

// session_ is opened from settings_ after it has been moved in, so settings_ must stay declared
// before session_; the session's log lines go to the window through Log.
ConnectionWorker::ConnectionWorker(Windows& windows, WindowId window, ConnectionSettings settings,
                                   ConnectionWorkerOptions options)
    : windows_(windows),
      window_(window),
      settings_(std::move(settings)),
      options_(options),
      queue_(std::make_shared<ConnectionQueue>()),
      session_(
          OpenSession(settings_, SessionOptions(options_),
                      [this](const std::string& text, LogColour colour) { Log(text, colour); })) {}

ConnectionWorker::~ConnectionWorker() = default;

// shared_from_this throws unless the worker is owned by a shared_ptr, as Create ensures.
void ConnectionWorker::Start() {
    thread_.Start(shared_from_this(), [this] { Execute(); });
}

// Each step wakes a different wait: the posted request wakes the queue wait in Execute, and
// Shutdown wakes a read blocked inside the session.
void ConnectionWorker::RequestStop() {
    stop_ = true;
    queue_->Post(request::StopWorker{});  // wakes the loop
    session_->Shutdown();                 // wakes a blocked read
}

// Before login the wait is a fixed 60 s, so stop_ is rechecked at least that often. Once logged
// in, the wait ends when the keep-alive is due: with keepAliveIdle 30 s and the last command 20 s
// ago, it is 10 s, and never below 0.
void ConnectionWorker::Execute() {
    state_ = State::kDisconnected;
    while (!stop_) {
        auto wait = std::chrono::milliseconds(60000);
        if (state_ == State::kLoggedIn) {
            auto due = session_->LastCommandTime() + options_.keepAliveIdle;
            wait = std::max(std::chrono::milliseconds(0),
                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                due - std::chrono::steady_clock::now()));
        }
        // A timeout sends the keep-alive only if the idle time has really passed, so an early wake
        // sends nothing.
        if (auto message = queue_->Wait(wait)) {
            Dispatch(*message);
        } else if (state_ == State::kLoggedIn &&
                   std::chrono::steady_clock::now() >=
                       session_->LastCommandTime() + options_.keepAliveIdle) {
            SendKeepAlive();
        }
        // Runs after every request and every timeout, so a connection the server dropped is
        // noticed within one wait.
        CheckConnectionLost();
    }
    CloseControl();
    // Requests posted from now on are accepted and never handled.
    queue_->EndTaker();
}

// Only StopWorker, Connect, Disconnect and Abort are handled without an open session; any other
// request is dropped with a log line and gets no OperationDone.
void ConnectionWorker::Dispatch(const ConnectionRequest& request) {
    const bool needsConnection = !std::holds_alternative<request::StopWorker>(request) &&
                                 !std::holds_alternative<request::Connect>(request) &&
                                 !std::holds_alternative<request::Disconnect>(request) &&
                                 !std::holds_alternative<request::Abort>(request);
    if (needsConnection && !session_->IsOpen()) {
        // Nothing to talk to (the connect failed): the request has no effect.
        Log(kNoConnectionText, LogColour::kBlue);
        return;
    }
    // Abort only sets cancel_ here; a delete that is already running finds its Abort itself
    // through CancelRequested.
    std::visit(Overloaded{
                   [this](const request::StopWorker&) { stop_ = true; },
                   [this](const request::Connect&) { Connect(); },
                   [this](const request::Disconnect&) { Disconnect(); },
                   [this](const request::AskFolder&) { AskFolder(); },
                   [this](const request::ListFolder&) { ListFolder(); },
                   [this](const request::ChangeFolder& r) { ChangeFolder(r.name); },
                   [this](const request::MakeFolder& r) { MakeFolder(r.name); },
                   [this](const request::Rename& r) { RenameItem(r.from, r.to); },
                   [this](const request::SetPermissions& r) { ChangeMode(r.name, r.mode); },
                   [this](const request::Delete& r) { DeleteItems(r.entries); },
                   [this](const request::Abort&) { cancel_ = true; },
               },
               request);
}

// When the session is still open but lost or no longer connected, closing it reports the
// disconnect and sets stop_, which ends the worker.
void ConnectionWorker::CheckConnectionLost() {
    // The server closed the connection (or it broke) outside the connect step.
    if (session_->IsOpen() && (session_->Lost() || !session_->Connected())) {
        CloseControl();
    }
}

void ConnectionWorker::SendKeepAlive() {
    session_->KeepAlive();
}

// A TCP failure is reported as a failed login outcome carrying the error text; the state stays
// disconnected and no state report is sent.
void ConnectionWorker::Connect() {
    if (session_->Connected()) {
        return;  // one connection per worker
    }
    Log("Trying to connect with " + settings_.host, LogColour::kBlack);
    try {
        session_->Connect(options_.connectTimeout);
    } catch (const platform::TcpError& error) {
        Log(error.what(), LogColour::kRed);
        OperationOutcome outcome;
        outcome.operation = Operation::kLogin;
        outcome.error = error.what();
        ReportOutcome(std::move(outcome));
        return;
    }
    OnConnected();
}

// A failure at the greeting reports only the outcome. Otherwise the state report comes first and
// the outcome after it, and a successful login counts only if AfterLogin reached kLoggedIn, which
// it does not once stop_ was set (for example by a PWD reply that could not be read).
void ConnectionWorker::OnConnected() {
    Log("Connection Established", LogColour::kBlack);
    connected_ = true;
    state_ = State::kConnected;
    LoginResult login = session_->LogIn();
    OperationOutcome outcome;
    outcome.operation = Operation::kLogin;
    outcome.ok = login.Ok();
    outcome.replyCode = login.replyCode;
    outcome.replyText = login.replyText;
    outcome.error = login.failure;
    outcome.untrustedCertificate = std::move(login.untrustedCertificate);
    outcome.certificateChanged = login.certificateChanged;
    outcome.untrustedHostKey = std::move(login.untrustedHostKey);
    if (login.failedAt == LoginResult::Step::kGreeting) {
        Fail(login.failure);
        ReportOutcome(std::move(outcome));
        return;
    }
    if (!login.Ok()) {
        Fail(login.failure);
    } else {
        AfterLogin();
        outcome.ok = state_ == State::kLoggedIn;
    }
    ReportState();
    ReportOutcome(std::move(outcome));
}

// The start folder is converted to the server's character set; a name it cannot represent is
// logged and skipped, and the login still completes. ChangeFolder also lists the folder and
// reports its own outcomes, so these all reach the window before LoggedIn.
void ConnectionWorker::AfterLogin() {
    if (!settings_.startFolder.empty()) {
        // Typed into the settings, so in UTF-8 like any typed name.
        if (std::optional<std::string> folder = session_->Names().ToServer(settings_.startFolder)) {
            ChangeFolder(*folder);
        } else {
            Log(NoFormText(settings_.startFolder, settings_.charset), LogColour::kRed);
        }
        if (stop_) {
            return;
        }
    }
    state_ = State::kLoggedIn;
    dataProtected_ = session_->DataProtected();
    SendToWindow(report::LoggedIn{dataProtected_});
}

// Setting stop_ here means that any disconnect, requested or not, ends the worker's loop.
void ConnectionWorker::OnDisconnected() {
    connected_ = false;
    dataProtected_ = false;
    Log("Disconnected", LogColour::kBlack);
    state_ = State::kDisconnected;
    stop_ = true;
    ReportState();
}

// The disconnect is logged and reported only when Close returns true; the loop's end calls this
// again after Fail or Disconnect.
void ConnectionWorker::CloseControl() {
    if (session_->Close()) {
        OnDisconnected();
    }
}

void ConnectionWorker::Disconnect() {
    CloseControl();
}

// Ends the worker as well as closing the connection, so any failure routed here is final for this
// worker.
void ConnectionWorker::Fail(const std::string& text) {
    Log(text, LogColour::kRed);
    stop_ = true;
    CloseControl();
}

// The callback sends the window both the server's form of the folder and its shown form, and
// caches the server form for DeleteItems. A PWD reply that cannot be read fails the whole
// connection.
bool ConnectionWorker::ReportFolder() {
    std::optional<std::string> folder = session_->CurrentFolder([this](const std::string& f) {
        SendToWindow(report::FolderChanged{f, session_->Names().ToShown(f)});
        currentFolder_ = f;
    });
    if (!folder) {
        Fail("Invalid server response.");
        return false;
    }
    return true;
}

// The outcome takes the PWD reply's code and text, but whether it counts as ok comes only from
// ReportFolder.
void ConnectionWorker::AskFolder() {
    // Decided by the PWD reply; Fail has already said so when it could not be read.
    const bool ok = ReportFolder();
    OperationOutcome outcome = Outcome(Operation::kPwd, session_->LastReply());
    outcome.ok = ok;
    ReportOutcome(std::move(outcome));
}

// PWD is asked even after a failed CWD, so the folder the window shows stays the server's. The
// listing runs only on success and sends its own kList outcome, so the window gets that outcome
// before this kChangeDir one.
void ConnectionWorker::ChangeFolder(const std::string& name) {
    const SessionReply reply = session_->ChangeFolder(name);
    const bool changed = reply.ok;
    OperationOutcome outcome = Outcome(Operation::kChangeDir, reply);
    if (!ReportFolder()) {
        outcome.ok = false;
        outcome.error = "Invalid server response.";
    }
    if (changed && !stop_) {
        ListFolder();
    }
    ReportOutcome(std::move(outcome));
}

// Builds an outcome for the operation from the session's reply.
OperationOutcome ConnectionWorker::Outcome(Operation operation, const SessionReply& reply) {
    OperationOutcome outcome;
    outcome.operation = operation;
    Take(outcome, reply);
    return outcome;
}

// A reply code of 0 means no server answer: the reply's error text is used instead, but only if no
// error was already set. ok is always copied.
void ConnectionWorker::Take(OperationOutcome& outcome, const SessionReply& reply) {
    outcome.ok = reply.ok;
    if (reply.code != 0) {
        outcome.replyCode = reply.code;
        outcome.replyText = reply.text;
    } else if (outcome.error.empty()) {
        outcome.error = reply.error;
    }
}

void ConnectionWorker::ReportOutcome(OperationOutcome outcome) {
    SendToWindow(
        report::OperationDone{std::make_shared<const OperationOutcome>(std::move(outcome))});
}

// Entries and, when rawListing is set, raw lines are batched separately. Both batchers live on
// this stack frame and the callbacks hold them by reference, so List must not keep the callbacks
// after it returns.
void ConnectionWorker::ListFolder() {
    using EntryBatcher = Batcher<RemoteEntry>;
    EntryBatcher batcher(
        [this](EntryBatcher::Batch batch) { SendToWindow(report::Entries{std::move(batch)}); });
    ListingCallbacks callbacks;
    callbacks.started = [this] { SendToWindow(report::ListingStarted{}); };
    callbacks.entry = [&batcher](RemoteEntry entry) { batcher.Add(std::move(entry)); };
    using LineBatcher = Batcher<std::string>;
    LineBatcher lines(
        [this](LineBatcher::Batch batch) { SendToWindow(report::ListingLines{std::move(batch)}); });
    if (options_.rawListing) {
        callbacks.rawLine = [&lines](const std::string& line) { lines.Add(line); };
    }
    // The last rows reach the window before the final reply is read and logged, as they came.
    callbacks.ended = [&batcher, &lines] {
        // Raw lines go out before the last entries, in the same order as the batches sent during
        // the listing.
        lines.SendRest();
        batcher.SendRest();
    };
    // While the data pauses, the stop check is the reader's only call out: it sends a due batch
    // too, and comes often enough that entries wait little longer than the batch delay.
    callbacks.stop = [this, &batcher, &lines] {
        lines.SendIfDue();
        batcher.SendIfDue();
        // Returning true ends the listing when the worker is stopping or the connection is lost.
        return stop_ || session_->Lost();
    };
    // With the default 50 ms batch delay, the stop check runs every 25 ms, so a due batch waits at
    // most about that long beyond its delay.
    callbacks.stopPoll = EntryBatcher::kMaxDelay / 2;
    ListingOutcome listing = session_->List(callbacks);
    // A listing that failed before it started is not logged here; its error is only in the
    // outcome.
    if (listing.started && !listing.ok) {
        // The rows shown are not the whole folder.
        Log("The listing is incomplete: " + listing.error, LogColour::kRed);
    }
    OperationOutcome outcome;
    outcome.operation = Operation::kList;
    outcome.ok = listing.ok;
    outcome.replyCode = listing.replyCode;
    outcome.replyText = listing.replyText;
    outcome.error = listing.error;
    ReportOutcome(std::move(outcome));
}

// The list is refreshed whether or not MKD succeeded; the kList outcome reaches the window before
// this kMakeDir one.
void ConnectionWorker::MakeFolder(const std::string& name) {
    OperationOutcome outcome =
        Outcome(Operation::kMakeDir, session_->MakeFolder(TypedFolderPath(name)));
    ListFolder();
    ReportOutcome(std::move(outcome));
}

// accepted is set by the session; only an accepted rename refreshes the list.
void ConnectionWorker::RenameItem(const std::string& oldName, const std::string& newName) {
    bool accepted = false;
    OperationOutcome outcome =
        Outcome(Operation::kRename, session_->Rename(oldName, newName, accepted));
    if (!accepted) {
        ReportOutcome(std::move(outcome));
        return;  // the list stays as it is
    }
    ListFolder();
    ReportOutcome(std::move(outcome));
}

// Sends the outcome only; the list is not refreshed after a permission change.
void ConnectionWorker::ChangeMode(const std::string& name, const std::string& digits) {
    ReportOutcome(Outcome(Operation::kChmod, session_->SetPermissions(name, digits)));
}

// The folder cached by ReportFolder is used first. Otherwise PWD is asked without a callback, so
// the window gets no FolderChanged report and nothing is cached. An empty answer counts as
// unknown, which lets callers rely on a non-empty folder.
std::optional<std::string> ConnectionWorker::CurrentFolder() {
    if (!currentFolder_.empty()) {
        return currentFolder_;
    }
    // Not asked yet: ask without telling the window anything new.
    std::optional<std::string> folder = session_->CurrentFolder();
    if (!folder || folder->empty()) {
        return std::nullopt;
    }
    return folder;
}

// cancel_ is cleared first, so an Abort handled before this delete began has no effect on it.
void ConnectionWorker::DeleteItems(const std::vector<RemoteEntry>& entries) {
    cancel_ = false;
    OperationOutcome outcome;
    outcome.operation = Operation::kDelete;
    // The delete counts as ok only with no error and every planned item removed.
    auto finish = [&](const std::string& error) {
        if (!error.empty()) {
            Log(error, LogColour::kRed);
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
    std::unordered_set<std::string> links;
    // Only needed when the session reports that its listings do not show links and a folder row
    // was selected; the start folder is then listed once to find which folder rows are really
    // links.
    if (!session_->ListShowsLinks() &&
        std::any_of(entries.begin(), entries.end(),
                    [](const RemoteEntry& row) { return row.IsFolder(); })) {
        // A folder row may be a link to a folder: the walk's own listing tells, and a link is
        // deleted, never what it points to.
        FolderEntries here = session_->ListFolder(
            *start, [this] { return stop_ || session_->Lost(); }, WalkListing::kNamesAndKinds);
        if (!here.outcome.ok) {
            finish("Could not list " + *start + "; nothing was deleted.");
            return;
        }
        for (const RemoteEntry& entry : here.entries) {
            if (entry.kind == EntryKind::kLink) {
                links.insert(entry.name);
            }
        }
    }
    std::vector<RemovalItem> plan;
    // Folders are entered by their whole path when the start folder has one, so the walk need
    // not return to it after each folder, only once at its end.
    const bool whole = start->front() == '/';
    bool walked = false;
    std::string problem;
    bool stopped = false;
    // Folders expand into many plan items with their contents first; files and links are one item
    // each. The loop stops at the first problem or stop.
    for (const RemoteEntry& row : entries) {
        if (row.IsFolder() && links.count(row.name) == 0) {
            walked = true;
            problem = PlanFolder(row.name, *start, whole, plan);
        } else {
            plan.push_back({row.name, false});
        }
        stopped = CancelRequested() || stop_;
        if (!problem.empty() || stopped) {
            break;
        }
    }
    // Entries are removed by paths relative to the start folder: going on from anywhere else
    // would delete the wrong files. After a failed walk the window still stands there too.
    if (walked && whole && !session_->ChangeFolder(*start).ok && problem.empty()) {
        problem = "Could not return to " + *start + ".";
    }
    if (!problem.empty()) {
        // A problem that already ends in a period gets one space; "Could not list a: 550 No"
        // becomes "Could not list a: 550 No. Nothing was deleted."
        finish(problem + (problem.back() == '.' ? " " : ". ") + "Nothing was deleted.");
        return;
    }
    if (stopped) {
        outcome.error = "Stopped before anything was deleted.";
        finish({});
        return;
    }
    // Replies come in plan order, one per item attempted, and stop short of the plan when
    // cancelled or broken, so reply i belongs to plan[i].
    const std::vector<SessionReply> replies =
        session_->Remove(plan, [this] { return CancelRequested() || stop_; });
    // A failed reply with code 0 is an item the server never answered.
    bool unanswered = false;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (!replies[i].ok) {
            outcome.notRemoved.push_back({plan[i].path, plan[i].folder, replies[i].text});
            unanswered = unanswered || replies[i].code == 0;
        }
    }
    // A lost connection is blamed only if an item got no answer or the plan was not finished;
    // otherwise a short reply list means a stop. Items never reached are not listed in notRemoved.
    if (session_->Lost() && (unanswered || replies.size() < plan.size())) {
        outcome.error = "The connection broke before the delete ended.";
    } else if (replies.size() < plan.size()) {
        outcome.error = "Stopped before the delete ended.";
    }
    finish({});
}

// Walks depth first and plans each folder after everything in it, so every folder is empty when it
// is removed. For path "a" holding file f and folder b that holds g, the plan is a/f, a/b/g, a/b,
// a.
std::string ConnectionWorker::PlanFolder(const std::string& path, const std::string& startFolder,
                                         bool whole, std::vector<RemovalItem>& plan) {
    // Servers disagree on arguments to LIST, so each folder is entered and listed as it is; links
    // are listed as links and never descended into. Without a whole path to enter a folder by,
    // the walk returns to the start folder after each one. It keeps its own stack: a server
    // decides how deep its folders go.
    struct Frame {
        std::string path;
        std::vector<RemoteEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    // startFolder is never empty here, and base ends in exactly one slash: "/" stays "/", "/home"
    // becomes "/home/".
    const std::string base = startFolder.back() == '/' ? startFolder : startFolder + "/";
    auto enter = [&](const std::string& folder) -> std::string {
        // The check runs before a frame is pushed, so up to maxWalkDepth + 1 levels are entered:
        // with 2, a, a/b and a/b/c are listed and a/b/c/d is refused.
        if (stack.size() > options_.maxWalkDepth) {
            return "The folder " + folder + " lies too deep below " + path + ".";
        }
        FolderEntries listed = session_->ListFolder(
            whole ? base + folder : folder, [this] { return stop_ || session_->Lost(); },
            WalkListing::kNamesAndKinds);
        // Without whole paths the return to the start folder follows every listing, even a failed
        // one, before its result is checked.
        if (!whole && !session_->ChangeFolder(startFolder).ok) {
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
            // cancel_ stays set, so the caller's own check in DeleteItems sees this stop too.
            return {};  // the caller sees the stop and deletes nothing
        }
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            plan.push_back({frame.path, true});
            stack.pop_back();
            continue;
        }
        // The kind and the child path are taken before enter, which can grow the stack and move
        // the frame that entry refers to.
        const RemoteEntry& entry = frame.entries[frame.next++];
        // Paths stay relative to the start folder, such as "a/b", the form the plan and Remove
        // use.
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

// Pulls the first Abort out of the queue ahead of any earlier requests, so a running delete can be
// stopped; cancel_ stays true until the next DeleteItems clears it.
bool ConnectionWorker::CancelRequested() {
    if (queue_->TakeFirst(
            [](const ConnectionRequest& r) { return std::holds_alternative<request::Abort>(r); })) {
        cancel_ = true;
    }
    return cancel_;
}

// Log lines are reports like any other, sent to the window in order.
void ConnectionWorker::Log(const std::string& text, LogColour colour) {
    SendToWindow(report::LogLine{text, colour});
}

// Every report to the window goes through here, addressed to window_.
void ConnectionWorker::SendToWindow(WorkerReport report) {
    windows_.Send(window_, std::move(report));
}

// Sends the window the worker's current connected and data-protected flags.
void ConnectionWorker::ReportState() {
    SendToWindow(report::ConnectionState{connected_, dataProtected_});
}

}  // namespace kovra
