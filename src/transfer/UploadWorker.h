#pragma once
// The worker of one upload request: logs in on a connection of its own, creates remote folders,
// walks local folders depth first and sends every file with STOR. It never asks before
// replacing a remote file.

#include "transfer/TransferWorker.h"

namespace kovra {

class UploadWorker final : public TransferWorker {
  public:
    static std::shared_ptr<UploadWorker> Create(QueueTarget target, std::vector<TransferItem> items,
                                                const TransferRoute& request,
                                                TransferOptions options = {});

  private:
    using TransferWorker::TransferWorker;

    void MakeTopEntry(TransferItem& item) override;
    std::optional<std::vector<TransferItem>> FolderItems(TransferItem& folder) override;
    void TransferFile(TransferItem& file) override;

    void CreateRemoteFolder(const std::string& path);
    // Sets the item's remote path: its local name in the server's character set, below folder.
    // False, with the remote path empty, when the name has no form there (nothing of it is sent).
    bool PlaceRemotely(TransferItem& item, const std::string& folder);
    // The top-level folder item that is or holds the item; none for a file the user chose.
    const TransferItem* TopFolderOf(const TransferItem& item) const;
    // The resolved top-level folder whose walk met the item; none for a file the user chose.
    std::optional<std::string> TreeRootOf(const TransferItem& item) const;
};

}  // namespace kovra
