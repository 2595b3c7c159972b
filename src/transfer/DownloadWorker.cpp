#include "transfer/DownloadWorker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/RemotePath.h"
#include "platform/UniqueFd.h"
#include "transfer/LocalFiles.h"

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

bool DownloadWorker::MayOverwrite(const TransferItem& file) {
    if (skipAll_) {
        return false;
    }
    if (overwriteAll_) {
        return true;
    }
    OverwriteAnswer answer = OverwriteAnswer::kNotAnswered;
    if (target_.windows != nullptr) {
        target_.windows->Send(target_.mainWindow, report::OverwriteQuestion{file.name, &answer});
    }
    // Stopped while the question was open: the file stays, and the walk ends at this check.
    if (AbortCheck()) {
        return false;
    }
    switch (answer) {
        case OverwriteAnswer::kYes:
            return true;
        case OverwriteAnswer::kYesToAll:
            overwriteAll_ = true;
            return true;
        case OverwriteAnswer::kNo:
            return false;
        case OverwriteAnswer::kNoToAll:
            skipAll_ = true;
            return false;
        case OverwriteAnswer::kNotAnswered:
        case OverwriteAnswer::kClosed:
            // Only a Yes replaces a file: a question closed, left unanswered or asked where
            // nobody can answer keeps it.
            Log("Kept " + JoinLocal(route_.localFolder, file.localPath) +
                ": the question was not answered");
            return false;
    }
    return false;
}

void DownloadWorker::TransferFile(TransferItem& file) {
    if (!IsSafeLocalName(file.name)) {
        return;  // failed when its entry was made
    }
    const std::string relative = file.localPath;
    const std::string local = JoinLocal(route_.localFolder, relative);
    // The file's folder is held open from here on: no link put in its way redirects the file.
    const DownloadTarget target = DownloadTarget::Open(route_.localFolder, relative);
    if (!target.Error().empty()) {
        FileFailed(file.entry, "Cannot write " + local + ": " + target.Error());
        return;
    }
    if (target.Exists() && !MayOverwrite(file)) {
        FileSkipped(file.entry, file.size);
        return;
    }
    std::string reason;
    std::unique_ptr<RemoteFile> remote = session_->OpenDownload(file.remotePath, 0, reason);
    if (!remote) {
        FileFailed(file.entry, reason);
        return;
    }
    platform::UniqueFd fd = target.CreatePart(reason);  // a link standing there is removed first
    if (!fd.Valid()) {
        remote->Finish();
        FileFailed(file.entry, "Cannot write " + local + ": " + reason);
        return;
    }
    const std::string part =
        JoinLocal(route_.localFolder, JoinLocal(ParentFolder(relative), target.PartName()));
    Progress progress(*this, file.entry, file.size);
    std::vector<char> block(options_.blockSize);
    std::string failure;
    auto silentSince = std::chrono::steady_clock::now();
    for (;;) {
        std::optional<std::size_t> got;
        try {
            got = remote->Read(block.data(), block.size(), options_.dataPoll);
        } catch (const platform::TcpError& e) {
            failure = std::string("The data connection broke: ") + e.what();
            break;
        }
        if (got && *got == 0) {
            break;  // the server closed the data connection: the file is complete
        }
        if (got) {
            silentSince = std::chrono::steady_clock::now();
            if (!WriteAll(fd.Get(), block.data(), *got)) {
                failure = "Cannot write " + part + ": " + std::strerror(errno);
                break;
            }
            progress.Add(static_cast<std::int64_t>(*got));
        } else if (std::chrono::steady_clock::now() - silentSince >= options_.dataSilenceLimit) {
            failure = "The data connection stayed silent.";
            break;
        } else {
            progress.Tick();
        }
        if (AbortCheck()) {
            fd.CloseNow();
            progress.Finish();
            AbortFile(*remote);
            Log(KeptPart(local, part));
            return;
        }
    }
    progress.Finish();
    // A protected download cut short still ends like a whole one.
    if (failure.empty() && !remote->EndedWhole(file.size)) {
        failure = remote->Error();
    }
    const bool confirmed = remote->Finish();
    if (failure.empty() && !confirmed) {
        failure = "The server did not confirm " + Shown(file.remotePath);
    }
    // Only a whole file takes the name: until then the old file (or none) stays there.
    if (failure.empty() && !target.Complete(fd, reason)) {
        failure = "Cannot write " + local + ": " + reason;
    }
    if (!failure.empty()) {
        fd.CloseNow();
        FileFailed(file.entry, failure);
        Log(KeptPart(local, part));
    }
}

}  // namespace kovra
