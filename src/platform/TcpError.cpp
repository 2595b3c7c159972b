#include "platform/TcpError.h"

#include <cstring>

namespace kovra::platform {

std::string SystemErrorText(int error) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace kovra::platform
