#pragma once
// The quick-connect bar's checks, apart from its widgets: the boxes in the order host, user,
// password, port, and the port box's key filter.

#include <optional>
#include <string>

#include "settings/QuickConnectHistory.h"

namespace kovra::desktop {

inline constexpr char kHostMissing[] = "Please enter a valid site host/IP.";
inline constexpr char kUserMissing[] = "Please enter a valid site Username.";
inline constexpr char kPasswordMissing[] = "Please enter a valid site Password.";
inline constexpr char kPortInvalid[] = "Please enter a valid site Port.";

// The message of the first box that fails, or nothing when all four pass. A box fails when its
// text is empty (blanks count as text); the port also fails unless it is a whole number from 1 to
// 65535, since pasted text and long numbers pass the key filter.
std::optional<std::string> QuickConnectProblem(const QuickConnectFields& bar);

// The port box keeps a typed character when it is a digit, Backspace (8) or Delete (127).
bool PortKeyAccepted(char32_t character);

}  // namespace kovra::desktop
