#pragma once
// The defaults of quick connections, as gc.dat stores them: read once at the start, changed by the
// transfer-type menu, and copied into every quick connection's settings; and how every transfer
// request runs.

#include <string>

#include "core/ConnectionSettings.h"

namespace kovra {

inline constexpr int kDefaultRetries = 3;
inline constexpr int kDefaultConnections = 2;

// How transfer requests run, as the Global Options set it for all of them.
struct TransferChoices {
    int retries = kDefaultRetries;          // how often a broken file is tried again; 0: never
    int connections = kDefaultConnections;  // per request
    int downloadLimit = 0;                  // KiB/s; 0: no cap
    int uploadLimit = 0;                    // KiB/s; 0: no cap
};

struct ConnectionDefaults {
    std::string protocolType;
    std::string connectionType;  // "ACTIVE" or "PASSIVE", as stored
    std::string transferType;    // "A" or "I", as stored
    int port = 0;                // 0: the file named none that could be used
    std::string defaultRemoteFolder;
    std::string defaultLocalFolder;
    kovra::Encryption encryption = kovra::Encryption::kPlain;
    kovra::Charset charset = kovra::Charset::kAuto;
    TransferChoices transfers;

    DataMode Mode() const { return DataModeFromText(connectionType); }
    TransferMode Transfer() const { return TransferModeFromText(transferType); }
};

}  // namespace kovra
