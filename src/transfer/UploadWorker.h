#pragma once
// The worker of one upload request: logs in on a connection of its own, creates remote folders,
// walks local folders depth first and sends every file with STOR. It never asks before
// replacing a remote file; under the resume rule it goes on from a shorter remote copy instead.

#include "transfer/LocalFiles.h"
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
    std::shared_ptr<TransferWorker> NewHelper() override;
    RateLimit* Limit() const override;

    void CreateRemoteFolder(const std::string& path);
    // Sets the item's remote path: its local name in the server's character set, below folder.
    // False, with the remote path empty, when the name has no form there (nothing of it is sent).
    bool PlaceRemotely(TransferItem& item, const std::string& folder);
    // The top-level folder item that is or holds the item; none for a file the user chose.
    const TransferItem* TopFolderOf(const TransferItem& item) const;
    // The resolved top-level folder whose walk met the item; none for a file the user chose.
    std::optional<std::string> TreeRootOf(const TransferItem& item) const;

    // Where the file starts on the server: byte 0, the end of a shorter copy under the resume
    // rule, or nothing when the copy there is kept.
    std::optional<std::int64_t> StartOf(const TransferItem& file, std::int64_t localSize);
    // One file on its way out, over every attempt.
    struct Sending {
        UploadSource& source;
        std::int64_t offset = 0;  // where the next attempt starts
        Progress progress;
    };
    TransferWorker::FileRun SendOnce(const TransferItem& file, Sending& sending);
    // STOR from offset (after REST), APPE when the server cannot start a file at a byte, STOR
    // from byte 0 (offset set so) when it refuses that too.
    std::unique_ptr<RemoteFile> OpenRemote(const TransferItem& file, std::int64_t& offset,
                                           std::string& reason);
    TransferWorker::FileRun SendBytes(const TransferItem& file, RemoteFile& stream,
                                      Sending& sending);
};

}  // namespace kovra
