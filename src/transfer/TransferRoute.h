#pragma once
// Where a transfer request goes: the connection it was made from (its transfers log in as it did,
// to the same port and with the same protection and trust) and the local and remote folders its
// items are taken from and put into.

#include <string>

#include "core/ConnectionSettings.h"

namespace kovra {

struct TransferRoute {
    ConnectionSettings connection;
    std::string localFolder;
    std::string remoteFolder;
};

}  // namespace kovra
