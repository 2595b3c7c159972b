#pragma once
// The login exchange that the connection worker and both transfer workers run on a connection
// that has just opened: greeting, USER, PASS, SYST and TYPE.

#include <chrono>
#include <string>

#include "core/ControlConnection.h"

namespace kovra {

struct LoginDetails {
    std::string user;
    std::string password;
    std::string transferType;
};

// The longest wait for each reply to begin.
struct LoginTimeouts {
    std::chrono::milliseconds greeting = ControlConnection::kReplyTimeout;
    std::chrono::milliseconds user = ControlConnection::kReplyTimeout;
    std::chrono::milliseconds password = ControlConnection::kReplyTimeout;
};

struct LoginResult {
    enum class Step { kLoggedIn, kGreeting, kUser, kPassword };
    Step failedAt = Step::kLoggedIn;
    std::string failure;  // the log text of the failure: "Invalid server Greeting.", ...
    int replyCode = 0;    // the reply that decided it; 0 when none came
    std::string replyText;
    bool Ok() const { return failedAt == Step::kLoggedIn; }
};

// Reads the greeting (220), sends USER (331 asks for PASS; 230 logs in on the name alone, as
// RFC 959 allows), PASS (230), then SYST and TYPE, whose answers decide nothing. The password is
// logged as "PASS *******".
LoginResult LogIn(ControlConnection& control, const LoginDetails& details,
                  const LoginTimeouts& timeouts = {});

}  // namespace kovra
