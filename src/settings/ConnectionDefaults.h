#pragma once
// The defaults of quick connections, as gc.dat stores them: read once at the start, changed by the
// transfer-type menu, and copied into every quick connection's settings; and the retries every
// transfer request gets.

#include <string>

#include "core/ConnectionSettings.h"

namespace kovra {

struct ConnectionDefaults {
    std::string protocolType;
    std::string connectionType;  // "ACTIVE" or "PASSIVE", as stored
    std::string transferType;    // "A" or "I", as stored
    int port = 0;                // 0: the file named none that could be used
    std::string defaultRemoteFolder;
    std::string defaultLocalFolder;
    kovra::Encryption encryption = kovra::Encryption::kPlain;
    kovra::Charset charset = kovra::Charset::kAuto;
    // How often a transfer tries a broken file again; 0: never.
    int retries = 3;

    DataMode Mode() const { return DataModeFromText(connectionType); }
    TransferMode Transfer() const { return TransferModeFromText(transferType); }
};

}  // namespace kovra
