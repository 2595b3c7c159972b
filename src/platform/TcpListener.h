#pragma once
// A TCP listener: binds, accepts under a time-out, and closes from any thread, which cuts short an
// Accept waiting elsewhere.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/TcpClient.h"

namespace kovra::platform {

class TcpListener {
  public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds address:port (port 0 lets the system choose) and listens. Throws TcpError.
    void Listen(const std::string& address, std::uint16_t port);
    bool Listening() const;
    std::uint16_t Port() const;
    // One accepted connection, or nothing when the time-out passes (or the listener was closed).
    std::unique_ptr<TcpClient> Accept(std::chrono::milliseconds timeout);
    void Close();  // safe from any thread

  private:
    void ClosePipe();

    mutable std::mutex mutex_;
    int fd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace kovra::platform
