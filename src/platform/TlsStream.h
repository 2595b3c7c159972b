#pragma once
// TLS over a connected non-blocking socket: the client handshake, reads and writes under
// time-outs, and the goodbye at the end. The socket stays its owner's; the stream only talks over
// it and must go before the socket closes.

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/Tls.h"

namespace kovra::platform {

class TlsStream {
  public:
    // Runs a TLS client handshake on fd within the time-out. Throws TcpError with the reason.
    static TlsStream Handshake(int fd, const TlsClientOptions& options,
                               std::chrono::milliseconds timeout);

    // Up to size bytes into data; 0 at the peer's end; nothing when none came in time. Throws
    // TcpError when the connection broke.
    std::optional<std::size_t> Read(void* data, std::size_t size,
                                    std::chrono::milliseconds timeout);
    // The bytes written, 0 when the connection took none in time. Throws TcpError when it broke.
    std::size_t Write(const void* data, std::size_t size, std::chrono::milliseconds timeout);
    // Sends close_notify, then reads away what the peer still sends, within a short bound.
    void SayGoodbye();

    // What the handshake found about the peer's certificate.
    const TlsVerification& Verification() const { return verification_; }
    // The session for data connections to resume.
    SslSessionPtr SessionForReuse() const;
    bool SessionReused() const;
    // The peer ended the connection with close_notify rather than just closing it.
    bool ClosedWithNotify() const;

  private:
    TlsStream(int fd, SslPtr ssl, TlsVerification verification);
    // After a record: the records already here, read without waiting, so that one Read fills the
    // caller's block instead of returning a record at a time.
    std::size_t ReadWaiting(char* data, std::size_t size);

    int fd_;              // Not owned.
    bool ended_ = false;  // the peer's end came while reading ahead
    SslPtr ssl_;
    TlsVerification verification_;
};

}  // namespace kovra::platform
