/*
 * Turns selected rows into transfer items and starts a worker for them. BuildItems walks the rows
 * in order and lets a download or upload filler set each item's local path and kind; a file size
 * that does not parse ends the list with an error. Start then creates the request entry and its
 * log in the queue, ties them together, builds the worker against that queue target, hands the
 * worker to the request's entries and starts it. When the list carries an error, no queue entry is
 * made.
 */
#include "transfer/TransferRequests.h"

#include <sys/stat.h>

#include <charconv>

#include "common/EntryTexts.h"
#include "transfer/DownloadWorker.h"
#include "transfer/UploadWorker.h"

namespace kovra {
namespace {

// Accepts only an entire non-negative decimal: "120" passes, while "12a", "" and "-5" fail.
bool ParseSize(const std::string& text, std::int64_t& size) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return ec == std::errc() && end == text.data() + text.size() && size >= 0;
}

template <typename Worker>
StartedRequest Start(TransferQueue& queue, Windows& windows, WindowId mainWindow, ItemList list,
                     const TransferRoute& request, bool upload, TransferOptions options) {
    StartedRequest started;
    // A list error returns before anything is added to the queue.
    if (!list.error.empty()) {
        started.error = list.error;
        return started;
    }
    // The worker is null here because its target needs the entry and log ids. SetWorker fills it
    // in after creation and before Start.
    started.entry = queue.AddRequest(request.connection.host, upload, nullptr);
    started.log = queue.AddLog(request.connection.host);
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
        // Unselected rows take no part in the transfer.
        if (!row.selected) {
            continue;
        }
        TransferItem item;
        item.name = row.name;
        item.remotePath = RemoteChild(remoteFolder, row.RemoteName());
        // Both fillers in this file return true; a false would drop the row without raising an
        // error.
        if (!fill(row, item)) {
            continue;
        }
        // Folders have no size to check. On the first bad size, the items collected so far are
        // discarded and later rows are not looked at.
        if (!item.isFolder && !ParseSize(row.sizeText, item.size)) {
            list.error = "'" + row.sizeText + "' is not a valid integer value";
            list.items.clear();
            return list;
        }
        list.items.push_back(std::move(item));
    }
    return list;
}

}  // namespace

RowSnapshot RemoteRowOf(const RemoteEntry& entry) {
    RowSnapshot row;
    row.name = entry.ShownName();
    // The server's own bytes are kept only when a separate shown name exists.
    if (!entry.shownName.empty()) {
        row.remoteName = entry.name;
    }
    row.attributes = AttributesText(entry);
    row.sizeText = ByteCountText(entry);
    return row;
}

ItemList DownloadItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder) {
    // A name that cannot be a local entry is kept: the worker fails it where the user sees it.
    return BuildItems(rows, remoteFolder, [](const RowSnapshot& row, TransferItem& item) {
        // The local path is just the shown name, not a full path.
        item.localPath = row.name;
        item.isFolder = row.IsFolder();
        return true;
    });
}

ItemList UploadItems(const std::vector<RowSnapshot>& rows, const std::string& remoteFolder) {
    return BuildItems(rows, remoteFolder, [](const RowSnapshot& row, TransferItem& item) {
        item.localPath = row.path;
        struct stat info {};
        struct stat own {};
        // stat follows links and lstat does not, so both are needed. A link to a folder therefore
        // counts as a file, and so does a path stat cannot read; such a row's size text must then
        // parse.
        item.isFolder = ::stat(row.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                        ::lstat(row.path.c_str(), &own) == 0 && !S_ISLNK(own.st_mode);
        return true;
    });
}

StartedRequest StartDownload(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                             const std::vector<RowSnapshot>& rows, const TransferRoute& request,
                             TransferOptions options) {
    return Start<DownloadWorker>(queue, windows, mainWindow,
                                 DownloadItems(rows, request.remoteFolder), request, false,
                                 options);
}

StartedRequest StartUpload(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                           const std::vector<RowSnapshot>& rows, const TransferRoute& request,
                           TransferOptions options) {
    return Start<UploadWorker>(queue, windows, mainWindow, UploadItems(rows, request.remoteFolder),
                               request, true, options);
}

// The given items carry no error, so this always creates a queue entry and starts a worker.
StartedRequest StartRequest(TransferQueue& queue, Windows& windows, WindowId mainWindow,
                            bool upload, std::vector<TransferItem> items,
                            const TransferRoute& request, TransferOptions options) {
    ItemList list;
    list.items = std::move(items);
    return upload ? Start<UploadWorker>(queue, windows, mainWindow, std::move(list), request, true,
                                        options)
                  : Start<DownloadWorker>(queue, windows, mainWindow, std::move(list), request,
                                          false, options);
}

}  // namespace kovra
