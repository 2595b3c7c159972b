/*
 * Wraps one non-blocking TCP socket that is either connected here or adopted from a listener.
 * Reads go through buffer_, whose front up to bufferStart_ has been consumed: FillBuffer appends
 * from the socket or the TLS stream, while ReadLine, LineReady and Receive take from it. Once
 * StartTls succeeds, reads and writes go through tls_ instead of the raw socket. peerClosed_
 * records an end of stream or a failed read, after which no more data is fetched. fdMutex_ guards
 * the descriptor so Shutdown may run on another thread while this one reads.
 */
#include "platform/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Poll.h"
#include "platform/SocketAddress.h"

namespace kovra::platform {
namespace {

// A run of 1048576 unread bytes with no LF is handed out as a line, which keeps the buffer
// bounded.
constexpr std::size_t kMaxLineLength = 1 << 20;
// Consumed bytes at the front of the read buffer are dropped once they pass this, so a peer that
// keeps sending while lines are taken never grows the buffer beyond what is unread.
constexpr std::size_t kCompactAfter = 64 * 1024;
// WriteAll gives up once the peer has taken no byte for 60 seconds.
constexpr std::chrono::milliseconds kWriteStallLimit{60000};

// Connects one socket to one address within the time-out; returns the socket or -1 with errno.
int ConnectOne(const addrinfo& ai, std::chrono::milliseconds timeout, int& error) {
    int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Non-blocking before connect, so connect returns EINPROGRESS and the wait is bounded by poll
    // and the time-out.
    SetNonBlocking(fd);
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            return -1;
        }
        if (!PollFor(fd, POLLOUT, timeout)) {
            error = ETIMEDOUT;
            ::close(fd);
            return -1;
        }
        // After POLLOUT, SO_ERROR holds how the connect ended; a refused one gives ECONNREFUSED
        // here.
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            error = soError;
            ::close(fd);
            return -1;
        }
    }
    // Short writes such as command lines go out at once instead of waiting to be merged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

TcpClient::TcpClient(int connectedFd) : fd_(connectedFd) {
    // Reads rely on poll followed by a recv that must not block, so an adopted socket is switched
    // too.
    SetNonBlocking(fd_);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpClient::~TcpClient() {
    Close();
}

int TcpClient::Fd() const {
    std::lock_guard lock(fdMutex_);
    return fd_;
}

void TcpClient::Connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds timeout) {
    // A previous connection, its TLS state and its buffered bytes are dropped before resolving.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const std::string name = UnbracketedHost(host);
    int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        // With EAI_SYSTEM the reason is in errno, not in the resolver's code.
        throw TcpError(rc == EAI_SYSTEM ? SystemErrorText(errno) : ::gai_strerror(rc));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // Each failed address overwrites error, so the exception reports the last address tried.
    int error = EHOSTUNREACH;
    // The resolver's order already follows the system's address preferences (RFC 6724).
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        int fd = ConnectOne(*ai, timeout, error);
        if (fd >= 0) {
            std::lock_guard lock(fdMutex_);
            fd_ = fd;
            peerClosed_ = false;
            buffer_.clear();
            bufferStart_ = 0;
            received_ = 0;
            return;
        }
    }
    throw TcpError(SystemErrorText(error));
}

bool TcpClient::Connected() const {
    std::lock_guard lock(fdMutex_);
    // True after the peer closed as long as unread bytes remain, so they can still be read.
    return fd_ >= 0 && !(peerClosed_ && bufferStart_ >= buffer_.size());
}

bool TcpClient::IsOpen() const {
    std::lock_guard lock(fdMutex_);
    return fd_ >= 0;
}

void TcpClient::Close() {
    CloseSocket(true);
}

void TcpClient::CloseSocket(bool goodbye) {
    // Fd() takes fdMutex_ itself, so the goodbye is sent before the lock below is taken.
    if (goodbye && tls_ && Fd() >= 0) {
        tls_->SayGoodbye();
    }
    std::lock_guard lock(fdMutex_);
    tls_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    peerClosed_ = false;
    buffer_.clear();
    bufferStart_ = 0;
    received_ = 0;
}

