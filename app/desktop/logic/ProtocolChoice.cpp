/*
 * Picks the port after a protocol change. Only the exact strings "21", "990" and "22" ever move,
 * so "021" stays as typed.
 */
#include "ProtocolChoice.h"

namespace kovra::desktop {

std::optional<std::string> PortAfterProtocolChange(Protocol chosen, Encryption encryption,
                                                   const std::string& port) {
    if (chosen == Protocol::kSftp) {
        if (port == "21" || port == "990") {
            return "22";
        }
        return std::nullopt;
    }
    if (port == "22") {
        return encryption == Encryption::kImplicit ? "990" : "21";
    }
    return std::nullopt;
}

}  // namespace kovra::desktop
