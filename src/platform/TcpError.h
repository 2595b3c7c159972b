#pragma once
// The errors of TCP and TLS connections. Their text is the system's own message (strerror,
// gai_strerror) or OpenSSL's.

#include <stdexcept>
#include <string>

namespace kovra::platform {

class TcpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The peer closed its end in order (end of stream), as opposed to a reset or another failure.
class TcpClosed : public TcpError {
  public:
    TcpClosed() : TcpError("Connection closed gracefully.") {}
};

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace kovra::platform
