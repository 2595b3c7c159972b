#pragma once
// The folders, files and links a HostileServer serves, kept in memory. Paths are absolute with one
// '/' between names; a name may hold any byte but '/', quotes and control characters included.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovra::test {

class HostileTree {
  public:
    enum class Kind { kFolder, kFile, kLink };
    struct Node {
        Kind kind = Kind::kFolder;
        std::string contents{};    // a file's bytes
        std::string listedSize{};  // the size text a listing shows; empty: the real size
        std::string target{};      // a link's target text
        bool targetIsFolder = false;
        unsigned mode = 0755;
    };
    using Entry = std::pair<std::string, Node>;  // a name in its folder and what it is

    HostileTree();  // the root folder alone; the home is "/"

    // Setting up: missing parent folders are made, an existing entry is replaced.
    void SetHome(const std::string& folder);
    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, std::string contents, std::string listedSize = {});
    void AddLink(const std::string& path, std::string target, bool targetIsFolder);

    const std::string& Home() const { return home_; }
    std::optional<Node> Find(const std::string& path) const;
    // The entries of a folder, sorted by name; empty when it is no folder.
    std::vector<Entry> Children(const std::string& folder) const;

    // What a client may change; each returns false where a server would refuse.
    bool MakeFolder(const std::string& path);  // the parent must be a folder
    bool PutFile(const std::string& path, std::string contents);
    bool RemoveFile(const std::string& path);                     // a file or a link
    bool RemoveFolder(const std::string& path);                   // only when empty, never the root
    bool Rename(const std::string& from, const std::string& to);  // a folder takes its tree along
    bool SetMode(const std::string& path, unsigned mode);

  private:
    bool IsFolder(const std::string& path) const;
    void MakeParents(const std::string& path);

    std::map<std::string, Node> nodes_;
    std::string home_ = "/";
};

// The absolute path an argument names from the folder cwd: "." and ".." resolved, ".." above the
// root staying at the root.
std::string ResolvePath(const std::string& cwd, const std::string& argument);
std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);
// How a server writes its LIST lines: ls -l, or as Windows (IIS) and EPLF servers do.
enum class RowLayout { kUnix, kDos, kEplf };

// One line of a listing for the entry in that layout, without CR LF.
std::string ListingRow(const std::string& name, const HostileTree::Node& node,
                       RowLayout layout = RowLayout::kUnix);

}  // namespace kovra::test
