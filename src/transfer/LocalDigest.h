#pragma once
// The digest of a local file, to hold against the one a server gives for its copy.

#include <optional>
#include <string>

#include "core/FileDigest.h"

namespace kovra {

// Reads the open file from its first byte to its end; lower-case hex, or nothing when it cannot be
// read.
std::optional<std::string> DigestOfFile(int fd, DigestAlgorithm algorithm);

}  // namespace kovra
