#pragma once
// Folder entries from SFTP attributes: typed values rather than listing lines to read, so an entry
// holds just what the server said (kind, size, time, permissions, owner and group).

#include <libssh/sftp.h>

#include <cstdint>
#include <string>

#include "core/RemoteEntry.h"

namespace kovra::sftp {

// The entry that attributes (from a folder read, not following links) describe.
RemoteEntry EntryOf(const sftp_attributes_struct& attributes);

// "drwxr-xr-x" from a POSIX mode, with its set-id and sticky bits as ls writes them.
std::string PermissionText(std::uint32_t mode);

// The mode of octal digits ("755", "0644"); -1 when the text is no such mode.
long ModeOfDigits(const std::string& digits);

}  // namespace kovra::sftp