void TcpClient::StartTls(const TlsClientOptions& options, std::chrono::milliseconds timeout) {
    int fd = Fd();
    if (fd < 0) {
        throw TcpError("Not connected.");
    }
    if (tls_) {
        throw TcpError("TLS is already in use on this connection.");
    }
    if (bufferStart_ < buffer_.size()) {
        // Whatever comes before the handshake is unprotected, and would later pass for what came
        // over TLS.
        throw TcpError("The server sent data before the TLS handshake.");
    }
    // The check above made sure the buffer held no unread bytes, so clearing it loses nothing.
    tls_.emplace(TlsStream::Handshake(fd, options, timeout));
    buffer_.clear();
    bufferStart_ = 0;
}

const TlsVerification& TcpClient::Verification() const {
    // A static empty verification lets a reference be returned when there is no TLS.
    static const TlsVerification none;
    return tls_ ? tls_->Verification() : none;
}

SslSessionPtr TcpClient::SessionForReuse() const {
    return tls_ ? tls_->SessionForReuse() : SslSessionPtr();
}

bool TcpClient::SessionReused() const {
    return tls_ && tls_->SessionReused();
}

bool TcpClient::ClosedWithNotify() const {
    return tls_ && tls_->ClosedWithNotify();
}

void TcpClient::Reset() {
    {
        std::lock_guard lock(fdMutex_);
        if (fd_ >= 0) {
            // A linger of zero seconds makes close discard unsent data and send RST instead of
            // FIN.
            linger off{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        }
    }
    // No close_notify is sent, since the connection is meant to look broken.
    CloseSocket(false);
}

void TcpClient::Shutdown() {
    std::lock_guard lock(fdMutex_);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void TcpClient::WriteLine(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 2);
    out.append(line);
    out.append("\r\n");
    // The line and its CR LF go out in a single write.
    WriteAll(out.data(), out.size());
}

void TcpClient::WriteAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteSome may take only part of the data; each call waits up to kWriteStallLimit.
        std::size_t n = WriteSome(p, size, kWriteStallLimit);
        if (n == 0) {
            throw TcpError(SystemErrorText(ETIMEDOUT));
        }
        p += n;
        size -= n;
    }
}

std::size_t TcpClient::WriteSome(const void* data, std::size_t size,
                                 std::chrono::milliseconds timeout) {
    if (tls_) {
        // The TLS stream waits within its own Write, bounded by the same time-out.
        return tls_->Write(data, size, timeout);
    }
    int fd = Fd();
    if (fd < 0) {
        throw TcpError("Not connected.");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw TcpError(SystemErrorText(errno));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Only the time left is waited: with a 60000 ms time-out and 59990 ms gone, poll waits 10
        // ms.
        if (left.count() < 0 || !PollFor(fd, POLLOUT, left)) {
            return 0;
        }
    }
}

bool TcpClient::FillBuffer(std::chrono::milliseconds timeout) {
    int fd = Fd();
    if (fd < 0) {
        throw TcpError("Not connected.");
    }
    // After an end of stream or a read error nothing more can arrive.
    if (peerClosed_) {
        throw TcpClosed();
    }
    // TLS reads wait inside tls_->Read, which takes the time-out itself.
    if (!tls_ && !PollFor(fd, POLLIN, timeout)) {
        return false;
    }
    // Consumed bytes are dropped: all of them when nothing is unread, else only once bufferStart_
    // reaches 65536, by erasing the front.
    if (bufferStart_ > 0 && bufferStart_ == buffer_.size()) {
        buffer_.clear();
        bufferStart_ = 0;
    } else if (bufferStart_ >= kCompactAfter) {
        buffer_.erase(0, bufferStart_);
        bufferStart_ = 0;
    }
    char chunk[16384];
    if (tls_) {
        std::optional<std::size_t> n;
        try {
            n = tls_->Read(chunk, sizeof chunk, timeout);
        } catch (const TcpError&) {
            // A TLS failure also marks the connection closed, so later reads stop instead of
            // trying again.
            peerClosed_ = true;
            throw;
        }
        if (!n) {
            return false;
        }
        // A read of zero bytes marks the end; true is still returned so the caller looks at
        // peerClosed_.
        if (*n == 0) {
            peerClosed_ = true;
        }
        buffer_.append(chunk, *n);
        received_ += *n;
        return true;
    }
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            received_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            peerClosed_ = true;
            // True on end of stream, so ReadLine returns a last line without LF or throws
            // TcpClosed.
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        // Poll reported data but recv found none; this counts as no data yet.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return false;
        }
        int error = errno;
        // Any other failure also marks the connection closed before throwing.
        peerClosed_ = true;
        throw TcpError(SystemErrorText(error));
    }
}

