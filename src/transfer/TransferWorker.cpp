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
            // A request with a failed part is not done: the user must see that something is
            // missing.
            if (AnyFailedBelow(target_.request)) {
                RunOnQueue([this](TransferQueue& q) { q.SetFailed(target_.request); });
            } else {
                SetStateImage(target_.request, kImageDone);
            }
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
    LoginResult login =
        LogIn(*control_, {settings_.Username(), settings_.Password(), settings_.TransferType()},
              {kTransferReplyTimeout, kTransferReplyTimeout, ControlConnection::kReplyTimeout});
    if (!login.Ok()) {
        Fail(login.failure);
        return false;
    }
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

// The items of one folder and how far the walk has come through them. The top level is the
// request's own item list, left where it is; the levels below own their items.
struct TransferWorker::WalkLevel {
    std::vector<file_info>* items = nullptr;
    std::size_t next = 0;
    std::unique_ptr<std::vector<file_info>> owned;
};

void TransferWorker::TransferItems(std::vector<file_info>& items) {
    std::vector<WalkLevel> stack;
    stack.push_back({&items, 0, nullptr});
    auto finished = [this](const file_info& item) {
        RunOnQueue([&](TransferQueue& q) {
            const QueueEntry* e = q.Find(item.Entry);
            if (e != nullptr && !e->Failed) {
                q.SetStateImage(item.Entry, kImageDone);
            }
        });
    };
    while (!stack.empty()) {
        WalkLevel& level = stack.back();
        if (level.next == level.items->size()) {
            stack.pop_back();
            if (!stack.empty()) {
                finished((*stack.back().items)[stack.back().next - 1]);
            }
            continue;
        }
        if (AbortCheck()) {
            FinishInterrupted(stack, false);
            return;
        }
        file_info& item = (*level.items)[level.next++];
        if (!item.IsFolder) {
            TransferFile(item);
            if (abort_) {
                FinishInterrupted(stack, true);
                return;
            }
            finished(item);
            continue;
        }
        if (stack.size() > options_.maxWalkDepth) {
            FileFailed(item.Entry, "Not walked into, too deep below the transfer: " + item.Name);
            continue;
        }
        auto children = FolderItems(item);
        if (abort_) {
            FinishInterrupted(stack, true);
            return;
        }
        if (children) {
            auto owned = std::make_unique<std::vector<file_info>>(std::move(*children));
            std::vector<file_info>* below = owned.get();
            stack.push_back({below, 0, std::move(owned)});
        }
    }
}

void TransferWorker::FinishInterrupted(const std::vector<WalkLevel>& stack, bool deepestRan) {
    // The interrupted item and the folders around it are finished with.
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const WalkLevel& level = stack[i];
        if (level.next > 0 && (i + 1 < stack.size() || deepestRan)) {
            SetStateImage((*level.items)[level.next - 1].Entry, kImageDone);
        }
    }
}

bool TransferWorker::AnyFailedBelow(EntryId entry) {
    bool failed = false;
    RunOnQueue([&](TransferQueue& q) {
        std::vector<EntryId> pending = q.Children(entry);
        while (!pending.empty() && !failed) {
            EntryId id = pending.back();
            pending.pop_back();
            if (const QueueEntry* e = q.Find(id)) {
                failed = e->Failed;
                const auto& below = q.Children(id);
                pending.insert(pending.end(), below.begin(), below.end());
            }
        }
    });
    return failed;
}

ListingSetup TransferWorker::Listing() {
    return ListingSetup{*control_,
                        settings_.IsPassive(),
                        random_,
                        options_.data,
                        options_.dataSilenceLimit,
                        options_.listing,
                        [this] { return AbortCheck() || !control_->Connected(); }};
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

void TransferWorker::LeaveOut(const std::string& reason) {
    Log(reason);
    RunOnQueue([&](TransferQueue& q) { q.CountLeftOut(target_.request); });
}

void TransferWorker::FileSkipped(EntryId entry, std::int64_t size) {
    RunOnQueue([&](TransferQueue& q) { q.SetSkipped(entry); });
    CountSkipped(entry, size);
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
