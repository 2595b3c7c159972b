/*
 * Logs a user in by trying methods in a fixed order until one succeeds. "none" comes first. When
 * the server lists public key, the agent, the configured key file and the default keys follow.
 * With a non-empty password, password and then keyboard-interactive are tried where the server
 * allows them. Each try goes through Attempts, which records the method's name, logs the outcome
 * and keeps libssh's error text. Every return from Authenticate goes through Result, so the
 * outcome always carries the list of what was tried.
 */
#include "core/sftp/SshLogin.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/sftp/SshHandles.h"

namespace kovra::sftp {
namespace {

// A server asks round after round of keyboard-interactive questions at most this often.
constexpr int kMaxPromptRounds = 8;

class Attempts {
  public:
    Attempts(ssh_session session, const AuthLog& log) : session_(session), log_(log) {}

    // Records one method's try; true when it let us in.
    bool Try(const std::string& method, int result) {
        // Pushed before the result is checked, so the method that succeeds also ends the tried
        // list.
        tried_.push_back(method);
        if (result == SSH_AUTH_SUCCESS) {
            log_("Logged in with " + method);
            outcome_.ok = true;
            outcome_.method = method;
            return true;
        }
        if (result == SSH_AUTH_ERROR) {
            // Only SSH_AUTH_ERROR reads libssh's text; a later plain denial leaves an earlier
            // error in place for the final message.
            lastError_ = ssh_get_error(session_);
        }
        log_(method + " refused");
        return false;
    }
    // ssh_userauth_list gives a bit set of the methods the server offered after the last refusal,
    // so a single method is tested with &.
    bool Allows(int method) const { return (ssh_userauth_list(session_, nullptr) & method) != 0; }

    AuthOutcome Result() {
        for (std::size_t i = 0; i < tried_.size(); ++i) {
            // Joins with ", ": tried {"agent", "password"} gives "agent, password".
            outcome_.tried += (i == 0 ? "" : ", ") + tried_[i];
        }
        if (!outcome_.ok) {
            // With nothing tried the message is "The server refused the login (tried: nothing it
            // offers)."; the last error, when there is one, goes before the full stop.
            outcome_.error = "The server refused the login (tried: " +
                             (tried_.empty() ? std::string("nothing it offers") : outcome_.tried) +
                             ")";
            if (!lastError_.empty()) {
                outcome_.error += ": " + lastError_;
            }
            outcome_.error += ".";
        }
        return outcome_;
    }

  private:
    ssh_session session_;
    const AuthLog& log_;
    std::vector<std::string> tried_;
    std::string lastError_;
    AuthOutcome outcome_;
};

int KeyFile(ssh_session session, const std::string& path, const Password& passphrase,
            const AuthLog& log) {
    ssh_key raw = nullptr;
    // Key files are unlocked with the settings' password; an empty one is passed as null rather
    // than as an empty passphrase.
    const char* phrase = passphrase.Empty() ? nullptr : passphrase.Reveal().c_str();
    if (ssh_pki_import_privkey_file(path.c_str(), phrase, nullptr, nullptr, &raw) != SSH_OK) {
        log("Cannot read the key " + path + " (no such key, or another passphrase)");
        // An unreadable key counts as a denial, so the caller logs it as refused and moves on to
        // the next key.
        return SSH_AUTH_DENIED;
    }
    KeyPtr key(raw);
    return ssh_userauth_publickey(session, nullptr, key.get());
}

// Answers every question with the password, as a person typing it would.
int KeyboardInteractive(ssh_session session, const Password& password) {
    int result = ssh_userauth_kbdint(session, nullptr, nullptr);
    // Each round answers every prompt of that round; a server still asking after kMaxPromptRounds
    // rounds gets a denial below instead of endless rounds.
    for (int round = 0; result == SSH_AUTH_INFO && round < kMaxPromptRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i),
                                              password.Reveal().c_str()) < 0) {
                return SSH_AUTH_ERROR;
            }
        }
        result = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    // SSH_AUTH_INFO here means the rounds ran out with questions still pending.
    return result == SSH_AUTH_INFO ? SSH_AUTH_DENIED : result;
}

std::vector<std::string> DefaultKeys() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        return {};
    }
    std::vector<std::string> keys;
    // Tried in this order; a missing file is skipped, and passing error keeps is_regular_file from
    // throwing on an unreadable ~/.ssh.
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        std::filesystem::path path = std::filesystem::path(home) / ".ssh" / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            keys.push_back(path.string());
        }
    }
    return keys;
}

}  // namespace

AuthOutcome Authenticate(ssh_session session, const ConnectionSettings& settings,
                         const AuthLog& log) {
    Attempts attempts(session, log);
    // "none" asks the server which methods it offers; some let a user in on it alone.
    if (ssh_userauth_none(session, nullptr) == SSH_AUTH_SUCCESS) {
        // Called only so that the log and the outcome name the method.
        attempts.Try("no authentication", SSH_AUTH_SUCCESS);
        return attempts.Result();
    }
    if (attempts.Allows(SSH_AUTH_METHOD_PUBLICKEY)) {
        const std::string& agent = settings.ssh.agentSocket;
        const char* fromEnvironment = std::getenv("SSH_AUTH_SOCK");
        // The agent is tried when the settings name a socket or SSH_AUTH_SOCK is non-empty; the
        // settings' socket is set on the session, so it is the one used.
        if (!agent.empty() || (fromEnvironment != nullptr && *fromEnvironment != '\0')) {
            if (!agent.empty()) {
                ssh_options_set(session, SSH_OPTIONS_IDENTITY_AGENT, agent.c_str());
            }
            if (attempts.Try("agent", ssh_userauth_agent(session, nullptr))) {
                return attempts.Result();
            }
        }
        // && skips KeyFile when no key file is set, so nothing is tried or logged for it.
        if (!settings.ssh.keyFile.empty() &&
            attempts.Try("key file " + settings.ssh.keyFile,
                         KeyFile(session, settings.ssh.keyFile, settings.password, log))) {
            return attempts.Result();
        }
        for (const std::string& key : DefaultKeys()) {
            if (attempts.Try("key " + key, KeyFile(session, key, settings.password, log))) {
                return attempts.Result();
            }
        }
    }
    // Without a password neither method is tried, and neither appears in the outcome.
    if (!settings.password.Empty()) {
        if (attempts.Allows(SSH_AUTH_METHOD_PASSWORD) &&
            attempts.Try("password", ssh_userauth_password(session, nullptr,
                                                           settings.password.Reveal().c_str()))) {
            return attempts.Result();
        }
        if (attempts.Allows(SSH_AUTH_METHOD_INTERACTIVE) &&
            attempts.Try("keyboard-interactive", KeyboardInteractive(session, settings.password))) {
            return attempts.Result();
        }
    }
    return attempts.Result();
}

}  // namespace kovra::sftp
