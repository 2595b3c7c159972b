#include "core/FTPHandlerThread.h"

#include "window/ListingParser.h"

namespace kovra {

std::shared_ptr<FTPHandler> FTPHandler::Create(Windows& windows, WindowId window,
                                               WindowId mainWindow,
                                               std::shared_ptr<TConfig> settings,
                                               FTPHandlerOptions options) {
    return std::shared_ptr<FTPHandler>(
        new FTPHandler(windows, window, mainWindow, std::move(settings), options));
}

FTPHandler::FTPHandler(Windows& windows, WindowId window, WindowId mainWindow,
                       std::shared_ptr<TConfig> settings, FTPHandlerOptions options)
    : windows_(windows),
      window_(window),
      mainWindow_(mainWindow),
      settings_(std::move(settings)),
      options_(options),
      queue_(std::make_shared<WorkerQueue>()),
      control_([this](const std::string& text, int colour) { Log(text, colour); }) {}

FTPHandler::~FTPHandler() = default;

void FTPHandler::Start() {
    thread_.Start(shared_from_this(), [this] { Execute(); });
}

void FTPHandler::RequestStop() {
    stop_ = true;
    queue_->Post(MakeMessage(UM_STOP_WORKER));  // wakes the loop
    control_.Shutdown();                        // wakes a blocked read
}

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
            ReportFolder();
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
        return;
    }
    OnConnected();
}

void FTPHandler::OnConnected() {
    Log("Connection Established", kBlack);
    settings_->SetConnected(true);
    state_ = stConnected;
    if (!control_.ExpectReply(220)) {
        Fail("Invalid server Greeting.");
        return;
    }
    Login();
    SendToMain(MakeMessage(UM_CONNECTION_STATE));
}

void FTPHandler::Login() {
    control_.IssueCommand("USER " + settings_->Username());
    if (!control_.ExpectReply(331)) {
        Fail("Invalid server response.");
        return;
    }
    control_.IssueHidden("PASS " + settings_->Password(), "PASS *******");
    if (!control_.ExpectReply(230)) {
        Fail("Authentication failed.");
        return;
    }
    control_.IssueCommand("SYST");
    control_.ReadSystemReply();
    control_.IssueCommand("TYPE " + settings_->TransferType());
    control_.ReadOneReply();
    const std::string folder = settings_->DefaultRemoteFolder();
    if (!folder.empty()) {
        ChangeFolder(folder);
        if (stop_) {
            return;
        }
    }
    state_ = stLoggedIn;
    SendToWindow(MakeMessage(UM_LOGGED_IN));
}

void FTPHandler::OnDisconnected() {
    settings_->SetConnected(false);
    Log("Disconnected", kBlack);
    state_ = stDisconnected;
    stop_ = true;
    SendToMain(MakeMessage(UM_CONNECTION_STATE));
}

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

void FTPHandler::ReportFolder() {
    control_.IssueCommand("PWD");
    bool ok = control_.ReadFolderReply([this](const std::string& folder) {
        Message message = MakeMessage(UM_REMOTE_DIR, folder);
        SendToWindow(std::move(message));
        settings_->SetRemoteFolder(folder);
    });
    if (!ok) {
        Fail("Invalid server response.");
    }
}

void FTPHandler::ChangeFolder(const std::string& name) {
    control_.IssueCommand(name == ".." ? std::string("CDUP") : "CWD " + name);
    bool changed = control_.ExpectReply(250);
    ReportFolder();
    if (changed && !stop_) {
        ListFolder();
    }
}

bool FTPHandler::RunListing(const std::string& command, const std::function<void()>& onStart,
                            const std::function<void(const std::string&)>& onLine) {
    DataConnection data(control_, settings_->IsPassive(), random_, options_.data);
    if (!data.Prepare()) {
        return false;  // the refusal is in the log already
    }
    if (data.Start(command) == nullptr) {
        return false;  // refused (nothing is read), or no data connection
    }
    onStart();
    data.ReadLines([this] { return control_.Lost(); }, options_.dataSilenceLimit, onLine);
    data.Finish();
    return true;
}

void FTPHandler::ListFolder() {
    RunListing(
        "LIST", [this] { SendToWindow(MakeMessage(UM_LIST_START)); },
        [this](const std::string& line) { SendToWindow(MakeMessage(UM_LIST_LINE, line)); });
}

void FTPHandler::MakeFolder(std::string name) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    control_.IssueCommand("MKD " + name);
    control_.ExpectReply(257);
    ListFolder();
}

void FTPHandler::RenameItem(const std::string& oldName, const std::string& newName) {
    control_.IssueCommand("RNFR " + oldName);
    if (!control_.ExpectReply(350)) {
        return;  // no RNTO, and the list stays as it is
    }
    control_.IssueCommand("RNTO " + newName);
    control_.ExpectReply(250);
    ListFolder();
}

void FTPHandler::ChangeMode(const std::string& name, const std::string& digits) {
    control_.IssueCommand("SITE CHMOD " + digits + " " + name);
    control_.ReadOneReply();
}

std::string FTPHandler::CurrentFolder() {
    std::string folder = settings_->RemoteFolder();
    if (!folder.empty()) {
        return folder;
    }
    // Not asked yet: ask without telling the window anything new.
    control_.IssueCommand("PWD");
    control_.ReadFolderReply([&](const std::string& f) { folder = f; });
    return folder;
}

void FTPHandler::DeleteItems(const std::shared_ptr<RowSource>& rows) {
    cancel_ = false;
    std::vector<RowSnapshot> snapshot;
    if (rows) {
        windows_.Call(window_, [&] { snapshot = rows->Rows(); });
    }
    const std::string start = CurrentFolder();
    std::vector<PlanEntry> plan;
    for (const RowSnapshot& row : snapshot) {
        if (row.selected && row.IsFolder()) {
            TreeEntries(row.name, start, plan);
            plan.push_back({row.name, true});
        } else if (row.selected) {
            plan.push_back({row.name, false});
        }
        if (CancelRequested() || stop_) {
            return;  // nothing is deleted
        }
    }
    for (const PlanEntry& entry : plan) {
        control_.IssueCommand((entry.folder ? "RMD " : "DELE ") + entry.path);
        control_.ExpectReply(250);
        if (CancelRequested() || control_.Lost()) {
            return;
        }
    }
}

void FTPHandler::TreeEntries(const std::string& path, const std::string& startFolder,
                             std::vector<PlanEntry>& plan) {
    // Servers disagree on arguments to LIST, so the folder is entered and listed as it is; links
    // are listed as links and never descended into.
    std::vector<std::string> lines;
    control_.IssueCommand("CWD " + path);
    if (control_.ExpectReply(250)) {
        RunListing(
            "LIST -a", [] {}, [&](const std::string& line) { lines.push_back(line); });
    }
    control_.IssueCommand("CWD " + startFolder);
    control_.ExpectReply(250);
    for (const std::string& line : lines) {
        auto row = ParseListingLine(line);
        if (!row) {
            continue;
        }
        const std::string& name = row->columns[kColumnFileName];
        // A name with a slash cannot be an entry of this folder; following it could leave the tree.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            continue;
        }
        const std::string child = path + "/" + name;
        if (row->kind == 'd') {
            TreeEntries(child, startFolder, plan);
            plan.push_back({child, true});
        } else {
            plan.push_back({child, false});
        }
        if (CancelRequested() || stop_) {
            return;
        }
    }
}

bool FTPHandler::CancelRequested() {
    if (queue_->TakeFirst([](const Message& m) { return m.id == UM_ABORT; })) {
        cancel_ = true;
    }
    return cancel_;
}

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
