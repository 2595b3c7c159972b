/*
 * Keeps an in-memory file tree for the test server as an ordered map from normalised absolute
 * paths to nodes, with "/" always present. Setup calls (SetHome, AddFolder, AddFile, AddLink)
 * normalise their path, create missing parent folders and throw when a non-folder is in the way.
 * The session-side calls (MakeFolder, PutFile, RemoveFile, RemoveFolder, Rename, SetMode) take
 * paths already passed through ResolvePath and report failure by returning false. Children finds
 * entries by a prefix scan of the sorted keys, and ListingRow renders one entry in the Unix, DOS
 * or fact-style layout.
 */
#include "HostileTree.h"

#include <stdexcept>

namespace kovra::test {
namespace {

// Keys below folder start with this; the root's children start with "/" itself.
std::string ChildPrefix(const std::string& folder) {
    // The root's children are keyed "/x" while those of "/a" are keyed "/a/x", so the prefix must
    // not double the slash.
    return folder == "/" ? folder : folder + "/";
}

// Example with prefix "/a/": "/a/b" is a direct child, but "/a/b/c" (another slash) and "/a/" (no
// name) are not.
bool IsDirectChild(const std::string& prefix, const std::string& key) {
    return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
           key.find('/', prefix.size()) == std::string::npos;
}

// The prefix ends in a slash, so "/ab" is not below "/a", and the folder itself is never below
// itself.
bool IsBelow(const std::string& folder, const std::string& key) {
    const std::string prefix = ChildPrefix(folder);
    return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

std::string Permissions(const HostileTree::Node& node) {
    std::string text = node.kind == HostileTree::Kind::kFolder ? "d"
                       : node.kind == HostileTree::Kind::kLink ? "l"
                                                               : "-";
    const char* letters = "rwx";
    // Bits 8 to 0 map in turn to r, w, x repeated three times; 0644 gives "rw-r--r--".
    for (int bit = 8; bit >= 0; --bit) {
        text += (node.mode & (1u << bit)) != 0 ? letters[(8 - bit) % 3] : '-';
    }
    return text;
}

}  // namespace

std::string ResolvePath(const std::string& cwd, const std::string& argument) {
    std::vector<std::string> names;
    // An absolute argument ignores cwd; a relative one is appended to it.
    const std::string whole =
        !argument.empty() && argument[0] == '/' ? argument : cwd + "/" + argument;
    std::size_t begin = 0;
    // The loop also runs when begin equals the size, so the last name is taken; "..", at the root,
    // stays at the root. Example: cwd "/a/b" with "../c/./d" gives "/a/c/d".
    while (begin <= whole.size()) {
        std::size_t end = whole.find('/', begin);
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string name = whole.substr(begin, end - begin);
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        begin = end + 1;
    }
    std::string path;
    for (const std::string& name : names) {
        path += "/" + name;
    }
    return path.empty() ? "/" : path;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a" gives "/", and "/a/b" gives "/a"; a path without a slash also gives "/".
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// "1,234,567": IIS groups the digits of a size.
std::string Grouped(const std::string& digits) {
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, it included, are a multiple of three:
        // "1234567" gets commas before index 1 and index 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::string OtherLayoutRow(const std::string& name, const HostileTree::Node& node,
                           RowLayout layout) {
    const bool folder = node.kind == HostileTree::Kind::kFolder;
    const std::string size = std::to_string(node.contents.size());
    // DOS rows use a fixed date; folders show "<DIR>", and files show the grouped size and a space
    // before the name.
    if (layout == RowLayout::kDos) {
        std::string row = "01-16-24  08:05PM       ";
        row += folder ? std::string("<DIR>          ") : Grouped(size);
        return row + (folder ? "" : " ") + name;
    }
    // Every other non-Unix layout gets a fact-style line with a fixed id and time: a folder
    // carries "/", and a file carries "r" and "s" with its size.
    return "+i8388621." + size + ",m1700000000," + (folder ? "/" : "r,s" + size) + ",\t" + name;
}

}  // namespace

std::string ListingRow(const std::string& name, const HostileTree::Node& node, RowLayout layout) {
    if (layout != RowLayout::kUnix) {
        return OtherLayoutRow(name, node, layout);
    }
    std::string size;
    switch (node.kind) {
        case HostileTree::Kind::kFolder:
            size = "0";
            break;
        case HostileTree::Kind::kFile:
            // A non-empty listedSize replaces the real length, so a listing can state a size that
            // RETR will not deliver.
            size = node.listedSize.empty() ? std::to_string(node.contents.size()) : node.listedSize;
            break;
        case HostileTree::Kind::kLink:
            // A link's size is the length of its target text.
            size = std::to_string(node.target.size());
            break;
    }
    std::string row = Permissions(node) + " 1 owner group " + size + " Jan 01 00:00 " + name;
    if (node.kind == HostileTree::Kind::kLink) {
        row += " -> " + node.target;
    }
    return row;
}

HostileTree::HostileTree() {
    // A default Node serves as a folder here, as it does in AddFolder and MakeFolder.
    nodes_["/"] = Node{};
}

void HostileTree::MakeParents(const std::string& path) {
    // The walk stops before "/", which the constructor already made; try_emplace leaves existing
    // parents as they are.
    for (std::string parent = ParentOf(path); parent != "/"; parent = ParentOf(parent)) {
        auto [it, made] = nodes_.try_emplace(parent);
        if (!made && it->second.kind != Kind::kFolder) {
            throw std::logic_error("a file stands where the folder " + parent + " goes");
        }
    }
}

void HostileTree::SetHome(const std::string& folder) {
    // AddFolder comes first so the home folder and its parents exist before home_ is set.
    AddFolder(folder);
    home_ = ResolvePath("/", folder);
}

void HostileTree::AddFolder(const std::string& path) {
    const std::string at = ResolvePath("/", path);
    MakeParents(at);
    // Any earlier entry at this path becomes an empty folder; entries below it stay, as they are
    // separate keys.
    nodes_[at] = Node{};
}

void HostileTree::AddFile(const std::string& path, std::string contents, std::string listedSize) {
    const std::string at = ResolvePath("/", path);
    MakeParents(at);
    Node node;
    node.kind = Kind::kFile;
    node.contents = std::move(contents);
    node.listedSize = std::move(listedSize);
    node.mode = 0644;
    nodes_[at] = std::move(node);
}

void HostileTree::AddLink(const std::string& path, std::string target, bool targetIsFolder) {
    const std::string at = ResolvePath("/", path);
    MakeParents(at);
    Node node;
    node.kind = Kind::kLink;
    node.target = std::move(target);
    node.targetIsFolder = targetIsFolder;
    node.mode = 0777;
    nodes_[at] = std::move(node);
}

std::optional<HostileTree::Node> HostileTree::Find(const std::string& path) const {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool HostileTree::IsFolder(const std::string& path) const {
    const auto it = nodes_.find(path);
    return it != nodes_.end() && it->second.kind == Kind::kFolder;
}

std::vector<HostileTree::Entry> HostileTree::Children(const std::string& folder) const {
    std::vector<Entry> entries;
    if (!IsFolder(folder)) {
        return entries;
    }
    const std::string prefix = ChildPrefix(folder);
    // Sorted keys keep everything under the prefix together, so the scan starts at lower_bound and
    // stops at the first key outside it.
    for (auto it = nodes_.lower_bound(prefix);
         it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        if (IsDirectChild(prefix, it->first)) {
            entries.emplace_back(it->first.substr(prefix.size()), it->second);
        }
    }
    return entries;
}

bool HostileTree::MakeFolder(const std::string& path) {
    // Fails when anything already has this name or the parent is not a folder.
    if (nodes_.count(path) != 0 || !IsFolder(ParentOf(path))) {
        return false;
    }
    nodes_[path] = Node{};
    return true;
}

bool HostileTree::PutFile(const std::string& path, std::string contents) {
    const auto it = nodes_.find(path);
    // An existing file is replaced, which resets its mode to 0644 and drops any listedSize; a
    // folder or link in the way refuses the upload.
    if (!IsFolder(ParentOf(path)) || (it != nodes_.end() && it->second.kind != Kind::kFile)) {
        return false;
    }
    Node node;
    node.kind = Kind::kFile;
    node.contents = std::move(contents);
    node.mode = 0644;
    nodes_[path] = std::move(node);
    return true;
}

bool HostileTree::RemoveFile(const std::string& path) {
    const auto it = nodes_.find(path);
    // Files and links can be removed, folders only through RemoveFolder.
    if (it == nodes_.end() || it->second.kind == Kind::kFolder) {
        return false;
    }
    nodes_.erase(it);
    return true;
}

bool HostileTree::RemoveFolder(const std::string& path) {
    if (path == "/" || !IsFolder(path) || !Children(path).empty()) {
        return false;
    }
    nodes_.erase(path);
    return true;
}

bool HostileTree::Rename(const std::string& from, const std::string& to) {
    if (from == "/" || nodes_.count(from) == 0 || nodes_.count(to) != 0 ||
        !IsFolder(ParentOf(to)) || IsBelow(from, to)) {
        return false;
    }
    std::vector<std::string> moving{from};
    // Keys are gathered first because extracting them would disturb this loop.
    for (const auto& [key, node] : nodes_) {
        if (IsBelow(from, key)) {
            moving.push_back(key);
        }
    }
    for (const std::string& key : moving) {
        auto handle = nodes_.extract(key);
        // "/a/x" moved from "/a" to "/b" becomes "/b/x".
        handle.key() = to + key.substr(from.size());
        nodes_.insert(std::move(handle));
    }
    return true;
}

bool HostileTree::SetMode(const std::string& path, unsigned mode) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) {
        return false;
    }
    // Only the nine permission bits are kept.
    it->second.mode = mode & 0777;
    return true;
}

}  // namespace kovra::test
