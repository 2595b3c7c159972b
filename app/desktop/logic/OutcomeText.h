#pragma once
// What a connection window's status bar says of a failed request.

#include <string>

#include "core/OperationOutcome.h"

namespace kovra::desktop {

// The request in words: "Login", "Listing", "Rename", ...
std::string OperationName(Operation operation);

// "Rename failed: 550 No such file." — the failure in words, else the server's reply.
std::string FailureText(const OperationOutcome& outcome);

}  // namespace kovra::desktop
