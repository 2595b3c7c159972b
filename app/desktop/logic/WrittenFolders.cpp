/*
 * Lists the folders a transfer request wrote into, and decides whether a shown remote or local
 * list should be reloaded for them. FoldersWritten starts from the request's target folder (remote
 * for an upload, local for a download). It then adds the path of every folder entry below the
 * request in the queue. RemoteListFollows and LocalListFollows compare a shown folder with that
 * list, each only for its own direction.
 */
#include "WrittenFolders.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/RemotePath.h"
#include "transfer/TransferWorker.h"

namespace kovra::desktop {
namespace {

// "/pub/" and "/pub" name the same folder; the root keeps its one slash.
std::string RemoteFolderName(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::filesystem::path LocalFolderName(const std::string& folder) {
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last element, which would make
    // AtOrBelow fail. "/" has no relative path and stays the root.
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();  // "a/b/" is "a/b"
    }
    return path;
}

// True when inner is folder itself or lies somewhere below it.
bool AtOrBelow(const std::filesystem::path& inner, const std::filesystem::path& folder) {
    auto i = inner.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
        if (i == inner.end() || *i != *f) {
            return false;
        }
    }
    return true;
}

}  // namespace

WrittenFolders FoldersWritten(const TransferQueue& queue, EntryId request,
                              const RequestPlace& place) {
    WrittenFolders written;
    written.upload = place.upload;
    written.server = place.server;
    const std::string base = place.upload ? place.remoteFolder : place.localFolder;
    written.folders.push_back(base);
    // Parents come before their children, so each folder's path is known before its own folders.
    std::map<EntryId, std::string> paths{{request, base}};
    for (EntryId id : queue.Descendants(request)) {
        const QueueEntry* entry = queue.Find(id);
        if (entry == nullptr || !entry->isFolder) {
            continue;
        }
        const auto parent = paths.find(entry->parent);
        // A folder whose parent has no recorded path is left out, and so is every folder below it.
        if (parent == paths.end()) {
            continue;
        }
        std::string path = place.upload ? RemoteChild(parent->second, entry->name)
                                        : JoinLocal(parent->second, entry->name);
        written.folders.push_back(path);
        paths.emplace(id, std::move(path));
    }
    return written;
}

bool RemoteListFollows(const WrittenFolders& written, const ServerAccount& server,
                       const std::string& folder) {
    if (!written.upload || written.server != server || folder.empty()) {
        return false;
    }
    // Only equal names match once trailing slashes are dropped: a shown "/pub/" follows an upload
    // to "/pub", but not one to "/pub/new" alone.
    const std::string shown = RemoteFolderName(folder);
    return std::any_of(written.folders.begin(), written.folders.end(),
                       [&](const std::string& f) { return RemoteFolderName(f) == shown; });
}

bool LocalListFollows(const WrittenFolders& written, const std::string& folder) {
    if (written.upload || folder.empty()) {
        return false;
    }
    const std::filesystem::path shown = LocalFolderName(folder);
    return std::any_of(written.folders.begin(), written.folders.end(), [&](const std::string& f) {
        // A written folder at or below the shown one counts: a shown "/home/u" follows a download
        // that made "/home/u/docs/".
        return !f.empty() && AtOrBelow(LocalFolderName(f), shown);
    });
}

}  // namespace kovra::desktop
