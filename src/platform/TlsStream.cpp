#include "platform/TlsStream.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/Poll.h"
#include "platform/TcpError.h"

namespace kovra::platform {
namespace {

// A TLS goodbye waits this long at most, and reads away at most this much of what still comes.
constexpr std::chrono::milliseconds kGoodbyeLimit{500};
constexpr std::size_t kGoodbyeDrain = 256 * 1024;

// An SSL_read or SSL_write cut short by a signal, to be tried again.
bool Interrupted(int error) {
    return error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && errno == EINTR;
}

// The failure of an SSL_read or SSL_write that wants no more I/O: the socket's own error when
// OpenSSL queued none, otherwise OpenSSL's.
[[noreturn]] void ThrowTlsFailure(int error) {
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        throw TcpError(errno != 0 ? SystemErrorText(errno) : "The connection broke.");
    }
    throw TcpError(TakeSslErrors("The TLS connection broke."));
}

}  // namespace

TlsStream::TlsStream(int fd, SslPtr ssl, TlsVerification verification)
    : fd_(fd), ssl_(std::move(ssl)), verification_(std::move(verification)) {}

TlsStream TlsStream::Handshake(int fd, const TlsClientOptions& options,
                               std::chrono::milliseconds timeout) {
    SslPtr ssl = NewClientSsl(fd, options);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ERR_clear_error();
        int rc = SSL_connect(ssl.get());
        if (rc == 1) {
            break;
        }
        int error = SSL_get_error(ssl.get(), rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (TimeLeft(deadline).count() <= 0 ||
                !PollFor(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, TimeLeft(deadline))) {
                throw TcpError("The TLS handshake timed out.");
            }
            continue;
        }
        if (error == SSL_ERROR_SYSCALL && errno != 0 && ERR_peek_error() == 0) {
            throw TcpError("The TLS handshake failed: " + SystemErrorText(errno));
        }
        throw TcpError("The TLS handshake failed: " +
                       TakeSslErrors("the server closed the connection"));
    }
    TlsVerification verification = VerificationOf(ssl.get());
    return TlsStream(fd, std::move(ssl), std::move(verification));
}

void TlsStream::SayGoodbye() {
    const auto deadline = std::chrono::steady_clock::now() + kGoodbyeLimit;
    try {
        for (;;) {
            ERR_clear_error();
            int rc = SSL_shutdown(ssl_.get());
            if (rc >= 0) {
                break;  // close_notify is out; the peer's answer is not waited for
            }
            int error = SSL_get_error(ssl_.get(), rc);
            if ((error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) ||
                TimeLeft(deadline).count() <= 0 ||
                !PollFor(fd_, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN,
                         TimeLeft(deadline))) {
                break;
            }
        }
        ERR_clear_error();
        ::shutdown(fd_, SHUT_WR);
        // Bytes left unread at close make the system reset the connection, and a reset can cost
        // the peer the end of what it received (an upload's last block; TLS 1.3 session tickets
        // are such bytes): what still comes is read away for a moment.
        char chunk[16384];
        std::size_t drained = 0;
        while (drained < kGoodbyeDrain && TimeLeft(deadline).count() > 0 &&
               PollFor(fd_, POLLIN, TimeLeft(deadline))) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            drained += static_cast<std::size_t>(n);
        }
    } catch (const TcpError&) {
        // The connection is going anyway.
    }
    ERR_clear_error();
}

SslSessionPtr TlsStream::SessionForReuse() const {
    return SslSessionPtr(SSL_get1_session(ssl_.get()));
}

bool TlsStream::SessionReused() const {
    return SSL_session_reused(ssl_.get()) == 1;
}

bool TlsStream::ClosedWithNotify() const {
    return platform::ClosedWithNotify(ssl_.get());
}

std::optional<std::size_t> TlsStream::Read(void* data, std::size_t size,
                                           std::chrono::milliseconds timeout) {
    if (ended_) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    short wait = POLLIN;
    for (;;) {
        // Bytes OpenSSL holds already decrypted or read are not seen by poll.
        if (SSL_has_pending(ssl_.get()) == 0 &&
            !PollFor(fd_, wait, std::max(TimeLeft(deadline), std::chrono::milliseconds(0)))) {
            return std::nullopt;
        }
        ERR_clear_error();
        const int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        int n = SSL_read(ssl_.get(), data, want);
        if (n > 0) {
            const auto got = static_cast<std::size_t>(n);
            return got + ReadWaiting(static_cast<char*>(data) + got, size - got);
        }
        int error = SSL_get_error(ssl_.get(), n);
        if (error == SSL_ERROR_ZERO_RETURN) {
            return 0;
        }
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // A record not yet whole, or TLS's own messages (session tickets) with no data.
            wait = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
            if (TimeLeft(deadline).count() <= 0) {
                return std::nullopt;
            }
            continue;
        }
        if (Interrupted(error)) {
            continue;
        }
        ThrowTlsFailure(error);
    }
}

std::size_t TlsStream::ReadWaiting(char* data, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        ERR_clear_error();
        const int want = static_cast<int>(std::min<std::size_t>(size - total, 1 << 30));
        const int n = SSL_read(ssl_.get(), data + total, want);
        if (n <= 0) {
            // No whole record waits (the socket does not block), the end, kept for the next Read
            // (OpenSSL tells a bare end once only), or an error, which the next Read meets again.
            ended_ = SSL_get_error(ssl_.get(), n) == SSL_ERROR_ZERO_RETURN;
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

std::size_t TlsStream::Write(const void* data, std::size_t size,
                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ERR_clear_error();
        const int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        int n = SSL_write(ssl_.get(), data, want);
        if (n > 0) {
            return static_cast<std::size_t>(n);
        }
        int error = SSL_get_error(ssl_.get(), n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (TimeLeft(deadline).count() < 0 ||
                !PollFor(fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                         TimeLeft(deadline))) {
                return 0;
            }
            continue;
        }
        if (Interrupted(error)) {
            continue;
        }
        ThrowTlsFailure(error);
    }
}

}  // namespace kovra::platform
