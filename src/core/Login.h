#pragma once
// The login exchange that the connection worker and both transfer workers run on a connection
// that has just opened: TLS when the settings ask for it, greeting, USER, PASS, SYST, TYPE and
// FEAT.

#include <chrono>
#include <optional>
#include <string>

#include "core/ConnectionSettings.h"
#include "core/ControlConnection.h"
#include "core/HostKeyInfo.h"
#include "platform/Tls.h"

namespace kovra {

// The longest wait for each reply to begin.
struct LoginTimeouts {
    std::chrono::milliseconds greeting = ControlConnection::kReplyTimeout;
    std::chrono::milliseconds user = ControlConnection::kReplyTimeout;
    std::chrono::milliseconds password = ControlConnection::kReplyTimeout;
    std::chrono::milliseconds handshake{15000};
};

struct LoginResult {
    // kSecurity: TLS could not be set up or its certificate is not trusted; nothing of the
    // account was sent.
    enum class Step { kLoggedIn, kGreeting, kSecurity, kUser, kPassword };
    Step failedAt = Step::kLoggedIn;
    std::string failure;  // the log text of the failure: "Invalid server Greeting.", ...
    int replyCode = 0;    // the reply that decided it; 0 when none came
    std::string replyText;
    // The certificate of a failure at kSecurity that a person may still decide to trust: it does
    // not verify and no fingerprint was trusted for it. Empty otherwise (a changed certificate is
    // not offered again).
    std::optional<platform::CertificateInfo> untrustedCertificate;
    // kSecurity: the server showed another certificate than the trusted one.
    bool certificateChanged = false;
    // SFTP's kSecurity: the server's host key when it was refused only because nobody trusts it
    // yet (a changed key sets certificateChanged instead and is never offered).
    std::optional<HostKeyInfo> untrustedHostKey;
    bool Ok() const { return failedAt == Step::kLoggedIn; }
};

// Reads the greeting (220), sends USER (331 asks for PASS; 230 logs in on the name alone, as
// RFC 959 allows), PASS (230), then SYST, TYPE and FEAT, whose answers decide nothing (OPTS UTF8
// ON and OPTS MLST follow when FEAT offers them). The password is
// logged as "PASS *******".
// With TLS: implicit runs the handshake before the greeting; explicit sends AUTH TLS after it
// (234: handshake; 500, 502 or 504 when TLS is only wanted if offered: on unencrypted, said in
// red; anything else: failure before USER). A certificate that does not verify is accepted only
// when its fingerprint is the trusted one. After the login PBSZ 0 and PROT P protect the data
// connections.
LoginResult LogIn(ControlConnection& control, const ConnectionSettings& details,
                  const LoginTimeouts& timeouts = {});

}  // namespace kovra
