#pragma once
// Where the command-line front end finds the password: never on the command line, where other
// users of the machine can read it.

#include <cstddef>
#include <optional>
#include <string>

namespace kovra::cli {

// The longest password a password file's first line may hold; a longer line is an error.
inline constexpr std::size_t kMaxPasswordLine = 4096;
// The largest .netrc read; a larger one is an error.
inline constexpr std::size_t kMaxNetrcSize = 1024 * 1024;

struct NetrcEntry {
    std::string login;
    std::string password;
};

// The entry of a .netrc text for this machine (and login, when one is given); the "default"
// entry when no machine matches.
std::optional<NetrcEntry> FindNetrcEntry(const std::string& netrcText, const std::string& host,
                                         const std::string& login);

struct PasswordInputs {
    std::string passwordFile;             // --password-file
    std::optional<std::string> envValue;  // KOVRA_FTP_PASSWORD
    std::string netrcPath;                // ~/.netrc, empty when there is no home
    bool interactive = false;             // standard input is a terminal
};

struct PasswordResult {
    std::string password;
    std::string user;   // a login from .netrc, when the user was not given
    std::string error;  // the password file or .netrc could not be read, or is unfit
};

// Resolves the password in order: file (its first line), environment, .netrc, prompt, empty.
PasswordResult ResolvePassword(const PasswordInputs& inputs, const std::string& host,
                               const std::string& user, bool userGiven);

// Reads a line from the terminal without echo.
std::string PromptWithoutEcho(const std::string& prompt);

}  // namespace kovra::cli
