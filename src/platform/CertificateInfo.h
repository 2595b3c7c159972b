#pragma once
// What a person is shown of a server's certificate before deciding to trust it.

#include <string>

namespace kovra::platform {

struct CertificateInfo {
    std::string subject;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    std::string sha256;  // "AB:CD:..." upper case, with colons
};

}  // namespace kovra::platform
