#pragma once
// The worker of one download request: logs in on a connection of its own, walks the request's
// items depth first, receives each file into the local folder and asks before overwriting.

#include "platform/UniqueFd.h"
#include "transfer/LocalFiles.h"
#include "transfer/ResumePlan.h"
#include "transfer/TransferWorker.h"

namespace kovra {

// The question as the main window shows it.
std::string OverwriteQuestionText(const std::string& name);

class DownloadWorker final : public TransferWorker {
  public:
    static std::shared_ptr<DownloadWorker> Create(QueueTarget target,
                                                  std::vector<TransferItem> items,
                                                  const TransferRoute& request,
                                                  TransferOptions options = {});

  private:
    using TransferWorker::TransferWorker;

    void MakeTopEntry(TransferItem& item) override;
    std::optional<std::vector<TransferItem>> FolderItems(TransferItem& folder) override;
    void TransferFile(TransferItem& file) override;
    std::shared_ptr<TransferWorker> NewHelper() override;
    RateLimit* Limit() const override;

    // Creates the folder at relative below the local folder, or finds a real folder there. Empty
    // when it can receive files; otherwise why not (not made, or a link or a file stands there).
    std::string CreateLocalFolder(const std::string& relative);
    // The local folder and its entry, the entry failed when the folder cannot receive files.
    EntryId AddLocalFolder(EntryId parent, const std::string& name, const std::string& relative);
    // Whether the entry has failed (a folder: nothing below it is listed or received).
    bool EntryFailed(EntryId entry);
    // Whether the server can enter the path (CWD): how a link to a folder tells itself apart.
    bool IsRemoteFolder(const std::string& remotePath);
    // What becomes of a file whose local copy exists: the main window's answer, or one to all.
    enum class Existing { kReplace, kResume, kKeep };
    Existing AskOverwrite(const TransferItem& file, bool canResume);
    // The server's size of the file: SIZE, else the listed size.
    std::optional<std::int64_t> RemoteSize(const TransferItem& file);
    // Where the file starts: from byte 0, from a local copy, or nothing when the copy there is
    // kept (asked, or as the resume rule says).
    std::optional<ResumePoint> StartOf(const TransferItem& file, const DownloadTarget& target);

    // One file on its way in, over every attempt.
    struct Receiving {
        const DownloadTarget& target;
        ResumePoint start;  // where the next attempt starts
        Progress progress;
        platform::UniqueFd part;
        bool partOpened = false;
        bool resumed = false;  // some attempt started past byte 0
    };
    TransferWorker::FileRun ReceiveOnce(const TransferItem& file, Receiving& receiving);
    // Opens the file at offset, or at byte 0 (offset set so) when the server cannot resume.
    std::unique_ptr<RemoteFile> OpenRemote(const TransferItem& file, std::int64_t& offset,
                                           std::string& reason);
    TransferWorker::FileRun ReceiveBytes(const TransferItem& file, RemoteFile& remote,
                                         Receiving& receiving);
    TransferWorker::FileRun CheckDigest(const TransferItem& file, const Receiving& receiving);
    std::string PartPath(const TransferItem& file, const DownloadTarget& target) const;
};

}  // namespace kovra