std::optional<std::string> TcpClient::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto lf = buffer_.find('\n', bufferStart_);
        // A line is returned on an LF, on a last piece without LF after the peer closed, or when
        // the unread bytes pass kMaxLineLength; then all unread bytes form the line, which may
        // exceed the limit by up to one 16384-byte chunk.
        if (lf != std::string::npos || (peerClosed_ && bufferStart_ < buffer_.size()) ||
            buffer_.size() - bufferStart_ > kMaxLineLength) {
            std::size_t end = lf != std::string::npos ? lf : buffer_.size();
            std::string line = buffer_.substr(bufferStart_, end - bufferStart_);
            bufferStart_ = lf != std::string::npos ? lf + 1 : buffer_.size();
            // "220 ready\r\n" comes out as "220 ready".
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        if (peerClosed_) {
            throw TcpClosed();
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // FillBuffer may find nothing before the deadline, after poll woke without data; the loop
        // then tries again with the time left.
        if (left.count() < 0 ||
            (!FillBuffer(left) && std::chrono::steady_clock::now() >= deadline)) {
            return std::nullopt;
        }
    }
}

bool TcpClient::LineReady(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (buffer_.find('\n', bufferStart_) != std::string::npos ||
            (peerClosed_ && bufferStart_ < buffer_.size())) {
            return true;
        }
        if (peerClosed_) {
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return false;
        }
        try {
            if (!FillBuffer(left) && std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
        } catch (const TcpError&) {
            return false;
        }
    }
}

std::optional<std::size_t> TcpClient::Receive(void* data, std::size_t size,
                                              std::chrono::milliseconds timeout) {
    // Bytes buffered by earlier line reads are handed out first, so a block read after ReadLine
    // misses nothing.
    if (bufferStart_ < buffer_.size()) {
        std::size_t n = std::min(size, buffer_.size() - bufferStart_);
        std::memcpy(data, buffer_.data() + bufferStart_, n);
        bufferStart_ += n;
        return n;
    }
    if (peerClosed_) {
        // Once the peer has closed and the buffer is empty, each call gives 0.
        return 0;
    }
    if (tls_) {
        auto n = tls_->Read(data, size, timeout);
        if (n && *n == 0) {
            peerClosed_ = true;
        }
        // A time-out adds nothing to the count.
        received_ += n.value_or(0);
        return n;
    }
    int fd = Fd();
    if (fd < 0) {
        throw TcpError("Not connected.");
    }
    // Without TLS, poll waits once and a single recv takes what is there.
    if (!PollFor(fd, POLLIN, timeout)) {
        return std::nullopt;
    }
    for (;;) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n >= 0) {
            if (n == 0) {
                peerClosed_ = true;
            }
            received_ += static_cast<std::size_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw TcpError(SystemErrorText(errno));
    }
}

std::string TcpClient::LocalAddress() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // With no socket Fd() gives -1, getsockname fails and the text is empty.
    if (::getsockname(Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return {};
    }
    return AddressText(addr);
}

std::string TcpClient::PeerAddress() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return {};
    }
    return AddressText(addr);
}

std::uint16_t TcpClient::LocalPort() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // 0 when no socket is held or the system cannot say.
    if (::getsockname(Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return PortOf(addr);
}

}  // namespace kovra::platform
