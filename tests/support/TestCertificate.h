#pragma once
// Certificates for TLS servers in the tests, made with OpenSSL on the spot: self-signed ones, and
// ones issued by a test authority that a client trusts through SSL_CERT_FILE.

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

// A fresh certificate authority (CA:TRUE, self-signed, CN "Kovra Test CA"), written into folder
// as <stem>.crt and <stem>.key: the .crt is what SSL_CERT_FILE points a client at.
TestCertificate MakeCertificateAuthority(const std::filesystem::path& folder,
                                         const std::string& stem = "ca");

// A server certificate issued by the authority for the names in subjectAltName (OpenSSL's
// syntax: "DNS:localhost", "IP:127.0.0.1", comma-separated), CN the first of them.
TestCertificate MakeIssuedCertificate(const TestCertificate& authority,
                                      const std::filesystem::path& folder, const std::string& stem,
                                      const std::string& subjectAltName);

}  // namespace kovra::test
