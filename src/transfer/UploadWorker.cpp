/*
 * The upload side of a transfer request. It turns each local name into the server's form, makes
 * remote folders and queue entries as the walk reaches them, and sends each file over the session.
 * MakeTopEntry and FolderItems build the entries. A name with no server form fails its entry and
 * leaves remotePath empty, and later steps check for that. TransferFile opens and checks the local
 * file, picks a start byte with StartOf, then runs SendOnce under WithRetries. SendOnce opens the
 * remote file at the chosen byte and SendBytes moves blocks under the rate cap; the stream's
 * Finish then confirms the file.
 */
#include "transfer/UploadWorker.h"

#include "core/RemotePath.h"
#include "platform/UniqueFd.h"
#include "transfer/LocalFiles.h"
#include "transfer/ResumePlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kovra {

// Built straight into a shared_ptr, because TransferWorker derives from enable_shared_from_this
// and a worker must already be owned by one before shared_from_this is used on it.
std::shared_ptr<UploadWorker> UploadWorker::Create(QueueTarget target,
                                                   std::vector<TransferItem> items,
                                                   const TransferRoute& request,
                                                   TransferOptions options) {
    return std::shared_ptr<UploadWorker>(
        new UploadWorker(target, std::move(items), request, options));
}

// A helper gets the same target, items, route and options, so it reports into the same request's
// entries and draws on the same caps.
std::shared_ptr<TransferWorker> UploadWorker::NewHelper() {
    return Create(target_, items_, route_, options_);
}

// Uploads draw on the upload half of the shared SpeedLimits; nullptr stands for no cap.
RateLimit* UploadWorker::Limit() const {
    return options_.limits ? &options_.limits->upload : nullptr;
}

// The server-side name comes from the session's name conversion. When there is none, remotePath is
// left empty, and FolderItems and TransferFile take that as the sign that the entry has already
// failed.
bool UploadWorker::PlaceRemotely(TransferItem& item, const std::string& folder) {
    std::optional<std::string> name = session_->Names().ToServer(item.name);
    item.remotePath = name ? RemoteChild(folder, *name) : std::string();
    return name.has_value();
}

// The entry is made even when placing fails, so FileFailed has an entry to mark. A folder with no
// remote form is not created on the server.
void UploadWorker::MakeTopEntry(TransferItem& item) {
    const bool placed = PlaceRemotely(item, route_.remoteFolder);
    if (item.isFolder) {
        if (placed) {
            CreateRemoteFolder(item.remotePath);
        }
        item.entry = AddFolderEntry(target_.request, item.name, item.localPath);
    } else {
        item.entry = AddFileEntry(target_.request, item.name, "", item.size);
        AddSize(item.entry, item.size);
    }
    if (!placed) {
        FileFailed(item.entry, NoFormText(item.name, route_.connection.charset));
    }
}

void UploadWorker::CreateRemoteFolder(const std::string& path) {
    session_->MakeFolder(path);  // an existing folder is refused, and the upload goes into it
}

// Matching is by local path, with the first top-level folder found winning. For example, with
// folder /h/docs chosen, /h/docs/a/b.txt maps to it and /h/c.txt maps to nothing. The pointer goes
// into items_.
const TransferItem* UploadWorker::TopFolderOf(const TransferItem& item) const {
    for (const auto& top : items_) {
        if (top.isFolder &&
            (top.localPath == item.localPath || LiesBelow(item.localPath, top.localPath))) {
            return &top;
        }
    }
    return nullptr;
}

// nullopt means the item lies in no chosen folder: a file the user picked directly, which
// OpenUploadSource may take from anywhere.
std::optional<std::string> UploadWorker::TreeRootOf(const TransferItem& item) const {
    const TransferItem* top = TopFolderOf(item);
    if (top == nullptr) {
        return std::nullopt;
    }
    return ResolvedPath(top->localPath);  // empty when it cannot be resolved: nothing lies inside
}

