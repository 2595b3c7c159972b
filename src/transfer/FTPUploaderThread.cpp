#include "transfer/FTPUploaderThread.h"

#include "core/RemotePath.h"
#include "platform/UniqueFd.h"
#include "transfer/LocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kovra {

std::shared_ptr<FTPUploader> FTPUploader::Create(QueueTarget target, std::vector<file_info> items,
                                                 const TransferRequest& request,
                                                 TransferOptions options) {
    return std::shared_ptr<FTPUploader>(
        new FTPUploader(target, std::move(items), request, options));
}

void FTPUploader::MakeTopEntry(file_info& item) {
    if (item.IsFolder) {
        CreateRemoteFolder(item.RemotePath);
        item.Entry = AddFolderEntry(target_.request, item.Name, item.LocalPath);
    } else {
        item.Entry = AddFileEntry(target_.request, item.Name, "", item.Size);
        AddSize(item.Entry, item.Size);
    }
}

void FTPUploader::CreateRemoteFolder(const std::string& path) {
    control_->IssueCommand("MKD " + path);
    control_->ExpectReply(257);  // an existing folder is refused, and the upload goes into it
}

const file_info* FTPUploader::TopFolderOf(const file_info& item) const {
    for (const auto& top : items_) {
        if (top.IsFolder &&
            (top.LocalPath == item.LocalPath || LiesBelow(item.LocalPath, top.LocalPath))) {
            return &top;
        }
    }
    return nullptr;
}

std::optional<std::string> FTPUploader::TreeRootOf(const file_info& item) const {
    const file_info* top = TopFolderOf(item);
    if (top == nullptr) {
        return std::nullopt;
    }
    return ResolvedPath(top->LocalPath);  // empty when it cannot be resolved: nothing lies inside
}

std::optional<std::vector<file_info>> FTPUploader::FolderItems(file_info& folder) {
    namespace fs = std::filesystem;
    std::vector<file_info> children;
    std::error_code error;
    fs::directory_iterator it(folder.LocalPath, error);
    if (error) {
        FileFailed(folder.Entry, "Cannot read " + folder.LocalPath + ": " + error.message());
        return std::nullopt;
    }
    // Links in the tree are followed only to files inside the top-level folder the user chose.
    const std::string treeRoot = TreeRootOf(folder).value_or("");
    if (treeRoot.empty()) {
        FileFailed(folder.Entry, "Cannot read " + folder.LocalPath);
        return std::nullopt;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        file_info child;
        child.Name = name;
        child.LocalPath = path.string();
        child.RemotePath = RemoteChild(folder.RemotePath, name);
        const WalkDecision decision = DecideUploadEntry(child.LocalPath, treeRoot);
        if (decision.action == WalkAction::kLeaveOut) {
            LeaveOut(decision.reason);
            continue;
        }
        if (decision.action == WalkAction::kEnterFolder) {
            child.IsFolder = true;
            CreateRemoteFolder(child.RemotePath);
            child.Entry = AddFolderEntry(folder.Entry, name, child.LocalPath);
        } else {
            child.Size = decision.size;
            child.Entry = AddFileEntry(folder.Entry, name, child.LocalPath, child.Size);
            AddSize(child.Entry, child.Size);
        }
        children.push_back(std::move(child));
    }
    return children;
}

void FTPUploader::TransferFile(file_info& file) {
    settings_.SetBlockSize(static_cast<int>(options_.blockSize));
    // The local side is opened and checked before the server hears of the file: a STOR that
    // then finds nothing to send would leave the remote file empty. An item the user chose may
    // lie anywhere; one met in a walk must lie inside its tree.
    UploadSource source = OpenUploadSource(file.LocalPath, TreeRootOf(file));
    if (!source.fd.Valid()) {
        FileFailed(file.Entry, source.error);
        return;
    }
    const platform::UniqueFd& fd = source.fd;
    // An empty or other connection type sends in passive mode; only "ACTIVE" selects PORT.
    const bool passive = settings_.ConnectionType() != "ACTIVE";
    DataConnection data(*control_, passive, random_, options_.data);
    if (!data.Prepare()) {
        FileFailed(file.Entry,
                   "Could not open a data connection for " + file.RemotePath + ": " + data.Error());
        return;
    }
    const std::string& remote = file.RemotePath;
    platform::TcpClient* socket = data.Start("STOR " + remote);
    if (socket == nullptr) {
        FileFailed(file.Entry, remote + ": " + data.Error());
        return;
    }
    Progress progress(*this, file.Entry, file.Size);
    std::vector<char> block(options_.blockSize);
    std::string failure;
    for (;;) {
        ssize_t n = ::read(fd.Get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failure = "Cannot read " + file.LocalPath + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) {
            break;  // the whole local file went
        }
        // Sent in slices, so a stop is seen while a server takes nothing.
        const char* p = block.data();
        std::size_t left = static_cast<std::size_t>(n);
        auto stalledSince = std::chrono::steady_clock::now();
        while (left > 0 && failure.empty()) {
            std::size_t sent = 0;
            try {
                sent = socket->WriteSome(p, left, options_.dataPoll);
            } catch (const platform::TcpError& e) {
                failure = std::string("The data connection broke: ") + e.what();
                break;
            }
            if (sent > 0) {
                p += sent;
                left -= sent;
                progress.Add(static_cast<std::int64_t>(sent));
                stalledSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stalledSince >=
                       options_.dataSilenceLimit) {
                failure = "The data connection stayed silent.";
            } else {
                progress.Tick();
            }
            if (AbortCheck()) {
                progress.Finish();
                AbortTransfer(data);
                return;
            }
        }
        if (!failure.empty()) {
            break;
        }
    }
    progress.Finish();
    bool complete = data.Finish();  // closing tells the server the file has ended
    if (!failure.empty()) {
        FileFailed(file.Entry, failure);
    } else if (!complete) {
        FileFailed(file.Entry, "The server did not confirm " + remote);
    }
}

}  // namespace kovra
