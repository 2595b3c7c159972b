/*
 * Builds the drives box's entries from plain data, so the widget only has to show them: RealMounts
 * filters a mount table's text into volumes, FoldersIn lists the desktop's folders, and
 * DrivesBoxEntries joins these with the user's folders and the shown path. The helpers in the
 * unnamed namespace parse mount lines (fields, octal escapes) and handle paths as text:
 * normalising, joining, testing which folder holds which, and taking a last name. Only the file
 * check in RealMounts and FoldersIn touch the file system; the chain for the shown path is built
 * from its text alone, without looking whether its folders exist.
 */
#include "DrivesBoxEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "LocalEntries.h"

namespace kovra::desktop {
namespace {

// Caps that bound the work on a very long mount table and on a crowded desktop.
constexpr std::size_t kMaxMountLine = 4096;
constexpr std::size_t kMaxMountLines = 100000;
constexpr std::size_t kMaxDesktopFolders = 256;

constexpr std::array<std::string_view, 24> kPseudoTypes = {
    "proc",   "sysfs",   "tmpfs",    "devtmpfs", "devpts", "cgroup",      "cgroup2",  "securityfs",
    "pstore", "bpf",     "debugfs",  "tracefs",  "mqueue", "hugetlbfs",   "configfs", "fusectl",
    "autofs", "overlay", "squashfs", "nsfs",     "ramfs",  "binfmt_misc", "efivarfs", "rpc_pipefs"};

constexpr std::array<std::string_view, 6> kNetworkTypes = {"nfs",  "nfs4",  "cifs",
                                                           "smb3", "sshfs", "fuse.sshfs"};

template <std::size_t N>
bool OneOf(std::string_view value, const std::array<std::string_view, N>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// The mount table writes a space, a tab, a line break and a backslash as \040, \011, \012, \134.
std::string Unescape(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and three octal digits; a backslash without them is kept as
        // it is.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 0777 (511); only values that fit a byte are decoded, e.g.
            // \040 gives 0*64 + 4*8 + 0 = 32.
            if (value <= 0xff) {
                text.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

std::string_view NextField(std::string_view& line) {
    // Fields are split on runs of spaces and tabs; the line is advanced past the field so the next
    // call reads the next one.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const std::size_t end = line.find_first_of(" \t");
    const std::string_view field = line.substr(0, end);
    // After the last field the rest becomes empty, so later calls return empty fields, e.g. a line
    // of only two fields gives an empty type.
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    return field;
}

// A mount over a single file (containers bind /etc/hosts and the like) is no volume to browse.
bool IsFileOnThisSystem(const std::string& folder) {
    struct stat info {};
    // A folder that does not exist or cannot be examined is not treated as a file.
    return ::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

unsigned char Folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Only ASCII letters fold; other bytes, such as those of UTF-8 names, compare by value.
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool NameBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Folded(x) < Folded(y); });
}

std::string Normalised(const std::string& path) {
    // lexically_normal drops "." and ".." and repeated slashes without touching the disk but can
    // keep a trailing slash, which the loop strips: "/mnt/data/" gives "/mnt/data", while "/"
    // stays "/".
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// True when folder is path itself or one of the folders above it.
bool Holds(const std::string& folder, const std::string& path) {
    // Root holds every absolute path; the general test would look for a slash right after "/" and
    // fail.
    if (folder == "/") {
        return !path.empty() && path.front() == '/';
    }
    // The slash check keeps "/mnt" from holding "/mntx", while "/mnt" holds both "/mnt" and
    // "/mnt/a".
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string LastName(const std::string& path) {
    const std::string text = Normalised(path);
    const std::size_t slash = text.rfind('/');
    // Root and a path without a slash are their own last name; "/home/u/Public/" gives "Public".
    if (slash == std::string::npos || text == "/") {
        return text;
    }
    return text.substr(slash + 1);
}

}  // namespace

std::vector<Mount> RealMounts(const std::string& mountsText, std::size_t maxMounts) {
    std::vector<Mount> mounts;
    // A maxMounts of 0 gives nothing, not even "/".
    if (maxMounts == 0) {
        return mounts;
    }
    // Root comes first whatever the table says and counts toward maxMounts; a root line in the
    // table is later dropped as already seen.
    mounts.push_back({"/", "/"});
    std::string_view rest = mountsText;
    for (std::size_t lines = 0; !rest.empty() && lines < kMaxMountLines; ++lines) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // The cap is checked once the line has been taken off, so a full list stops reading at
        // once.
        if (mounts.size() >= maxMounts) {
            break;
        }
        // An overlong line is skipped whole rather than cut.
        if (line.size() > kMaxMountLine) {
            continue;
        }
        const std::string_view device = NextField(line);
        const std::string folder = Unescape(NextField(line));
        const std::string_view type = NextField(line);
        // Lines with too few fields, relative folders and pseudo file systems are dropped here.
        if (type.empty() || folder.empty() || folder.front() != '/' || OneOf(type, kPseudoTypes)) {
            continue;
        }
        // A volume counts as on a device when its source is under /dev/ and it is not mounted
        // under /snap/; otherwise only a network type keeps it.
        const bool onDevice = device.substr(0, 5) == "/dev/" && folder.compare(0, 6, "/snap/") != 0;
        if (!onDevice && !OneOf(type, kNetworkTypes)) {
            continue;
        }
        const std::string normalised = Normalised(folder);
        const bool seen = std::any_of(mounts.begin(), mounts.end(),
                                      [&](const Mount& m) { return m.folder == normalised; });
        // Only local volumes are looked at: a dead network server could hang the look.
        if (seen || (onDevice && IsFileOnThisSystem(normalised))) {
            continue;
        }
        mounts.push_back({normalised, normalised});
    }
    return mounts;
}

std::vector<std::string> FoldersIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // O_DIRECTORY makes the open fail on a non-folder, and the descriptor lets fstatat examine
    // entries relative to this folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    // At most kMaxLocalEntries directory entries are read, hidden and non-folder ones included, so
    // a huge folder cannot stall the listing.
    for (std::size_t seen = 0; seen < kMaxLocalEntries; ++seen) {
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            break;
        }
        // Hidden folders are left out, as the desktop itself does.
        if (item->d_name[0] == '.') {
            continue;
        }
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW examines the link itself, so a link to a folder is not a folder
        // here; an entry that cannot be examined is left out.
        if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            names.emplace_back(item->d_name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NameBefore);
    // The cut comes after the sort, so the 256 kept are the first by name among those read.
    if (names.size() > kMaxDesktopFolders) {
        names.resize(kMaxDesktopFolders);
    }
    return names;
}

std::vector<DrivesBoxEntry> DrivesBoxEntries(const std::string& shownPath, int specialFolder,
                                             const UserFolders& folders,
                                             const std::vector<Mount>& mounts,
                                             const std::vector<std::string>& desktopFolders) {
    std::vector<DrivesBoxEntry> entries;
    // The fixed order: desktop at indent 0, computer at 1, then mounts, documents and public at 2,
    // and the desktop's folders at 1; an entry is selected when specialFolder names it, and the
    // computer's never is.
    entries.push_back({kDesktopCaption, 0, {kDesktop, folders.desktop}, specialFolder == kDesktop});
    entries.push_back({kComputerCaption, 1, {kComputer, {}}, false});
    const std::size_t firstMount = entries.size();
    for (const auto& mount : mounts) {
        entries.push_back({mount.caption, 2, {kPlainPath, mount.folder}, false});
    }
    const std::size_t mountEnd = entries.size();
    entries.push_back(
        {kDocumentsCaption, 2, {kDocuments, folders.documents}, specialFolder == kDocuments});
    if (!folders.publicFolder.empty()) {
        entries.push_back({LastName(folders.publicFolder),
                           2,
                           {kPublic, folders.publicFolder},
                           specialFolder == kPublic});
    }
    for (const auto& name : desktopFolders) {
        entries.push_back({name, 1, {kPlainPath, JoinPath(folders.desktop, name)}, false});
    }
    // A special folder has no chain: its own entry carries the selection.
    if (specialFolder != kPlainPath) {
        return entries;
    }

    // The shown path as a chain under the mount that holds it, the deepest entry selected (it
    // stands for the shown path); the desktop when no mount holds it.
    const std::string path = Normalised(shownPath);
    // mountEnd marks that no holder is found yet; the longest holding mount folder wins, e.g. for
    // "/mnt/data/a" both "/" and "/mnt/data" hold it and "/mnt/data" is taken.
    std::size_t holder = mountEnd;
    for (std::size_t i = firstMount; i < mountEnd; ++i) {
        const std::string& folder = entries[i].info.path;
        if (Holds(folder, path) &&
            (holder == mountEnd || folder.size() > entries[holder].info.path.size())) {
            holder = i;
        }
    }
    // No mount holds the path, e.g. a relative path when every mount folder is absolute: the
    // desktop stands for it.
    if (holder == mountEnd) {
        entries.front().selected = true;
        return entries;
    }
    std::string running = entries[holder].info.path;
    int indent = entries[holder].indent;
    std::size_t at = holder;
    // below is the part of the path under the holder; for root it skips only the leading slash,
    // since root's folder already ends in one.
    std::string_view below = std::string_view(path).substr(running == "/" ? 1 : running.size());
    while (!below.empty()) {
        // Slashes between components are skipped one at a time.
        if (below.front() == '/') {
            below.remove_prefix(1);
            continue;
        }
        const std::size_t slash = below.find('/');
        const std::string component(below.substr(0, slash));
        below = slash == std::string_view::npos ? std::string_view{} : below.substr(slash);
        running = JoinPath(running, component);
        ++indent;
        ++at;
        // Each component goes right after the previous chain entry and one level deeper, so the
        // chain sits between its mount and the next entry. Example: holder "/mnt/data" at indent 2
        // and path "/mnt/data/a/b" add "a" (indent 3, "/mnt/data/a") and then "b" (indent 4,
        // "/mnt/data/a/b").
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at),
                       DrivesBoxEntry{component, indent, {kPlainPath, running}, false});
    }
    // at is the last inserted entry, or the holder itself when the path is the mount's folder.
    entries[at].selected = true;
    return entries;
}

}  // namespace kovra::desktop
