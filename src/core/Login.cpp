/*
 * Runs the FTP login on a freshly opened control connection step by step, returning at the first
 * failure with the failed step and its text. Secure does the TLS handshake and the trust decision,
 * and CertificateProblem turns the verification into an error text or nothing. FailedSecurity
 * carries the certificate choice into the result. After authentication the function protects data
 * connections when TLS is on, then sends SYST, TYPE and FEAT, and applies what FEAT reported.
 */
#include "core/Login.h"

#include "platform/Tls.h"

namespace kovra {
namespace {

LoginResult Failed(const ControlConnection& control, LoginResult::Step step,
                   const std::string& text) {
    LoginResult result;
    result.failedAt = step;
    result.failure = text;
    CopyLastReply(control, result);
    return result;
}

// Empty when the certificate is trusted: it verifies, or it is the one the user accepted.
std::string CertificateProblem(const platform::TlsVerification& found,
                               const std::string& trustedFingerprint) {
    if (found.ok) {
        return {};
    }
    const std::string& fingerprint = found.certificate.sha256;
    // Only the stored fingerprint is normalized; found.certificate.sha256 is compared as given.
    const std::string trusted = platform::NormalizeFingerprint(trustedFingerprint);
    // With no fingerprint stored, the text asks for a decision about this certificate.
    if (trusted.empty()) {
        return "The server's certificate is not trusted (" + found.reason + "): SHA-256 " +
               fingerprint;
    }
    if (trusted != fingerprint) {
        return "WARNING: the server's certificate has changed since it was trusted (" +
               found.reason + "): SHA-256 " + fingerprint + " instead of " + trusted +
               ". Someone may be intercepting the connection.";
    }
    return {};
}

// The handshake on the control connection and the trust decision; the failure when it failed
// (the connection is then given up by the caller).
struct SecureFailure {
    std::string text;
    std::optional<platform::CertificateInfo> untrusted;
    bool changed = false;
};

std::optional<SecureFailure> Secure(ControlConnection& control, const ConnectionSettings& details,
                                    const LoginTimeouts& timeouts) {
    try {
        control.StartTls(details.host, timeouts.handshake);
    } catch (const platform::TcpError& e) {
        // A handshake that throws offers no certificate and is not a change; only the error text
        // is kept.
        return SecureFailure{e.what(), std::nullopt};
    }
    const auto& found = control.Socket().Verification();
    if (std::string problem = CertificateProblem(found, details.trustedFingerprint);
        !problem.empty()) {
        SecureFailure failure{std::move(problem), std::nullopt};
        // This is the same test as in CertificateProblem. With nothing trusted yet, the
        // certificate is offered; otherwise the stored fingerprint differs, since an equal one
        // gives no problem.
        if (platform::NormalizeFingerprint(details.trustedFingerprint).empty()) {
            failure.untrusted = found.certificate;
        } else {
            failure.changed = true;
        }
        return failure;
    }
    // found.ok false here means the certificate did not verify but matched the trusted
    // fingerprint, and the log says so with its SHA-256.
    control.Log(found.ok ? "TLS connection established."
                         : "TLS connection established; the certificate is the trusted one "
                           "(SHA-256 " +
                               found.certificate.sha256 + ").",
                LogColour::kBlack);
    return std::nullopt;
}

LoginResult FailedSecurity(const ControlConnection& control, SecureFailure failure) {
    LoginResult result = Failed(control, LoginResult::Step::kSecurity, failure.text);
    result.untrustedCertificate = std::move(failure.untrusted);
    result.certificateChanged = failure.changed;
    return result;
}

}  // namespace

LoginResult LogIn(ControlConnection& control, const ConnectionSettings& details,
                  const LoginTimeouts& timeouts) {
    using Step = LoginResult::Step;
    // With implicit TLS the handshake comes before any reply is read, so the greeting itself
    // arrives encrypted.
    if (details.encryption == Encryption::kImplicit) {
        if (auto failure = Secure(control, details, timeouts)) {
            return FailedSecurity(control, std::move(*failure));
        }
    }
    if (control.FinalReplyCode(timeouts.greeting) != 220) {
        return Failed(control, Step::kGreeting, "Invalid server Greeting.");
    }
    if (details.encryption == Encryption::kExplicitIfOffered ||
        details.encryption == Encryption::kExplicitRequired) {
        control.IssueCommand("AUTH TLS");
        const int code = control.FinalReplyCode(timeouts.user);
        // 500, 502 and 504 are FTP's replies for an unknown or unimplemented command. Only with
        // kExplicitIfOffered do they let the login go on unencrypted.
        const bool unknown = code == 500 || code == 502 || code == 504;
        if (code == 234) {
            if (auto failure = Secure(control, details, timeouts)) {
                return FailedSecurity(control, std::move(*failure));
            }
        } else if (unknown && details.encryption == Encryption::kExplicitIfOffered) {
            control.Log("The server does not offer TLS: the connection goes on unencrypted.",
                        LogColour::kRed);
        } else {
            // Any other reply, or a refusal while TLS is required, stops the login before USER.
            // The reply's first line goes into the text, or "no reply" when none came.
            const auto& reply = control.LastFinalReply();
            return Failed(control, Step::kSecurity,
                          "The server refused TLS (" +
                              (reply ? reply->lines.front() : std::string("no reply")) +
                              "); nothing was sent unencrypted.");
        }
    }
    control.IssueCommand("USER " + details.user);
    const int userReply = control.FinalReplyCode(timeouts.user);
    // For example, 331 leads to PASS, 230 skips PASS, and 530 fails at kUser.
    if (userReply != 331 && userReply != 230) {
        return Failed(control, Step::kUser, "Invalid server response.");
    }
    LoginResult result;
    if (userReply == 331) {
        // The real password is sent, and the second text is what the log shows.
        control.IssueHidden("PASS " + details.password.Reveal(), "PASS *******");
        if (control.FinalReplyCode(timeouts.password) != 230) {
            return Failed(control, Step::kPassword, "Authentication failed.");
        }
    }
    // On success the reply kept is the one to USER or PASS; the later commands do not replace it.
    CopyLastReply(control, result);
    if (control.Secure()) {
        // PBSZ is required before PROT (RFC 4217) and means nothing for TLS; PROT P protects
        // every data connection from here on.
        control.IssueCommand("PBSZ 0");
        // The PBSZ reply is read but not checked; only the reply to PROT P can fail the login.
        control.ReadOneReply();
        control.IssueCommand("PROT P");
        if (control.FinalReplyCode(ControlConnection::kReplyTimeout) != 200) {
            return Failed(control, Step::kSecurity,
                          "The server refused to protect the data connections (PROT P).");
        }
        control.SetDataProtected(true);
    }
    control.IssueCommand("SYST");
    // SYST, TYPE, FEAT and OPTS replies are read, but none of them can fail the login.
    control.ReadSystemReply();
    control.IssueCommand("TYPE " + std::string(details.TypeCode()));
    control.ReadOneReply();
    // What the server supports beyond RFC 959 (EPSV, MLSD, UTF-8 names); no answer means
    // nothing.
    control.IssueCommand("FEAT");
    control.ReadFeatureReply();
    const ServerFeatures& features = control.Features();
    if (features.utf8) {
        // Names go both ways as the server's bytes; this only stops servers that would
        // otherwise change them (RFC 2640).
        control.IssueCommand("OPTS UTF8 ON");
        control.ReadOneReply();
    }
    // An empty text from MlstOptionsCommand means no OPTS MLST is sent.
    if (const std::string facts = MlstOptionsCommand(features); !facts.empty()) {
        control.IssueCommand(facts);
        control.ReadOneReply();
    }
    return result;
}

}  // namespace kovra
