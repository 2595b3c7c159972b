#pragma once
// How the command-line front end points at remote items: paths relative to the login folder,
// and rows picked from a folder's listing as a user would select them in the window.

#include <set>
#include <string>
#include <vector>

#include "core/RemoteEntry.h"
#include "core/RemotePath.h"
#include "core/RowSource.h"

namespace kovra::cli {

struct RemoteItem {
    std::string folder;  // absolute (when home is)
    std::string name;
};
// A path given on the command line: its folder (relative paths are below home) and its name.
RemoteItem SplitRemotePath(const std::string& home, std::string path);

// The rows of a listing, with one row of each wanted name selected: a wanted name is the server's
// bytes for the entry's name, or its shown name (under Auto a typed name goes as it is, and a
// Latin-1 name only shows as what was typed). The names found are taken out of wanted, so what is
// left there was not in the listing.
class ListingSelection : public RowSource {
  public:
    explicit ListingSelection(std::set<std::string>& wanted) : wanted_(wanted) {}
    // The next entry of the listing, selected when its name is still wanted.
    void Add(const RemoteEntry& entry);
    bool AnySelected() const { return anySelected_; }
    std::vector<RowSnapshot> Rows() const override { return rows_; }

  private:
    std::vector<RowSnapshot> rows_;
    bool anySelected_ = false;
    std::set<std::string>& wanted_;
};

}  // namespace kovra::cli
