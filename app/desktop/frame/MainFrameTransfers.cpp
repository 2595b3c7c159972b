/*
 * Turns list rows into transfer requests and keeps the visible lists current while those requests
 * run. Download and Upload build items from the selected rows and hand them to StartTransfer,
 * which leads to FollowRequest registering the request with the follower and starting the follow
 * timer. ShowWritten receives the folders that requests wrote. It makes the local list read again,
 * or makes connected windows list again, when the folder they show is affected. The remaining
 * members route toolbar and drag actions to the matching connection window.
 */
#include "frame/MainFrame.h"

#include <QTimer>
#include <algorithm>

#include "local/LocalExplorer.h"
#include "transfer/TransferRequests.h"

// The frame's transfers: requests started from the lists, and the lists following what they wrote.

namespace kovra::desktop {
namespace {

// True when at least one row is marked selected; false for an empty vector.
bool AnySelected(const std::vector<RowSnapshot>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const RowSnapshot& r) { return r.selected; });
}

}  // namespace

// Nothing selected, nothing to transfer: no request and no worker.
void MainFrame::Download(const std::vector<RowSnapshot>& rows, const TransferRoute& request) {
    if (!AnySelected(rows)) {
        return;
    }
    // Items are built from all the rows together with the remote folder; a non-empty error is
    // shown and no request starts.
    ItemList list = DownloadItems(rows, request.remoteFolder);
    if (!list.error.empty()) {
        ShowError(list.error);
        return;
    }
    StartTransfer(false, std::move(list.items), request, ExistingFiles::kAsk);
}

void MainFrame::Upload(const std::vector<RowSnapshot>& rows, const TransferRoute& request) {
    if (!AnySelected(rows)) {
        return;
    }
    ItemList list = UploadItems(rows, request.remoteFolder);
    if (!list.error.empty()) {
        ShowError(list.error);
        return;
    }
    StartTransfer(true, std::move(list.items), request, ExistingFiles::kAsk);
}

// Records the direction, server account and both folders so the follower can match writes against
// the lists; the timer is started only when it is idle.
void MainFrame::FollowRequest(EntryId request, const TransferRoute& details, bool upload) {
    RequestPlace place;
    place.upload = upload;
    place.server = {details.connection.host, details.connection.port, details.connection.user};
    place.localFolder = details.localFolder;
    place.remoteFolder = details.remoteFolder;
    follower_.Follow(request, std::move(place));
    if (!followTimer_->isActive()) {
        followTimer_->start();
    }
}

void MainFrame::ShowWritten(const std::vector<WrittenFolders>& written) {
    if (written.empty() || shutDown_) {
        return;
    }
    // The local list reads again at most once, however many written folders match it.
    const std::string& localFolder = localExplorer_->CurrentFolder();
    if (std::any_of(written.begin(), written.end(),
                    [&](const WrittenFolders& w) { return LocalListFollows(w, localFolder); })) {
        localExplorer_->ReadAgain();
    }
    for (const ConnectionEntry& entry : windows_) {
        const std::optional<ConnectionSettings>& settings = entry.window->Settings();
        // Windows without settings or without a connection are skipped; each remaining window
        // lists again at most once.
        if (!settings || !entry.window->Connected()) {
            continue;
        }
        const ServerAccount server{settings->host, settings->port, settings->user};
        const std::string folder = entry.window->ShownFolder();
        if (std::any_of(written.begin(), written.end(), [&](const WrittenFolders& w) {
                return RemoteListFollows(w, server, folder);
            })) {
            entry.window->ListAgain();
        }
    }
}

std::vector<RowSnapshot> MainFrame::LocalRows() const {
    return localExplorer_->Rows();
}

std::string MainFrame::CurrentLocalFolder() const {
    const std::string& shown = localExplorer_->CurrentFolder();
    // While the explorer shows no folder, the frame's stored currentLocalFolder_ is used.
    return shown.empty() ? currentLocalFolder_ : shown;
}

// The local list's "Upload" and the frame's: into the active connection's current folder.
void MainFrame::UploadLocalRows() {
    if (ConnectionWindow* window = ActiveConnection()) {
        // With no active connection window, nothing happens.
        window->UploadItems(LocalRows());
    }
}

// Rows dragged from a connection window's list go to the window they came from, which downloads
// them into the local list's folder.
void MainFrame::DropRemoteRows(const QString& connectionId) {
    const std::string id = connectionId.toStdString();
    // The first window whose id matches takes the rows; an unknown id does nothing.
    for (const ConnectionEntry& entry : windows_) {
        if (entry.id == id) {
            entry.window->DropOnLocal(CurrentLocalFolder());
            return;
        }
    }
}

}  // namespace kovra::desktop
