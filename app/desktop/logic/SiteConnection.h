#pragma once
// What connecting to a stored site uses of it: the login, the connection and transfer types, the
// folders to switch to. Kept apart from the site manager's widgets.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "core/ConnectionSettings.h"
#include "settings/ConnectionDefaults.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteRecord.h"

namespace kovra::desktop {

inline constexpr char kAnonymousUser[] = "anonymous";
// The customary password of an anonymous login when the site stores none.
inline constexpr char kAnonymousPassword[] = "anonymous@";

struct SiteConnection {
    ConnectionSettings settings;  // the remote folder is its start folder
    std::string localFolder;
};

// The connection of a site, or the message telling why it cannot connect (a hand-edited port that
// is not a port number). A site without a port connects to 21 (SFTP: 22). An anonymous site
// (authentication "1") logs in as "anonymous", with its stored password or, when it has none,
// "anonymous@": servers refuse an empty user name, so the stored empty one would never log in. A
// site whose encryption names no choice does not connect: taking it for plain could send its
// password in clear. An SFTP site logs in with its key file, when it names one, and trusts the host
// keys of the known_hosts file in dataFolder (where "Always trust" puts them); its protocol
// decides, so a site whose protocol names none does not connect either.
std::variant<SiteConnection, std::string> ConnectionOfSite(const SiteRecord& site,
                                                           const std::filesystem::path& dataFolder);

// The connection of the quick-connect bar's values, checked already (QuickConnectProblem): its
// own host, login, port, protocol and encryption, the rest from the global options; SFTP trusts
// the host keys of the known_hosts file in dataFolder.
ConnectionSettings ConnectionOfBar(const QuickConnectFields& bar,
                                   const ConnectionDefaults& defaults,
                                   const std::filesystem::path& dataFolder);

}  // namespace kovra::desktop
