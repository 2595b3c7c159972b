/*
 * Checks the boxes in a fixed order and reports only the first problem: host, user, password, then
 * port.
 */
#include "QuickConnectCheck.h"

#include "common/Numbers.h"

namespace kovra::desktop {

std::optional<std::string> QuickConnectProblem(const QuickConnectFields& bar) {
    if (bar.host.empty()) {
        return kHostMissing;
    }
    if (bar.username.empty()) {
        return kUserMissing;
    }
    if (bar.password.empty()) {
        return kPasswordMissing;
    }
    if (!PortNumber(bar.port)) {
        return kPortInvalid;
    }
    return std::nullopt;
}

bool PortKeyAccepted(char32_t character) {
    // Allows digits plus 8 and 127, backspace and delete, so editing keys still work.
    return (character >= U'0' && character <= U'9') || character == 8 || character == 127;
}

}  // namespace kovra::desktop
