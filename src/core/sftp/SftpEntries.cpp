/*
 * Turns libssh's SFTP attributes for one folder entry into a RemoteEntry. The file type comes from
 * the mode's type bits when the permissions flag is set, and from the attribute's own type field
 * otherwise. Size, modified time, owner and group are each filled only when their flag says the
 * server sent them. PermissionText renders a mode the way ls does, and ModeOfDigits parses an
 * octal mode typed as text.
 */
#include "core/sftp/SftpEntries.h"

#include <sys/stat.h>

#include <ctime>

namespace kovra::sftp {
namespace {

// Only the S_IFMT type bits count; a regular file and any type not listed both give '-'.
char TypeLetter(std::uint32_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return 'd';
        case S_IFLNK:
            return 'l';
        case S_IFCHR:
            return 'c';
        case S_IFBLK:
            return 'b';
        case S_IFIFO:
            return 'p';
        case S_IFSOCK:
            return 's';
        default:
            return '-';
    }
}

// Character and block devices, pipes, sockets and the '?' of an unlisted attribute type all become
// kOther.
EntryKind KindOf(char letter) {
    switch (letter) {
        case '-':
            return EntryKind::kFile;
        case 'd':
            return EntryKind::kFolder;
        case 'l':
            return EntryKind::kLink;
        default:
            return EntryKind::kOther;
    }
}

// If gmtime_r cannot split the seconds, the RemoteTime is returned as constructed, without the
// second precision set below.
RemoteTime TimeOf(std::uint64_t seconds) {
    RemoteTime time;
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&at, &parts) == nullptr) {
        return time;
    }
    time.precision = RemoteTime::Precision::kSecond;
    time.yearKnown = true;
    time.utc = true;  // SFTP times count seconds since 1970 in UTC
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.dayPadded = true;
    return time;
}

}  // namespace

// Step i of the loop tests 0400 >> i, walking from owner read down to other execute, so 0755 gives
// rwxr-xr-x after the type letter.
std::string PermissionText(std::uint32_t mode) {
    std::string text(10, '-');
    text[0] = TypeLetter(mode);
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) {
        if ((mode & (0400u >> bit)) != 0) {
            text[1 + bit] = letters[bit];
        }
    }
    // A set-id or sticky bit takes the execute slot: lowercase when execute was also set,
    // uppercase when not. For example, 04755 gives -rwsr-xr-x and 04644 gives -rwSr--r--.
    auto special = [&](std::size_t at, std::uint32_t flag, char withExec, char without) {
        if ((mode & flag) != 0) {
            text[at] = text[at] == 'x' ? withExec : without;
        }
    };
    special(3, S_ISUID, 's', 'S');
    special(6, S_ISGID, 's', 'S');
    special(9, S_ISVTX, 't', 'T');
    return text;
}

// At most four octal digits are taken, so the largest result is 07777 (4095). "0644" gives 420,
// while "", "8" or "12345" give -1.
long ModeOfDigits(const std::string& digits) {
    if (digits.empty() || digits.size() > 4) {
        return -1;
    }
    long mode = 0;
    for (char c : digits) {
        if (c < '0' || c > '7') {
            return -1;
        }
        mode = mode * 8 + (c - '0');
    }
    return mode;
}

RemoteEntry EntryOf(const sftp_attributes_struct& attributes) {
    RemoteEntry entry;
    entry.name = attributes.name != nullptr ? attributes.name : "";
    // The mode also carries the type. Without it only the type field is used, and permissions stay
    // as RemoteEntry starts them.
    const bool hasMode = (attributes.flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0;
    if (hasMode) {
        entry.typeLetter = TypeLetter(attributes.permissions);
        entry.permissions = PermissionText(attributes.permissions);
    } else {
        // Types not named here become '?' and so kOther.
        switch (attributes.type) {
            case SSH_FILEXFER_TYPE_DIRECTORY:
                entry.typeLetter = 'd';
                break;
            case SSH_FILEXFER_TYPE_SYMLINK:
                entry.typeLetter = 'l';
                break;
            case SSH_FILEXFER_TYPE_REGULAR:
                entry.typeLetter = '-';
                break;
            default:
                entry.typeLetter = '?';
        }
    }
    entry.kind = KindOf(entry.typeLetter);
    // A size above INT64_MAX would turn negative as int64, so it is left as RemoteEntry starts it.
    if ((attributes.flags & SSH_FILEXFER_ATTR_SIZE) != 0 &&
        attributes.size <= static_cast<std::uint64_t>(INT64_MAX)) {
        entry.size = static_cast<std::int64_t>(attributes.size);
    }
    // One flag covers access and modification time together; only mtime is kept.
    if ((attributes.flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0) {
        entry.modified = TimeOf(attributes.mtime);
    }
    if ((attributes.flags & SSH_FILEXFER_ATTR_UIDGID) != 0) {
        // The names come from the server's long name when it wrote one; the numbers otherwise.
        entry.owner =
            attributes.owner != nullptr ? attributes.owner : std::to_string(attributes.uid);
        entry.group =
            attributes.group != nullptr ? attributes.group : std::to_string(attributes.gid);
    }
    return entry;
}

}  // namespace kovra::sftp
