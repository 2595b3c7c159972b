#include "transfer/TransferWorker.h"

namespace kovra {

std::string JoinLocal(const std::string& folder, const std::string& relative) {
    if (folder.empty()) {
        return relative;
    }
    if (folder.back() == '/') {
        return folder + relative;
    }
    return folder + "/" + relative;
}

TransferWorker::TransferWorker(QueueTarget target, std::vector<file_info> items,
                               const TransferRequest& request, TransferOptions options)
    : options_(options),
      target_(target),
      items_(std::move(items)),
      queue_(std::make_shared<WorkerQueue>()) {
    settings_.SetHost(request.Host);
    settings_.SetUsername(request.Username);
    settings_.SetPassword(request.Password);
    settings_.SetConnectionType(request.ConnectionType);
    settings_.SetTransferType(request.TransferType);
    settings_.SetLocalFolder(request.LocalFolder);
    settings_.SetRemoteFolder(request.RemoteFolder);
    settings_.SetPort(request.Port);
}

TransferWorker::~TransferWorker() = default;

void TransferWorker::Start() {
    thread_.Start(shared_from_this(), [this] { Execute(); });
}

void TransferWorker::RequestAbort() {
    queue_->Post(MakeMessage(UM_ABORT));
}

void TransferWorker::Execute() {
    random_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    bool loggedIn = false;
    for (int attempt = 0; attempt < 3 && !loggedIn; ++attempt) {
        loggedIn = Login();
    }
    if (loggedIn) {
        SetStateImage(target_.request, RunningImage());
        RunOnQueue([](TransferQueue& q) { q.Repaint(); });
        for (auto& item : items_) {
            MakeTopEntry(item);
        }
        TransferItems(items_);
        if (!abort_) {
            SetStateImage(target_.request, kImageDone);
            RunOnQueue([](TransferQueue& q) { q.Repaint(); });
        }
        CloseControl();
    }
    queue_->EndTaker();
}

bool TransferWorker::Login() {
    control_ =
        std::make_unique<ControlConnection>([this](const std::string& text, int) { Log(text); });
    control_->SetQuietWhenClosed(true);
    const std::string host = settings_.Host();
    Log("Trying to connect with " + host);
    try {
        control_->Connect(host, static_cast<std::uint16_t>(settings_.Port()),
                          options_.connectTimeout);
    } catch (const platform::TcpError& e) {
        Log(e.what());
        return false;
    }
    Log("Connection Established");
    constexpr std::chrono::milliseconds kTransferReplyTimeout{3000};
    if (!control_->ExpectReplyWithin(220, kTransferReplyTimeout)) {
        Fail("Invalid server Greeting.");
        return false;
    }
    control_->IssueCommand("USER " + settings_.Username());
    if (!control_->ExpectReplyWithin(331, kTransferReplyTimeout)) {
        Fail("Invalid server response.");
        return false;
    }
    control_->IssueHidden("PASS " + settings_.Password(), "PASS *******");
    if (!control_->ExpectReplyWithin(230, ControlConnection::kReplyTimeout)) {
        Fail("Authentication failed.");
        return false;
    }
    control_->IssueCommand("SYST");
    control_->ReadSystemReply();
    control_->IssueCommand("TYPE " + settings_.TransferType());
    control_->ReadOneReply();
    return control_->Connected();
}

void TransferWorker::Fail(const std::string& text) {
    Log(text);
    if (control_ && control_->IsOpen()) {
        CloseControl();
        SetStateImage(target_.request, kImageFailed);
    }
}

void TransferWorker::CloseControl() {
    if (control_ && control_->Close()) {
        Log("Disconnected");
    }
}

void TransferWorker::Log(const std::string& text) {
    RunOnQueue([&](TransferQueue& q) { q.AppendLog(target_.log, text); });
}

bool TransferWorker::AbortCheck() {
    if (queue_->TakeFirst([](const Message& m) { return m.id == UM_ABORT; })) {
        abort_ = true;
    }
    return abort_;
}

void TransferWorker::TransferItems(std::vector<file_info>& items) {
    for (auto& item : items) {
        if (AbortCheck()) {
            return;
        }
        if (item.IsFolder) {
            TransferFolder(item);
        } else {
            TransferFile(item);
        }
        if (abort_) {
            // The interrupted item and the folders around it are finished with.
            SetStateImage(item.Entry, kImageDone);
            return;
        }
        RunOnQueue([&](TransferQueue& q) {
            const QueueEntry* e = q.Find(item.Entry);
            if (e != nullptr && !e->Failed) {
                q.SetStateImage(item.Entry, kImageDone);
            }
        });
    }
}

void TransferWorker::AbortTransfer(DataConnection& data) {
    control_->IssueCommand("ABOR");
    // Some servers answer ABOR only once the data connection is closed.
    data.Close();
    const auto deadline = std::chrono::steady_clock::now() + options_.abortReplyWait;
    while (std::chrono::steady_clock::now() < deadline && control_->Connected()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto reply = control_->ReadReply(left);
        if (!reply) {
            break;
        }
        // 426 (transfer aborted) comes first; 225 or 226 closes the exchange.
        if (reply->code == 225 || reply->code == 226) {
            break;
        }
    }
}

bool TransferWorker::RunOnQueue(const std::function<void(TransferQueue&)>& fn) {
    if (target_.windows == nullptr || target_.queue == nullptr) {
        return false;
    }
    TransferQueue* queue = target_.queue;
    return target_.windows->Call(target_.mainWindow, [&] { fn(*queue); });
}

EntryId TransferWorker::AddFolderEntry(EntryId parent, const std::string& name,
                                       const std::string& localPath) {
    EntryId id = kNoEntry;
    RunOnQueue([&](TransferQueue& q) { id = q.AddFolder(parent, name, localPath); });
    return id;
}

EntryId TransferWorker::AddFileEntry(EntryId parent, const std::string& name,
                                     const std::string& localPath, std::int64_t size) {
    EntryId id = kNoEntry;
    RunOnQueue([&](TransferQueue& q) { id = q.AddFile(parent, name, localPath, size); });
    return id;
}

void TransferWorker::AddSize(EntryId entry, std::int64_t n) {
    RunOnQueue([&](TransferQueue& q) { q.AddSize(entry, n); });
}

void TransferWorker::SetStateImage(EntryId entry, int image) {
    RunOnQueue([&](TransferQueue& q) { q.SetStateImage(entry, image); });
}

void TransferWorker::FileFailed(EntryId entry, const std::string& reason) {
    Log(reason);
    RunOnQueue([&](TransferQueue& q) { q.SetFailed(entry); });
}

EntryId TransferWorker::ParentOf(EntryId entry) {
    EntryId parent = kNoEntry;
    RunOnQueue([&](TransferQueue& q) {
        if (const QueueEntry* e = q.Find(entry)) {
            parent = e->Parent;
        }
    });
    return parent;
}

void TransferWorker::CountSkipped(EntryId entry, std::int64_t size) {
    EntryId parent = ParentOf(entry);
    RunOnQueue([&](TransferQueue& q) { q.AddBytes(parent, size); });
}

TransferWorker::Progress::Progress(TransferWorker& worker, EntryId entry, std::int64_t size)
    : worker_(worker),
      entry_(entry),
      parent_(worker.ParentOf(entry)),
      size_(size),
      lastFlush_(std::chrono::steady_clock::now()) {}

void TransferWorker::Progress::Add(std::int64_t bytes) {
    done_ += bytes;
    unsent_ += bytes;
    if (std::chrono::steady_clock::now() - lastFlush_ >= worker_.options_.progressInterval) {
        Flush(false);
    }
}

void TransferWorker::Progress::Tick() {
    if (unsent_ > 0 &&
        std::chrono::steady_clock::now() - lastFlush_ >= worker_.options_.progressInterval) {
        Flush(false);
    }
}

void TransferWorker::Progress::Finish() {
    Flush(true);
}

void TransferWorker::Progress::Flush(bool final) {
    std::int64_t percent = 0;
    if (size_ > 0) {
        percent = std::min<std::int64_t>(100, done_ * 100 / size_);
    } else if (final) {
        percent = 100;  // an empty file is complete once it ended
    }
    std::int64_t bytes = unsent_;
    unsent_ = 0;
    lastFlush_ = std::chrono::steady_clock::now();
    EntryId entry = entry_;
    EntryId parent = parent_;
    worker_.RunOnQueue([&](TransferQueue& q) {
        q.SetProgress(entry, percent);
        q.AddBytes(parent, bytes);
    });
}

}  // namespace kovra
