#pragma once
// The connection details a connection window sends with a download or upload request. The main
// window's handler and the worker copy what they keep; the record is valid only during the send.

#include <string>

#include "core/Config.h"

namespace kovra {

struct TransferRequest {
    std::string Username;
    std::string Host;
    std::string Password;
    std::string LocalFolder;
    std::string RemoteFolder;
    std::string ConnectionType;
    std::string TransferType;
    int Port = 21;  // the connection's own port: transfers go where the connection goes
    // A protected connection's transfers are protected alike, trusting the same certificate.
    kovra::Encryption Encryption = kovra::Encryption::kPlain;
    std::string TrustedFingerprint;
};

}  // namespace kovra
