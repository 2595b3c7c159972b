#pragma once
// The worker of one download request: logs in on a connection of its own, walks the request's
// items depth first, receives each file into the local folder and asks before overwriting.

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

    // Creates the folder at relative below the local folder, or finds a real folder there. Empty
    // when it can receive files; otherwise why not (not made, or a link or a file stands there).
    std::string CreateLocalFolder(const std::string& relative);
    // The local folder and its entry, the entry failed when the folder cannot receive files.
    EntryId AddLocalFolder(EntryId parent, const std::string& name, const std::string& relative);
    // Whether the entry has failed (a folder: nothing below it is listed or received).
    bool EntryFailed(EntryId entry);
    // Whether the server can enter the path (CWD): how a link to a folder tells itself apart.
    bool IsRemoteFolder(const std::string& remotePath);
    // Whether to receive a file whose local copy exists (asks the main window when needed).
    bool MayOverwrite(const TransferItem& file);

    bool overwriteAll_ = false;
    bool skipAll_ = false;
};

}  // namespace kovra
