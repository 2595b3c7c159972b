#include "transfer/DownloadWorker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/RemotePath.h"
#include "platform/UniqueFd.h"
#include "transfer/LocalDigest.h"

namespace kovra {
std::string OverwriteQuestionText(const std::string& name) {
    return "There is already a file named \"" + name + "\" exist. Do you want to overwrite it ?";
}

namespace {

std::string NameNotLocal(const std::string& remotePath) {
    return "Cannot receive " + remotePath + ": its name cannot be a local file name";
}

std::string KeptPart(const std::string& local, const std::string& part) {
    return "The incomplete download of " + local + " stays in " + part;
}

// The folder part of a relative path ("" for a name in the top folder).
std::string ParentFolder(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Writes all of data, going on after interruptions; false with errno set when it cannot.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::shared_ptr<DownloadWorker> DownloadWorker::Create(QueueTarget target,
                                                       std::vector<TransferItem> items,
                                                       const TransferRoute& request,
                                                       TransferOptions options) {
    return std::shared_ptr<DownloadWorker>(
        new DownloadWorker(target, std::move(items), request, options));
}

std::shared_ptr<TransferWorker> DownloadWorker::NewHelper() {
    return Create(target_, items_, route_, options_);
}

RateLimit* DownloadWorker::Limit() const {
    return options_.limits ? &options_.limits->download : nullptr;
}

void DownloadWorker::MakeTopEntry(TransferItem& item) {
    if (!IsSafeLocalName(item.name)) {
        // Shown and failed, never dropped in silence: the user chose it.
        item.entry = item.isFolder ? AddFolderEntry(target_.request, item.name, "")
                                   : AddFileEntry(target_.request, item.name, "", item.size);
        FileFailed(item.entry, NameNotLocal(Shown(item.remotePath)));
    } else if (item.isFolder) {
        item.entry = AddLocalFolder(target_.request, item.name, item.name);
    } else {
        item.entry = AddFileEntry(target_.request, item.name, "", item.size);
        AddSize(item.entry, item.size);
    }
}

std::string DownloadWorker::CreateLocalFolder(const std::string& relative) {
    const std::string path = JoinLocal(route_.localFolder, relative);
    const MakeFolderResult result = MakeFolderBelow(route_.localFolder, relative);
    if (result.made == FolderMade::kCreated) {
        Log("Created " + path);
        return {};
    }
    Log("Error creating " + path);  // a real folder already there receives the files all the same
    if (result.made == FolderMade::kFailed) {
        std::string reason = "Cannot receive into " + path + ": " + result.error;
        Log(reason);
        return reason;
    }
    return {};
}

EntryId DownloadWorker::AddLocalFolder(EntryId parent, const std::string& name,
                                       const std::string& relative) {
    const std::string failure = CreateLocalFolder(relative);
    const EntryId entry = AddFolderEntry(parent, name, JoinLocal(route_.localFolder, relative));
    if (!failure.empty()) {
        SetState(entry, EntryState::kFailed, failure);
    }
    return entry;
}

bool DownloadWorker::EntryFailed(EntryId entry) {
    bool failed = false;
    RunOnQueue([&](TransferQueue& q) {
        const QueueEntry* e = q.Find(entry);
        failed = e != nullptr && e->state == EntryState::kFailed;
    });
    return failed;
}

std::optional<std::vector<TransferItem>> DownloadWorker::FolderItems(TransferItem& folder) {
    if (EntryFailed(folder.entry)) {
        return std::nullopt;  // its local folder could not be made: nothing below is received
    }
    FolderEntries listed = ListFolder(folder.remotePath);
    if (!listed.outcome.ok) {
        // A part of a listing is not the folder: receiving it would pass the rest off as done.
        FileFailed(folder.entry, "Could not list " + Shown(folder.remotePath) + ": " +
                                     (listed.outcome.replyCode >= 400 ? listed.outcome.replyText
                                                                      : listed.outcome.error));
        return std::nullopt;
    }
    std::vector<TransferItem> children;
    for (const RemoteEntry& entry : listed.entries) {
        // The local copy takes the name as shown; the server is asked by its own bytes.
        const std::string& name = entry.ShownName();
        if (!IsSafeLocalName(name)) {
            const EntryId failed =
                entry.IsFolder() ? AddFolderEntry(folder.entry, name, "")
                                 : AddFileEntry(folder.entry, name, "", entry.size.value_or(0));
            FileFailed(failed, NameNotLocal(Shown(RemoteChild(folder.remotePath, entry.name))));
            continue;
        }
        TransferItem child;
        child.name = name;
        child.localPath = folder.localPath + "/" + name;
        child.remotePath = RemoteChild(folder.remotePath, entry.name);
        if (entry.kind == EntryKind::kLink && IsRemoteFolder(child.remotePath)) {
            // The listing cannot tell what a link points to; a folder behind one may lie
            // anywhere on the server, or hold the link itself.
            LeaveOut("Left out the link to a folder " + Shown(child.remotePath));
            continue;
        }
        const std::string local = JoinLocal(route_.localFolder, child.localPath);
        if (entry.IsFolder()) {
            child.isFolder = true;
            child.entry = AddLocalFolder(folder.entry, name, child.localPath);
        } else {
            child.size = entry.size.value_or(0);
            child.entry = AddFileEntry(folder.entry, name, local, child.size);
            AddSize(child.entry, child.size);
        }
        children.push_back(std::move(child));
    }
    return children;
}

bool DownloadWorker::IsRemoteFolder(const std::string& remotePath) {
    return session_->ChangeFolder(remotePath).ok;
}

DownloadWorker::Existing DownloadWorker::AskOverwrite(const TransferItem& file, bool canResume) {
    // One question at a time, however many connections the request has.
    const std::unique_lock<std::mutex> turn = Crew().QuestionTurn();
    if (Crew().skipAll) {
        return Existing::kKeep;
    }
    if (Crew().overwriteAll) {
        return Existing::kReplace;
    }
    OverwriteAnswer answer = OverwriteAnswer::kNotAnswered;
    if (target_.windows != nullptr) {
        target_.windows->Send(target_.mainWindow,
                              report::OverwriteQuestion{file.name, canResume, &answer});
    }
    // Stopped while the question was open: the file stays, and the walk ends at this check.
    if (AbortCheck()) {
        return Existing::kKeep;
    }
    switch (answer) {
        case OverwriteAnswer::kYes:
            return Existing::kReplace;
        case OverwriteAnswer::kYesToAll:
            Crew().overwriteAll = true;
            return Existing::kReplace;
        case OverwriteAnswer::kResume:
            // Only offered when it can be; a front end that answers it anyway replaces nothing.
            return canResume ? Existing::kResume : Existing::kKeep;
        case OverwriteAnswer::kNo:
            return Existing::kKeep;
        case OverwriteAnswer::kNoToAll:
            Crew().skipAll = true;
            return Existing::kKeep;
        case OverwriteAnswer::kNotAnswered:
        case OverwriteAnswer::kClosed:
            // Only a Yes replaces a file: a question closed, left unanswered or asked where
            // nobody can answer keeps it.
            Log("Kept " + JoinLocal(route_.localFolder, file.localPath) +
                ": the question was not answered");
            return Existing::kKeep;
    }
    return Existing::kKeep;
}

std::optional<std::int64_t> DownloadWorker::RemoteSize(const TransferItem& file) {
    if (std::optional<std::int64_t> size = session_->FileSize(file.remotePath)) {
        return size;
    }
    // A listed size of 0 may only mean the listing did not tell it.
    return file.size > 0 ? std::optional(file.size) : std::nullopt;
}

std::optional<ResumePoint> DownloadWorker::StartOf(const TransferItem& file,
                                                   const DownloadTarget& target) {
    const bool exists = target.Exists();
    const LocalCopy copy{target.FileSize(), target.PartSize()};
    if (!exists && (options_.existing == ExistingFiles::kAsk || !copy.part)) {
        return ResumePoint{};
    }
    const std::optional<std::int64_t> remoteSize = RemoteSize(file);
    const std::optional<ResumePoint> point = DownloadResumePoint(copy, remoteSize);
    const std::string local = JoinLocal(route_.localFolder, file.localPath);
    if (options_.existing == ExistingFiles::kResume) {
        if (point || !exists) {
            // A partial file longer than the server's is received again whole.
            return point.value_or(ResumePoint{});
        }
        Log("Kept " + local + ": " + KeptCopyReason(copy.file, remoteSize, "the server's file"));
        return std::nullopt;
    }
    switch (AskOverwrite(file, point.has_value())) {
        case Existing::kReplace:
            return ResumePoint{};
        case Existing::kResume:
            return point;
        case Existing::kKeep:
            break;
    }
    return std::nullopt;
}

void DownloadWorker::TransferFile(TransferItem& file) {
    if (!IsSafeLocalName(file.name)) {
        return;  // failed when its entry was made
    }
    const std::string local = JoinLocal(route_.localFolder, file.localPath);
    // The file's folder is held open from here on: no link put in its way redirects the file.
    const DownloadTarget target = DownloadTarget::Open(route_.localFolder, file.localPath);
    if (!target.Error().empty()) {
        FileFailed(file.entry, "Cannot write " + local + ": " + target.Error());
        return;
    }
    const std::optional<ResumePoint> start = StartOf(file, target);
    if (!start) {
        FileSkipped(file.entry, file.size);
        return;
    }
    Receiving receiving{target, *start, Progress(*this, file.entry, file.size), {}, false, false};
    const FileRun run = WithRetries(file, [&] { return ReceiveOnce(file, receiving); });
    receiving.part.CloseNow();
    receiving.progress.Finish();
    if (run.end != FileEnd::kWhole && run.end != FileEnd::kStopped) {
        FileFailed(file.entry, run.failure);
    }
    if (run.end != FileEnd::kWhole && receiving.partOpened) {
        Log(KeptPart(local, PartPath(file, target)));
    }
}

std::string DownloadWorker::PartPath(const TransferItem& file, const DownloadTarget& target) const {
    return JoinLocal(route_.localFolder,
                     JoinLocal(ParentFolder(file.localPath), target.PartName()));
}

std::unique_ptr<RemoteFile> DownloadWorker::OpenRemote(const TransferItem& file,
                                                       std::int64_t& offset, std::string& reason) {
    if (offset > 0 && !session_->CanResume()) {
        Log(Shown(file.remotePath) +
            ": the server cannot resume files; the download starts "
            "again from byte 0");
        offset = 0;
    }
    std::unique_ptr<RemoteFile> remote = session_->OpenDownload(file.remotePath, offset, reason);
    if (!remote && offset > 0 && !session_->CanResume() && session_->Connected()) {
        Log(reason + "; the download starts again from byte 0");
        offset = 0;
        remote = session_->OpenDownload(file.remotePath, 0, reason);
    }
    return remote;
}

TransferWorker::FileRun DownloadWorker::ReceiveOnce(const TransferItem& file,
                                                    Receiving& receiving) {
    const std::string local = JoinLocal(route_.localFolder, file.localPath);
    if (receiving.part.Valid()) {
        // An attempt broke off: the next goes on from what it wrote.
        const off_t written = ::lseek(receiving.part.Get(), 0, SEEK_CUR);
        receiving.start = {written > 0 ? static_cast<std::int64_t>(written) : 0, false};
    }
    std::int64_t offset = receiving.start.offset;
    std::string reason;
    std::unique_ptr<RemoteFile> remote = OpenRemote(file, offset, reason);
    if (!remote) {
        return NotMoved(reason);
    }
    // The partial file is opened once the server sends: a refused file leaves it as it was. It
    // is cut back to where the server starts (a link standing there is removed first).
    receiving.part.CloseNow();
    receiving.part = offset == 0
                         ? receiving.target.CreatePart(reason)
                         : receiving.target.ResumePart(offset, receiving.start.fromFile, reason);
    if (!receiving.part.Valid()) {
        remote->Finish();
        return {FileEnd::kRefused, "Cannot write " + local + ": " + reason};
    }
    receiving.partOpened = true;
    receiving.start = {offset, false};  // from here on the partial file holds the beginning
    receiving.resumed = receiving.resumed || offset > 0;
    receiving.progress.Restart(offset);
    FileRun run = ReceiveBytes(file, *remote, receiving);
    if (run.end == FileEnd::kStopped) {
        return run;
    }
    if (run.end == FileEnd::kWhole && !remote->EndedWhole(file.size)) {
        // A protected download cut short still ends like a whole one.
        run = {FileEnd::kBroken, remote->Error()};
    }
    const bool confirmed = remote->Finish();
    if (run.end == FileEnd::kWhole && !confirmed) {
        run = NotMoved("The server did not confirm " + Shown(file.remotePath));
    }
    if (run.end == FileEnd::kWhole && receiving.resumed) {
        run = CheckDigest(file, receiving);
    }
    // Only a whole file takes the name: until then the old file (or none) stays there.
    if (run.end == FileEnd::kWhole && !receiving.target.Complete(receiving.part, reason)) {
        run = {FileEnd::kRefused, "Cannot write " + local + ": " + reason};
    }
    return run;
}

TransferWorker::FileRun DownloadWorker::ReceiveBytes(const TransferItem& file, RemoteFile& remote,
                                                     Receiving& receiving) {
    std::vector<char> block(options_.blockSize);
    auto silentSince = std::chrono::steady_clock::now();
    for (;;) {
        const std::size_t allowed = Allowance(block.size());
        std::optional<std::size_t> got;
        try {
            got =
                allowed == 0 ? std::nullopt : remote.Read(block.data(), allowed, options_.dataPoll);
        } catch (const platform::TcpError& e) {
            return {FileEnd::kBroken, std::string("The data connection broke: ") + e.what()};
        }
        if (allowed > 0) {
            ReturnAllowance(allowed - got.value_or(0));
        }
        if (allowed == 0) {
            silentSince = std::chrono::steady_clock::now();  // held back by the cap, not silent
        }
        if (got && *got == 0) {
            return {};  // the server closed the data connection: the file is complete
        }
        if (got) {
            silentSince = std::chrono::steady_clock::now();
            if (!WriteAll(receiving.part.Get(), block.data(), *got)) {
                return {FileEnd::kRefused, "Cannot write " + PartPath(file, receiving.target) +
                                               ": " + std::strerror(errno)};
            }
            receiving.progress.Add(static_cast<std::int64_t>(*got));
        } else if (std::chrono::steady_clock::now() - silentSince >= options_.dataSilenceLimit) {
            return {FileEnd::kBroken, "The data connection stayed silent."};
        } else {
            receiving.progress.Tick();
        }
        if (AbortCheck()) {
            receiving.part.CloseNow();
            AbortFile(remote);
            return {FileEnd::kStopped, {}};
        }
    }
}

TransferWorker::FileRun DownloadWorker::CheckDigest(const TransferItem& file,
                                                    const Receiving& receiving) {
    // A file put together from pieces is held against the server's digest where it offers one.
    const std::optional<FileDigest> remote = session_->Digest(file.remotePath);
    if (!remote) {
        return {};
    }
    const std::string name = DigestName(remote->algorithm);
    const std::optional<std::string> local = DigestOfFile(receiving.part.Get(), remote->algorithm);
    if (!local) {
        return {FileEnd::kRefused,
                "Cannot read " + PartPath(file, receiving.target) + " to check its " + name};
    }
    if (*local != remote->hex) {
        return {FileEnd::kRefused, "The received " + Shown(file.remotePath) +
                                       " does not match the server's copy: " + name +
                                       " on the server " + remote->hex + ", received " + *local};
    }
    Log("The received " + Shown(file.remotePath) + " matches the server's " + name);
    return {};
}

}  // namespace kovra
