#pragma once
// The main window's side of a download or upload: the selected rows become an item list,
// the request gets its queue entry and log entry, and a worker of its own is started.

#include <memory>
#include <string>
#include <vector>

#include "core/RemotePath.h"
#include "core/RowSource.h"
#include "transfer/TransferQueue.h"
#include "transfer/TransferRoute.h"
#include "transfer/TransferWorker.h"

namespace kovra {

struct ItemList {
    std::vector<TransferItem> items;
    std::string error;  // a row whose size is not a number: nothing is started
};

// A listed remote entry as a row to transfer (not selected): its shown name, the server's bytes
// when they differ, its kind as attributes and its size as listed.
RowSnapshot RemoteRowOf(const RemoteEntry& entry);

// Remote rows: a folder when the attributes begin with "d"; the local name is the shown one, the
// remote path is made of the server's bytes.
ItemList DownloadItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder);
// Local rows: a folder when the path names one (not through a link); unreadable paths are files.
// The remote paths are made with the local names as they are: the upload worker puts each name
// into the server's character set before anything is sent.
ItemList UploadItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder);

struct StartedRequest {
    EntryId entry = kNoEntry;
    LogId log = kNoEntry;
    std::shared_ptr<TransferWorker> worker;
    std::string error;
};

// Run on the user-interface thread, by the main window (or the command-line front end), with the
// queue it owns. The worker reports to that queue through mainWindow.
StartedRequest StartDownload(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                             const std::vector<RowSnapshot>& rows, const TransferRoute& request,
                             TransferOptions options = {});
StartedRequest StartUpload(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                           const std::vector<RowSnapshot>& rows, const TransferRoute& request,
                           TransferOptions options = {});
// The same from an item list made already (a request kept from an earlier run, or items the
// caller keeps a copy of): a download or an upload of those items.
StartedRequest StartRequest(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                            bool upload, std::vector<TransferItem> items,
                            const TransferRoute& request, TransferOptions options = {});

}  // namespace kovra
