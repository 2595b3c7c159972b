#include "transfer/TransferRequests.h"

#include <sys/stat.h>

#include <charconv>

#include "transfer/FTPDownloaderThread.h"
#include "transfer/FTPUploaderThread.h"

namespace kovra {
namespace {

bool ParseSize(const std::string& text, std::int64_t& size) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return ec == std::errc() && end == text.data() + text.size() && size >= 0;
}

template <typename Worker>
StartedRequest Start(TransferQueue& queue, Windows& windows, WindowId mainWindow, ItemList list,
                     const TransferRequest& request, bool upload, TransferOptions options) {
    StartedRequest started;
    if (!list.error.empty()) {
        started.error = list.error;
        return started;
    }
    started.entry = queue.AddRequest(request.Host, upload, nullptr);
    started.log = queue.AddLog(request.Host);
    queue.SetLog(started.entry, started.log);
    QueueTarget target{&windows, mainWindow, &queue, started.entry, started.log};
    auto worker = Worker::Create(target, std::move(list.items), request, options);
    queue.SetWorker(started.entry, worker);
    worker->Start();
    started.worker = worker;
    return started;
}

}  // namespace

namespace {

// The selected rows in order as items; a file row whose size is not a number stops everything.
template <typename Fill>
ItemList BuildItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder,
                    const Fill& fill) {
    ItemList list;
    for (const auto& row : rows) {
        if (!row.selected) {
            continue;
        }
        file_info item;
        item.Name = row.name;
        item.RemotePath = RemoteChild(remoteFolder, row.name);
        if (!fill(row, item)) {
            continue;
        }
        if (!item.IsFolder && !ParseSize(row.sizeText, item.Size)) {
            list.error = "'" + row.sizeText + "' is not a valid integer value";
            list.items.clear();
            return list;
        }
        list.items.push_back(std::move(item));
    }
    return list;
}

}  // namespace

ItemList DownloadItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder) {
    // A name that cannot be a local entry is kept: the worker fails it where the user sees it.
    return BuildItems(rows, remoteFolder, [](const RowSnapshot& row, file_info& item) {
        item.LocalPath = row.name;
        item.IsFolder = row.IsFolder();
        return true;
    });
}

ItemList UploadItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder) {
    return BuildItems(rows, remoteFolder, [](const RowSnapshot& row, file_info& item) {
        item.LocalPath = row.path;
        struct stat info {};
        struct stat own {};
        item.IsFolder = ::stat(row.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                        ::lstat(row.path.c_str(), &own) == 0 && !S_ISLNK(own.st_mode);
        return true;
    });
}

StartedRequest StartDownload(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                             const std::vector<RowSnapshot>& rows, const TransferRequest& request,
                             TransferOptions options) {
    return Start<FTPDownloader>(queue, windows, mainWindow,
                                DownloadItems(rows, request.RemoteFolder), request, false, options);
}

StartedRequest StartUpload(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                           const std::vector<RowSnapshot>& rows, const TransferRequest& request,
                           TransferOptions options) {
    return Start<FTPUploader>(queue, windows, mainWindow, UploadItems(rows, request.RemoteFolder),
                              request, true, options);
}

}  // namespace kovra
