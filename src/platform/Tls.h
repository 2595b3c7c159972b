#pragma once
// TLS for the client side of FTP connections (OpenSSL 3): one client context, the handshake's
// verification result and the peer certificate's details, and session reuse between the control
// connection and its data connections.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/CertificateInfo.h"

namespace kovra::platform {

struct SslCtxFree {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslFree {
    void operator()(SSL* p) const { SSL_free(p); }
};
struct SslSessionFree {
    void operator()(SSL_SESSION* p) const { SSL_SESSION_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;
using SslSessionPtr = std::unique_ptr<SSL_SESSION, SslSessionFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// What the handshake found. The handshake completes whatever the verification says; the caller
// decides whether it trusts the certificate.
struct TlsVerification {
    bool ok = false;     // the chain reaches a trusted root and the host name matches
    std::string reason;  // OpenSSL's text when not ok
    CertificateInfo certificate;
};

struct TlsClientOptions {
    std::string host;              // for SNI and the name check: a DNS name or an IP literal
    SSL_SESSION* reuse = nullptr;  // a session to resume (the control connection's)
};

// The process's client context: TLS 1.2 and later, the system's trust store. Never null.
SSL_CTX* ClientContext();

// A client SSL object for the host, with its name check and SNI set up. Throws TcpError.
SslPtr NewClientSsl(int fd, const TlsClientOptions& options);

// The peer ended the connection with close_notify. False while it is open, and when its socket
// just closed: the context lets such an end through as an end (many servers never say goodbye),
// and someone between the two ends can bring one about at any point.
bool ClosedWithNotify(SSL* ssl);

// The verification result and peer certificate of a completed handshake.
TlsVerification VerificationOf(SSL* ssl);

CertificateInfo DescribeCertificate(X509* certificate);
// SHA-256 of the DER form, "AB:CD:..." upper case.
std::string CertificateFingerprint(X509* certificate);

// A fingerprint written by a person: with or without colons, any case. Empty when it is not 32
// bytes of hex.
std::string NormalizeFingerprint(const std::string& text);

// The text of OpenSSL's error queue (emptied), or fallback when it holds nothing.
std::string TakeSslErrors(const std::string& fallback);

}  // namespace kovra::platform
