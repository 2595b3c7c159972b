/*
 * Splits command-line paths into a folder and a name, and builds listing rows where each entry
 * added becomes a row snapshot, selected when its name is taken out of the shared wanted set.
 */
#include "RemoteRows.h"

#include "core/ListingParser.h"
#include "transfer/TransferRequests.h"

namespace kovra::cli {

RemoteItem SplitRemotePath(const std::string& home, std::string path) {
    // Trailing slashes go, but a lone "/" stays: "a/b/" gives home joined with "a" and the name
    // "b".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {home, path};
    }
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    return {JoinRemotePath(home, parent), path.substr(slash + 1)};
}

void ListingSelection::Add(const RemoteEntry& entry) {
    RowSnapshot r = RemoteRowOf(entry);
    // Erasing means each wanted name selects only the first entry that carries it; the shown name
    // is tried only when the raw name was not wanted.
    r.selected = wanted_.erase(entry.name) == 1 ||
                 (!entry.shownName.empty() && wanted_.erase(entry.shownName) == 1);
    anySelected_ = anySelected_ || r.selected;
    rows_.push_back(std::move(r));
}

}  // namespace kovra::cli
