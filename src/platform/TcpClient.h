#pragma once
// A TCP client over a POSIX socket: line and block reads under poll time-outs, and TLS on demand.
// Errors are TcpError exceptions whose text is the system's own message (strerror, gai_strerror).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TcpError.h"
#include "platform/Tls.h"
#include "platform/TlsStream.h"

namespace kovra::platform {

class TcpClient {
  public:
    TcpClient() = default;
    explicit TcpClient(int connectedFd);  // adopts a connected socket (from a listener)
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Resolves the host (IPv6 and IPv4, in the resolver's order) and connects to the first address
    // that answers, each address within the time-out. A literal IPv6 address may come bracketed.
    void Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    // Open, and the peer has not been seen closing with nothing left to read.
    bool Connected() const;
    // A socket is held (connected once and not closed yet), whatever the peer did since.
    bool IsOpen() const;
    // Closes; a TLS connection first says goodbye (close_notify, within a short bound).
    void Close();
    // Closes with a reset (RST) instead of an orderly end: how a broken connection looks.
    void Reset();
    // Safe from any thread: wakes a reader blocked on this connection and makes it fail.
    void Shutdown();

    void WriteLine(std::string_view line);  // the text followed by CR LF
    void WriteAll(const void* data, std::size_t size);
    // Writes what the connection takes within the time-out: the bytes written, 0 when it took
    // none in time. Throws TcpError when the connection broke.
    std::size_t WriteSome(const void* data, std::size_t size, std::chrono::milliseconds timeout);

    // The next line without its LF and without a CR before it; nothing when the time-out passes
    // without a complete line. Throws TcpClosed when the peer has closed and nothing is left, and
    // TcpError when the connection broke.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // A complete line is already buffered or arrives within the time-out.
    bool LineReady(std::chrono::milliseconds timeout);
    // Up to size bytes; 0 when the peer has closed; nothing on time-out.
    std::optional<std::size_t> Receive(void* data, std::size_t size,
                                       std::chrono::milliseconds timeout);

    // Numeric addresses; an IPv4-mapped IPv6 address shows as dotted IPv4, and a link-local one
    // carries its zone ("fe80::1%eth0"), without which it names no link.
    std::string LocalAddress() const;
    std::string PeerAddress() const;
    std::uint16_t LocalPort() const;

    // Runs a TLS client handshake on the open connection within the time-out; afterwards every
    // read and write goes through TLS. Throws TcpError with the reason when it fails. Bytes that
    // arrived before it and were not taken came unprotected, so they make it fail too.
    void StartTls(const TlsClientOptions& options, std::chrono::milliseconds timeout);
    bool Secure() const { return tls_.has_value(); }
    // What the handshake found about the peer's certificate (when Secure()).
    const TlsVerification& Verification() const;
    // The session for data connections to resume; null when not secure.
    SslSessionPtr SessionForReuse() const;
    bool SessionReused() const;
    // Under TLS, the peer ended the connection with close_notify rather than just closing it.
    bool ClosedWithNotify() const;
    // Bytes that came from the peer since the connection opened (after TLS took its part).
    std::uint64_t BytesReceived() const { return received_; }

  private:
    bool FillBuffer(std::chrono::milliseconds timeout);  // false on time-out; throws on close/error
    void CloseSocket(bool goodbye);
    int Fd() const;

    mutable std::mutex fdMutex_;  // guards the descriptor's life against Shutdown from elsewhere
    int fd_ = -1;
    bool peerClosed_ = false;
    std::string buffer_;
    std::size_t bufferStart_ = 0;
    std::optional<TlsStream> tls_;  // once StartTls succeeded; goes before the socket closes
    std::uint64_t received_ = 0;
};

}  // namespace kovra::platform
