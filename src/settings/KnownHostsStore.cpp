/*
 * Appends one host key line to the known_hosts file in the data folder: the line is checked, any
 * existing contents are read whole, and the file is rewritten atomically with the line added at
 * the end.
 */
#include "settings/KnownHostsStore.h"

#include <sstream>

#include "settings/AtomicFile.h"

namespace kovra {
namespace {

// host, key type and the key itself; a comment may follow. Nothing that would make a second line.
bool IsEntry(const std::string& entry) {
    // A CR, LF or NUL would let one call add more than one line, or cut the line short.
    if (entry.find_first_of("\r\n") != std::string::npos || entry.find('\0') != std::string::npos) {
        return false;
    }
    std::istringstream fields(entry);
    std::string host, type, key;
    // Needs at least three whitespace-separated fields, so "[h]:22 ssh-ed25519 AAAA" passes and "h
    // ssh-ed25519" fails; a first field starting with '#' would make the line a comment.
    return static_cast<bool>(fields >> host >> type >> key) && !host.starts_with('#');
}

}  // namespace

std::filesystem::path KnownHostsPath(const std::filesystem::path& dataFolder) {
    return dataFolder / kKnownHostsFileName;
}

Status TrustHostKey(const std::filesystem::path& dataFolder, const std::string& entry) {
    const std::filesystem::path file = KnownHostsPath(dataFolder);
    if (!IsEntry(entry)) {
        return Status::Error(file.string() + ": not a host key entry", entry);
    }
    std::string contents;
    if (PathExists(file)) {
        if (Status read = ReadWholeFile(file, contents); !read.Ok()) {
            return read;
        }
    }
    // Ends an unterminated last line first; otherwise the new entry would be joined onto it.
    if (!contents.empty() && !contents.ends_with('\n')) {
        contents += '\n';
    }
    contents += entry + '\n';
    return WriteFileAtomically(file, contents);
}

}  // namespace kovra
