#include "platform/Tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>

#include "platform/SocketAddress.h"
#include "platform/TcpError.h"

namespace kovra::platform {
namespace {

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string BioText(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || name == nullptr) {
        return {};
    }
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME* time) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || time == nullptr) {
        return {};
    }
    ASN1_TIME_print(bio.get(), time);
    return BioText(bio.get());
}

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// A socket BIO that writes with MSG_NOSIGNAL: OpenSSL's own writes with write(), and a peer that
// reset the connection would end the whole program with SIGPIPE.
struct SocketBioState {
    int fd = -1;
    bool eof = false;
};

SocketBioState* StateOf(BIO* bio) {
    return static_cast<SocketBioState*>(BIO_get_data(bio));
}

int SocketBioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    for (;;) {
        ssize_t n = ::send(StateOf(bio)->fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            BIO_set_retry_write(bio);
        }
        return -1;
    }
}

int SocketBioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    for (;;) {
        ssize_t n = ::recv(StateOf(bio)->fd, data, static_cast<std::size_t>(size), 0);
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0) {
            StateOf(bio)->eof = true;
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            BIO_set_retry_read(bio);
        }
        return -1;
    }
}

long SocketBioCtrl(BIO* bio, int command, long, void*) {
    switch (command) {
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_EOF:
            return StateOf(bio)->eof ? 1 : 0;
        default:
            return 0;
    }
}

int SocketBioCreate(BIO* bio) {
    BIO_set_data(bio, new SocketBioState);
    BIO_set_init(bio, 1);
    return 1;
}

int SocketBioDestroy(BIO* bio) {
    delete StateOf(bio);
    BIO_set_data(bio, nullptr);
    return 1;
}

const BIO_METHOD* SocketBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kovra socket");
        if (m != nullptr) {
            BIO_meth_set_write(m, SocketBioWrite);
            BIO_meth_set_read(m, SocketBioRead);
            BIO_meth_set_ctrl(m, SocketBioCtrl);
            BIO_meth_set_create(m, SocketBioCreate);
            BIO_meth_set_destroy(m, SocketBioDestroy);
        }
        return m;
    }();
    return method;
}

std::string HexWithColons(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) {
            text += ':';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace

SSL_CTX* ClientContext() {
    // Made once and kept for the life of the process: freed at exit it would go after OpenSSL's
    // own clean-up, which runs first.
    static SSL_CTX* const context = [] {
        SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
        if (!ctx) {
            return static_cast<SSL_CTX*>(nullptr);
        }
        SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
        // Every data connection resumes the control connection's session. Servers take a TLS 1.3
        // session ticket once only (vsftpd then refuses the second data connection with "session
        // reuse required"); a TLS 1.2 session resumes any number of times.
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(ctx.get());
        // The handshake goes through whatever the chain says; the connection decides on trust
        // afterwards, with the fingerprint the user accepted at hand.
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
        // FTP servers often close a data connection without close_notify; the final reply on the
        // control connection confirms whether the transfer was whole.
        SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
        SSL_CTX_set_mode(ctx.get(),
                         SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // Read what the socket holds, several records at a time, instead of a header and then a
        // record with a system call each.
        SSL_CTX_set_read_ahead(ctx.get(), 1);
        SSL_CTX_set_default_read_buffer_len(ctx.get(), 64 * 1024);
        // No client-side cache: a data connection that ends without a goodbye would have OpenSSL
        // strike the shared session from it, and with it the reuse for every later connection.
        SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
        return ctx.release();
    }();
    if (context == nullptr) {
        throw TcpError(TakeSslErrors("The TLS library could not be set up."));
    }
    return context;
}

SslPtr NewClientSsl(int fd, const TlsClientOptions& options) {
    SslPtr ssl(SSL_new(ClientContext()));
    BIO* bio = SocketBioMethod() != nullptr ? BIO_new(SocketBioMethod()) : nullptr;
    if (!ssl || bio == nullptr) {
        BIO_free(bio);
        throw TcpError(TakeSslErrors("The TLS connection could not be set up."));
    }
    StateOf(bio)->fd = fd;
    SSL_set_bio(ssl.get(), bio, bio);  // the SSL object owns the BIO from here
    if (!options.host.empty()) {
        // A link-local address's zone names a link here, and no certificate carries it.
        if (const std::string address = WithoutZone(options.host); IsIpLiteral(address)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), address.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl.get(), options.host.c_str());
            SSL_set1_host(ssl.get(), options.host.c_str());
        }
    }
    if (options.reuse != nullptr) {
        SSL_set_session(ssl.get(), options.reuse);
    }
    return ssl;
}

bool ClosedWithNotify(SSL* ssl) {
    // With SSL_OP_IGNORE_UNEXPECTED_EOF OpenSSL marks a bare end as a received shutdown too; only
    // the socket BIO knows that the end was the socket's. OpenSSL stops reading at close_notify,
    // so after a real one the socket has not been read to its end.
    BIO* bio = SSL_get_rbio(ssl);
    return (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) != 0 && bio != nullptr &&
           !StateOf(bio)->eof;
}

TlsVerification VerificationOf(SSL* ssl) {
    TlsVerification result;
    X509Ptr peer(SSL_get1_peer_certificate(ssl));
    if (!peer) {
        result.reason = "no certificate";
        return result;
    }
    result.certificate = DescribeCertificate(peer.get());
    const long code = SSL_get_verify_result(ssl);
    result.ok = code == X509_V_OK;
    if (!result.ok) {
        result.reason = X509_verify_cert_error_string(code);
    }
    return result;
}

CertificateInfo DescribeCertificate(X509* certificate) {
    CertificateInfo info;
    info.subject = NameText(X509_get_subject_name(certificate));
    info.issuer = NameText(X509_get_issuer_name(certificate));
    info.notBefore = TimeText(X509_get0_notBefore(certificate));
    info.notAfter = TimeText(X509_get0_notAfter(certificate));
    info.sha256 = CertificateFingerprint(certificate);
    return info;
}

std::string CertificateFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) {
        return {};
    }
    return HexWithColons(digest, size);
}

std::string NormalizeFingerprint(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 64) {
        return {};
    }
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i > 0) {
            out += ':';
        }
        out.append(hex, i, 2);
    }
    return out;
}

std::string TakeSslErrors(const std::string& fallback) {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        const char* reason = ERR_reason_error_string(code);
        text += (text.empty() ? "" : "; ") + std::string(reason != nullptr ? reason : buffer);
    }
    return text.empty() ? fallback : text;
}

}  // namespace kovra::platform
