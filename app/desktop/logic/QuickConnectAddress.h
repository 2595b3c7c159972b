#pragma once
// An address typed into the quick-connect bar's host box, such as "sftp://host:2222", taken apart
// into the bar's values.

#include <string>
#include <variant>

#include "settings/QuickConnectHistory.h"

namespace kovra::desktop {

// The bar's values with the host box's address taken apart: "sftp://host", "ftp://user@host:2121",
// "ftps://[2001:db8::1]". The scheme (any letter case) picks the protocol; ftps:// is FTP with
// implicit TLS, and ftp:// keeps the encryption chosen in the bar. A port written in the address
// replaces the port box's; without one, the box's port follows the protocol as a pick from the
// list moves it. A user, and a password after "user:", written before the last "@" replace the
// boxes'. What follows the host ("/folder") is not used. A host without "://" comes back as it
// is; an address that is none of those gives the reason in words.
std::variant<QuickConnectFields, std::string> ResolveQuickConnectAddress(QuickConnectFields bar);

}  // namespace kovra::desktop
