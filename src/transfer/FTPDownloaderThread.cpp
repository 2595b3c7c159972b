#include "transfer/FTPDownloaderThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/RemotePath.h"
#include "platform/UniqueFd.h"
#include "transfer/LocalFiles.h"

namespace kovra {
std::string OverwriteQuestion(const std::string& name) {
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

std::shared_ptr<FTPDownloader> FTPDownloader::Create(QueueTarget target,
                                                     std::vector<file_info> items,
                                                     const TransferRequest& request,
                                                     TransferOptions options) {
    return std::shared_ptr<FTPDownloader>(
        new FTPDownloader(target, std::move(items), request, options));
}

void FTPDownloader::MakeTopEntry(file_info& item) {
    if (!IsSafeLocalName(item.Name)) {
        // Shown and failed, never dropped in silence: the user chose it.
        item.Entry = item.IsFolder ? AddFolderEntry(target_.request, item.Name, "")
                                   : AddFileEntry(target_.request, item.Name, "", item.Size);
        FileFailed(item.Entry, NameNotLocal(item.RemotePath));
    } else if (item.IsFolder) {
        item.Entry = AddLocalFolder(target_.request, item.Name, item.Name);
    } else {
        item.Entry = AddFileEntry(target_.request, item.Name, "", item.Size);
        AddSize(item.Entry, item.Size);
    }
}

std::string FTPDownloader::CreateLocalFolder(const std::string& relative) {
    const std::string path = JoinLocal(settings_.LocalFolder(), relative);
    const MakeFolderResult result = MakeFolderBelow(settings_.LocalFolder(), relative);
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

EntryId FTPDownloader::AddLocalFolder(EntryId parent, const std::string& name,
                                      const std::string& relative) {
    const std::string failure = CreateLocalFolder(relative);
    const EntryId entry =
        AddFolderEntry(parent, name, JoinLocal(settings_.LocalFolder(), relative));
    if (!failure.empty()) {
        SetState(entry, EntryState::kFailed, failure);
    }
    return entry;
}

bool FTPDownloader::EntryFailed(EntryId entry) {
    bool failed = false;
    RunOnQueue([&](TransferQueue& q) {
        const QueueEntry* e = q.Find(entry);
        failed = e != nullptr && e->State == EntryState::kFailed;
    });
    return failed;
}

std::optional<std::vector<file_info>> FTPDownloader::FolderItems(file_info& folder) {
    if (EntryFailed(folder.Entry)) {
        return std::nullopt;  // its local folder could not be made: nothing below is received
    }
    FolderEntries listed = ListFolderEntries(Listing(), folder.RemotePath);
    if (!listed.outcome.ok) {
        // A part of a listing is not the folder: receiving it would pass the rest off as done.
        FileFailed(folder.Entry, "Could not list " + folder.RemotePath + ": " +
                                     (listed.outcome.replyCode >= 400 ? listed.outcome.replyText
                                                                      : listed.outcome.error));
        return std::nullopt;
    }
    std::vector<file_info> children;
    for (const RemoteEntry& entry : listed.entries) {
        if (!IsSafeLocalName(entry.name)) {
            const EntryId failed = entry.IsFolder() ? AddFolderEntry(folder.Entry, entry.name, "")
                                                    : AddFileEntry(folder.Entry, entry.name, "",
                                                                   entry.size.value_or(0));
            FileFailed(failed, NameNotLocal(RemoteChild(folder.RemotePath, entry.name)));
            continue;
        }
        file_info child;
        child.Name = entry.name;
        child.LocalPath = folder.LocalPath + "/" + entry.name;
        child.RemotePath = RemoteChild(folder.RemotePath, entry.name);
        if (entry.kind == EntryKind::kLink && IsRemoteFolder(child.RemotePath)) {
            // The listing cannot tell what a link points to; a folder behind one may lie
            // anywhere on the server, or hold the link itself.
            LeaveOut("Left out the link to a folder " + child.RemotePath);
            continue;
        }
        const std::string local = JoinLocal(settings_.LocalFolder(), child.LocalPath);
        if (entry.IsFolder()) {
            child.IsFolder = true;
            child.Entry = AddLocalFolder(folder.Entry, entry.name, child.LocalPath);
        } else {
            child.Size = entry.size.value_or(0);
            child.Entry = AddFileEntry(folder.Entry, entry.name, local, child.Size);
            AddSize(child.Entry, child.Size);
        }
        children.push_back(std::move(child));
    }
    return children;
}

bool FTPDownloader::IsRemoteFolder(const std::string& remotePath) {
    control_->IssueCommand("CWD " + remotePath);
    return control_->ExpectReply(250);
}

bool FTPDownloader::MayOverwrite(const file_info& file) {
    if (skipAll_) {
        return false;
    }
    if (overwriteAll_) {
        return true;
    }
    int answer = kNotAnswered;
    if (target_.windows != nullptr) {
        Message m = MakeMessage(UM_ASK_OVERWRITE, file.Name);
        m.answer = &answer;
        target_.windows->Send(target_.mainWindow, std::move(m));
    }
    // Stopped while the question was open: the file stays, and the walk ends at this check.
    if (AbortCheck()) {
        return false;
    }
    switch (answer) {
        case kAnswerYes:
            return true;
        case kAnswerYesToAll:
            overwriteAll_ = true;
            return true;
        case kAnswerNo:
            return false;
        case kAnswerNoToAll:
            skipAll_ = true;
            return false;
        default:
            // Only a Yes replaces a file: a question closed, left unanswered or asked where
            // nobody can answer keeps it.
            Log("Kept " + JoinLocal(settings_.LocalFolder(), file.LocalPath) +
                ": the question was not answered");
            return false;
    }
}

void FTPDownloader::TransferFile(file_info& file) {
    if (!IsSafeLocalName(file.Name)) {
        return;  // failed when its entry was made
    }
    settings_.SetBlockSize(static_cast<int>(options_.blockSize));
    const std::string relative = file.LocalPath;
    const std::string local = JoinLocal(settings_.LocalFolder(), relative);
    // The file's folder is held open from here on: no link put in its way redirects the file.
    const DownloadTarget target = DownloadTarget::Open(settings_.LocalFolder(), relative);
    if (!target.Error().empty()) {
        FileFailed(file.Entry, "Cannot write " + local + ": " + target.Error());
        return;
    }
    if (target.Exists() && !MayOverwrite(file)) {
        FileSkipped(file.Entry, file.Size);
        return;
    }
    DataConnection data(*control_, settings_.IsPassive(), random_, options_.data);
    if (!data.Prepare()) {
        FileFailed(file.Entry,
                   "Could not open a data connection for " + file.RemotePath + ": " + data.Error());
        return;
    }
    platform::TcpClient* socket = data.Start("RETR " + file.RemotePath);
    if (socket == nullptr) {
        FileFailed(file.Entry, file.RemotePath + ": " + data.Error());
        return;
    }
    std::string reason;
    platform::UniqueFd fd = target.CreatePart(reason);  // a link standing there is removed first
    if (!fd.Valid()) {
        data.Finish();
        FileFailed(file.Entry, "Cannot write " + local + ": " + reason);
        return;
    }
    const std::string part =
        JoinLocal(settings_.LocalFolder(), JoinLocal(ParentFolder(relative), target.PartName()));
    Progress progress(*this, file.Entry, file.Size);
    std::vector<char> block(options_.blockSize);
    std::string failure;
    auto silentSince = std::chrono::steady_clock::now();
    for (;;) {
        std::optional<std::size_t> got;
        try {
            got = socket->Receive(block.data(), block.size(), options_.dataPoll);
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
            AbortTransfer(data);
            Log(KeptPart(local, part));
            return;
        }
    }
    progress.Finish();
    // A protected download cut short still ends like a whole one.
    if (failure.empty() && !data.EndedWhole(settings_.TransferType() == "I", file.Size)) {
        failure = data.Error();
    }
    const bool confirmed = data.Finish();
    if (failure.empty() && !confirmed) {
        failure = "The server did not confirm " + file.RemotePath;
    }
    // Only a whole file takes the name: until then the old file (or none) stays there.
    if (failure.empty() && !target.Complete(fd, reason)) {
        failure = "Cannot write " + local + ": " + reason;
    }
    if (!failure.empty()) {
        fd.CloseNow();
        FileFailed(file.Entry, failure);
        Log(KeptPart(local, part));
    }
}

}  // namespace kovra