// Reads one level only. Each child is placed, sorted by DecideUploadEntry against the tree root,
// and made a folder entry (with its remote folder) or a file entry. The walk calls this again for
// each child folder.
std::optional<std::vector<TransferItem>> UploadWorker::FolderItems(TransferItem& folder) {
    namespace fs = std::filesystem;
    if (folder.remotePath.empty()) {
        return std::nullopt;  // its name has no remote form: failed when its entry was made
    }
    std::vector<TransferItem> children;
    std::error_code error;
    fs::directory_iterator it(folder.localPath, error);
    if (error) {
        FileFailed(folder.entry, "Cannot read " + folder.localPath + ": " + error.message());
        return std::nullopt;
    }
    // Links in the tree are followed only to files inside the top-level folder the user chose.
    const std::string treeRoot = TreeRootOf(folder).value_or("");
    // Without a resolved root nothing can be shown to lie inside the tree, so the whole folder
    // fails instead of following links blindly.
    if (treeRoot.empty()) {
        FileFailed(folder.entry, "Cannot read " + folder.localPath);
        return std::nullopt;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // An error while stepping ends the listing early. The children read so far are still
        // returned, and the folder is not marked failed.
        if (error) {
            break;
        }
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        TransferItem child;
        child.name = name;
        child.localPath = path.string();
        // Placing comes before the decision, so a left-out child whose name also has no server
        // form is reported only as left out.
        const bool placed = PlaceRemotely(child, folder.remotePath);
        const WalkDecision decision = DecideUploadEntry(child.localPath, treeRoot);
        if (decision.action == WalkAction::kLeaveOut) {
            LeaveOut(decision.reason);
            continue;
        }
        if (decision.action == WalkAction::kEnterFolder) {
            child.isFolder = true;
            if (placed) {
                CreateRemoteFolder(child.remotePath);
            }
            child.entry = AddFolderEntry(folder.entry, name, child.localPath);
        } else {
            child.size = decision.size;
            child.entry = AddFileEntry(folder.entry, name, child.localPath, child.size);
            AddSize(child.entry, child.size);
        }
        if (!placed) {
            FileFailed(child.entry, NoFormText(name, route_.connection.charset));
        }
        children.push_back(std::move(child));
    }
    return children;
}

void UploadWorker::TransferFile(TransferItem& file) {
    if (file.remotePath.empty()) {
        return;  // its name has no remote form: failed when its entry was made
    }
    // The local side is opened and checked before the server hears of the file: a STOR that
    // then finds nothing to send would leave the remote file empty. An item the user chose may
    // lie anywhere; one met in a walk must lie inside its tree.
    UploadSource source = OpenUploadSource(file.localPath, TreeRootOf(file));
    if (!source.fd.Valid()) {
        FileFailed(file.entry, source.error);
        return;
    }
    // nullopt means the resume rules keep the remote copy. The file then counts as skipped, with
    // its full size as done.
    const std::optional<std::int64_t> start = StartOf(file, source.size);
    if (!start) {
        FileSkipped(file.entry, file.size);
        return;
    }
    // Sending holds the source, start byte and progress, so each retry reads and updates the same
    // state. Finish sends final figures however the attempts ended.
    Sending sending{source, *start, Progress(*this, file.entry, file.size)};
    const FileRun run = WithRetries(file, [&] { return SendOnce(file, sending); });
    sending.progress.Finish();
    // A stopped file is not failed here; only refusals and breaks mark the entry.
    if (run.end == FileEnd::kRefused || run.end == FileEnd::kBroken) {
        FileFailed(file.entry, run.failure);
    }
}

// In kAsk mode an upload replaces the remote file from byte 0. In kResume the server's size
// decides. A file the server does not report starts from byte 0, and a copy with no resume point
// is logged and kept.
std::optional<std::int64_t> UploadWorker::StartOf(const TransferItem& file,
                                                  std::int64_t localSize) {
    if (options_.existing == ExistingFiles::kAsk) {
        return 0;
    }
    const std::optional<std::int64_t> remoteSize = session_->FileSize(file.remotePath);
    if (!remoteSize) {
        return 0;  // none there, or one the server will not measure: sent whole
    }
    if (std::optional<std::int64_t> point = UploadResumePoint(localSize, remoteSize)) {
        return point;
    }
    Log("Kept " + Shown(file.remotePath) + ": " +
        KeptCopyReason(remoteSize, localSize, "the local file"));
    return std::nullopt;
}

// Tries a positioned open first when the server can resume. If that fails while resume is still
// offered or the connection is gone, it gives up. Otherwise it appends, and only a 5xx refusal on
// a live connection falls back to a whole upload. offset is set to 0 through the reference in that
// case, so the caller seeks there.
std::unique_ptr<RemoteFile> UploadWorker::OpenRemote(const TransferItem& file, std::int64_t& offset,
                                                     std::string& reason) {
    const std::string shown = Shown(file.remotePath);
    if (offset > 0 && session_->CanResume()) {
        if (auto stream = session_->OpenUpload(file.remotePath, offset, false, reason)) {
            return stream;
        }
        if (session_->CanResume() || !session_->Connected()) {
            return nullptr;
        }
    }
    if (offset > 0) {
        // The server's copy ends where this one goes on: appended to, it grows the same way.
        Log(shown + ": the server cannot start a file at a byte; appending from byte " +
            std::to_string(offset));
        if (auto stream = session_->OpenUpload(file.remotePath, 0, true, reason)) {
            return stream;
        }
        if (!session_->Connected() || session_->LastReply().code / 100 != 5) {
            return nullptr;
        }
        Log(reason + "; the upload starts again from byte 0");
        offset = 0;
    }
    return session_->OpenUpload(file.remotePath, 0, false, reason);
}

