// Fuzzes the reading of 227 and 229 replies and of reply codes: any line a server sends.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ControlConnection.h"
#include "core/DataConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    if (auto address = kovra::ParsePassiveReply(line)) {
        // A parsed port is always one that two bytes can carry.
        if (address->port < 0 || address->port > 65535 || address->host.size() > 4 * 15 + 3) {
            __builtin_trap();
        }
    }
    if (auto port = kovra::ParseExtendedPassiveReply(line)) {
        if (*port < 1 || *port > 65535 || kovra::ReplyCode(line) != 229) {
            __builtin_trap();
        }
    }
    int code = kovra::ReplyCode(line);
    if (code < 0 || code > 999) {
        __builtin_trap();
    }
    (void)kovra::FolderFromReply(line);
    return 0;
}
