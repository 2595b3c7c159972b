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

    int RunningImage() const override { return kImageUploading; }
    void MakeTopEntry(file_info& item) override;
    void TransferFolder(file_info& folder) override;
    void TransferFile(file_info& file) override;

    void CreateRemoteFolder(const std::string& path);
};

}  // namespace kovra
