#pragma once
// The entries of a local folder as the local list shows them, read without widgets: one lstat per
// entry, links shown as what they are (never followed to decide that a link is a folder), hidden
// entries included. A folder being read is untrusted input: the count of entries is bounded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kovra::desktop {

struct LocalEntry {
    std::string name;
    std::string path;           // the folder, "/", the name
    bool folder = false;        // a real folder, not a link to one
    bool link = false;          // a symbolic link (to whatever)
    std::int64_t size = 0;      // bytes; 0 for a folder; a link's own size
    std::int64_t modified = 0;  // last write, seconds since the epoch
};

struct LocalListing {
    std::vector<LocalEntry> entries;
    std::string error;       // the folder could not be read: nothing changes in the list
    bool truncated = false;  // more entries than the limit; the first ones are listed
};

inline constexpr std::size_t kMaxLocalEntries = 1000000;

// Every entry of the folder except "." and "..", in the order the system gives them.
LocalListing ReadLocalFolder(const std::filesystem::path& folder,
                             std::size_t maxEntries = kMaxLocalEntries);

// "n b" up to 1024 bytes, else n / 1024 (rounded down) and " KB"; folders show an empty text.
std::string LocalSizeText(std::int64_t size);

// The parent of a folder; the root stays the root.
std::filesystem::path ParentFolder(const std::filesystem::path& folder);

}  // namespace kovra::desktop