TransferWorker::FileRun UploadWorker::SendOnce(const TransferItem& file, Sending& sending) {
    // On a retry the start is taken again from the server's current size, so bytes that arrived
    // before the break are not sent twice; with no resume point it starts from byte 0.
    if (Attempt() > 0) {
        // Whatever reached the server before the break stays there.
        sending.offset =
            UploadResumePoint(sending.source.size, session_->FileSize(file.remotePath)).value_or(0);
    }
    std::int64_t offset = sending.offset;
    std::string reason;
    std::unique_ptr<RemoteFile> stream = OpenRemote(file, offset, reason);
    if (!stream) {
        return NotMoved(reason);
    }
    // The seek uses the offset OpenRemote settled on, which may have dropped to 0. A failure is
    // refused because trying again would not help.
    if (::lseek(sending.source.fd.Get(), offset, SEEK_SET) != offset) {
        const std::string failure = "Cannot read " + file.localPath + ": " + std::strerror(errno);
        AbortFile(*stream);
        return {FileEnd::kRefused, failure};
    }
    // Restart takes back bytes a broken attempt counted past this offset.
    sending.progress.Restart(offset);
    FileRun run = SendBytes(file, *stream, sending);
    if (run.end == FileEnd::kStopped) {
        return run;
    }
    // Finish runs for whole, refused and broken runs; only a whole run is turned into a failure
    // when the server does not confirm it.
    const bool complete = stream->Finish();  // closing tells the server the file has ended
    if (run.end == FileEnd::kWhole && !complete) {
        run = NotMoved("The server did not confirm " + file.remotePath);
    }
    return run;
}

TransferWorker::FileRun UploadWorker::SendBytes(const TransferItem& file, RemoteFile& stream,
                                                Sending& sending) {
    std::vector<char> block(options_.blockSize);
    for (;;) {
        // Each block's read size is capped by the allowance. If allowed is 65536 and read returns
        // 1000, 64536 goes back to the cap.
        const std::size_t allowed = Allowance(block.size());
        if (allowed == 0) {
            // Held back by the cap: the stop is looked for meanwhile.
            sending.progress.Tick();
            if (AbortCheck()) {
                AbortFile(stream);
                return {FileEnd::kStopped, {}};
            }
            continue;
        }
        const ssize_t n = ::read(sending.source.fd.Get(), block.data(), allowed);
        // An interrupted read returns the whole allowance and tries again.
        if (n < 0 && errno == EINTR) {
            ReturnAllowance(allowed);
            continue;
        }
        if (n >= 0) {
            ReturnAllowance(allowed - static_cast<std::size_t>(n));
        }
        if (n < 0) {
            return {FileEnd::kRefused,
                    "Cannot read " + file.localPath + ": " + std::strerror(errno)};
        }
        if (n == 0) {
            return {};  // the whole local file went
        }
        // Sent in slices, so a stop is seen while a server takes nothing.
        const char* p = block.data();
        std::size_t left = static_cast<std::size_t>(n);
        // The stall clock restarts on every write that moves bytes. dataSilenceLimit therefore
        // counts only an unbroken run of empty writes, each lasting up to dataPoll.
        auto stalledSince = std::chrono::steady_clock::now();
        while (left > 0) {
            std::size_t sent = 0;
            try {
                sent = stream.Write(p, left, options_.dataPoll);
            } catch (const platform::TcpError& e) {
                return {FileEnd::kBroken, std::string("The data connection broke: ") + e.what()};
            }
            if (sent > 0) {
                p += sent;
                left -= sent;
                sending.progress.Add(static_cast<std::int64_t>(sent));
                stalledSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stalledSince >=
                       options_.dataSilenceLimit) {
                return {FileEnd::kBroken, "The data connection stayed silent."};
            } else {
                sending.progress.Tick();
            }
            // Checked after every slice, so a stop is seen within about one dataPoll even while
            // the server takes nothing.
            if (AbortCheck()) {
                AbortFile(stream);
                return {FileEnd::kStopped, {}};
            }
        }
    }
}

}  // namespace kovra
