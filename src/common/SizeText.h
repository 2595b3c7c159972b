#pragma once
// How a byte count is shown in the remote list and the transfer queue alike.

#include <cstdint>
#include <string>

namespace kovra {

// "n b" up to 1024 bytes, else whole KB ("n KB").
inline std::string SizeText(std::int64_t bytes) {
    if (bytes <= 1024) {
        return std::to_string(bytes) + " b";
    }
    return std::to_string(bytes / 1024) + " KB";
}

}  // namespace kovra
