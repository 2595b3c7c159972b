#pragma once
// Self-signed certificates for TLS servers in the tests, made with OpenSSL on the spot.

#include <filesystem>
#include <string>

namespace kovra::test {

struct TestCertificate {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, unencrypted
    std::string sha256;                 // "AB:CD:..." as the engine writes fingerprints
};

// A fresh RSA key and a self-signed certificate for "localhost" and 127.0.0.1 (subject CN
// commonName), valid from a day ago for 30 days, written into folder as <stem>.crt and <stem>.key.
// Throws std::runtime_error.
TestCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder,
                                          const std::string& stem = "server",
                                          const std::string& commonName = "localhost");

}  // namespace kovra::test
