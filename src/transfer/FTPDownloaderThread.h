#pragma once
// The worker of one download request: logs in on a connection of its own, walks the request's
// items depth first, receives each file into the local folder and asks before overwriting.

#include "transfer/TransferWorker.h"

namespace kovra {

// Answers to the overwrite question.
enum OverwriteAnswer : int {
    kNotAnswered = -1,  // the question reached nobody
    kAnswerClosed = 0,
    kAnswerYes = 1,
    kAnswerNo = 2,
    kAnswerYesToAll = 3,
    kAnswerNoToAll = 4,
};

// The question as the main window shows it.
std::string OverwriteQuestion(const std::string& name);

class FTPDownloader final : public TransferWorker {
  public:
    static std::shared_ptr<FTPDownloader> Create(QueueTarget target, std::vector<file_info> items,
                                                 const TransferRequest& request,
                                                 TransferOptions options = {});

  private:
    using TransferWorker::TransferWorker;

    void MakeTopEntry(file_info& item) override;
    std::optional<std::vector<file_info>> FolderItems(file_info& folder) override;
    void TransferFile(file_info& file) override;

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
    bool MayOverwrite(const file_info& file);

    bool overwriteAll_ = false;
    bool skipAll_ = false;
};

}  // namespace kovra
