#pragma once
// The worker of one upload request: logs in on a connection of its own, creates remote folders,
// walks local folders depth first and sends every file with STOR. It never asks before
// replacing a remote file.

#include "transfer/TransferWorker.h"

namespace kovra {

class FTPUploader final : public TransferWorker {
  public:
    static std::shared_ptr<FTPUploader> Create(QueueTarget target, std::vector<file_info> items,
                                               const TransferRequest& request,
                                               TransferOptions options = {});

  private:
    using TransferWorker::TransferWorker;

    void MakeTopEntry(file_info& item) override;
    std::optional<std::vector<file_info>> FolderItems(file_info& folder) override;
    void TransferFile(file_info& file) override;

    void CreateRemoteFolder(const std::string& path);
    // The top-level folder item that is or holds the item; none for a file the user chose.
    const file_info* TopFolderOf(const file_info& item) const;
    // The resolved top-level folder whose walk met the item; none for a file the user chose.
    std::optional<std::string> TreeRootOf(const file_info& item) const;
};

}  // namespace kovra
