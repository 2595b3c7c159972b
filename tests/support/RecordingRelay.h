#pragma once
// A TCP relay on 127.0.0.1 between a client and a server that keeps every byte the clients sent:
// what an eavesdropper on the control connection would see.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "UniqueFd.h"

namespace kovra::test {

class RecordingRelay {
  public:
    // Relays each connection to 127.0.0.1:target, one connection after the other. Throws
    // std::runtime_error.
    explicit RecordingRelay(std::uint16_t target);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    // Everything clients have sent so far, over all connections.
    std::string ClientBytes() const;
    // How many connections were accepted.
    int Connections() const;

  private:
    void Run();
    void Relay(int client);

    std::uint16_t target_;
    UniqueFd listener_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string clientBytes_;
    int connections_ = 0;
    std::thread thread_;
};

}  // namespace kovra::test
