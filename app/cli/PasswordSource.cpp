#include "PasswordSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/PrivateFolder.h"
#include "platform/UniqueFd.h"

namespace kovra::cli {
namespace {

// Reads up to limit bytes; stops early at the first line break when untilLineBreak. Gives the
// system's reason on failure.
std::string ReadUpTo(int fd, std::size_t limit, bool untilLineBreak, std::string& data) {
    char buffer[4096];
    while (data.size() < limit && !(untilLineBreak && data.find('\n') != std::string::npos)) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - data.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::strerror(errno);
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
}

// The first line of the password file, without its line break. Only so much is read: a file
// without line breaks (or /dev/zero) would otherwise be read into memory whole. The file may be
// a pipe ("--password-file <(pass show x)"), so it is opened as it is and read as it comes.
std::string ReadPasswordLine(const std::string& path, std::string& line) {
    const std::string cannot = "cannot read password file " + path + ": ";
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return cannot + std::strerror(errno);
    }
    // Room for the longest line and its CR LF.
    std::string data;
    if (std::string failed = ReadUpTo(fd.Get(), kMaxPasswordLine + 2, true, data);
        !failed.empty()) {
        return cannot + failed;
    }
    line = data.substr(0, data.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > kMaxPasswordLine) {
        line.clear();
        return "the first line of password file " + path + " is longer than " +
               std::to_string(kMaxPasswordLine) + " bytes; it must hold the password alone";
    }
    return {};
}

// The text of the .netrc file; empty when there is none or it cannot be opened (the password then
// comes from elsewhere). A .netrc that is not a regular file, or is too large to be one, is an
// error: it is never waited on or read whole.
std::string ReadNetrc(const std::string& path, std::string& text) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return {};
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return path + ": " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return path + ": not a regular file (a " + platform::FileKindName(st.st_mode) + ")";
    }
    std::string data;
    if (std::string failed = ReadUpTo(fd.Get(), kMaxNetrcSize + 1, false, data); !failed.empty()) {
        return path + ": " + failed;
    }
    if (data.size() > kMaxNetrcSize) {
        return path + ": the file is larger than " + std::to_string(kMaxNetrcSize) + " bytes";
    }
    text = std::move(data);
    return {};
}

}  // namespace

std::optional<NetrcEntry> FindNetrcEntry(const std::string& netrcText, const std::string& host,
                                         const std::string& login) {
    std::istringstream in(netrcText);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) {
        tokens.push_back(t);
    }
    struct Candidate {
        bool isDefault = false;
        std::string machine;
        NetrcEntry entry;
    };
    std::vector<Candidate> entries;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "machine" && i + 1 < tokens.size()) {
            entries.push_back({false, tokens[++i], {}});
        } else if (t == "default") {
            entries.push_back({true, {}, {}});
        } else if (t == "macdef") {
            break;  // macro bodies are not tokens; nothing after them is read
        } else if (!entries.empty() && i + 1 < tokens.size()) {
            if (t == "login") {
                entries.back().entry.login = tokens[++i];
            } else if (t == "password") {
                entries.back().entry.password = tokens[++i];
            } else if (t == "account") {
                ++i;
            }
        }
    }
    auto fits = [&](const Candidate& c) {
        return login.empty() || c.entry.login.empty() || c.entry.login == login;
    };
    for (const auto& c : entries) {
        if (!c.isDefault && c.machine == host && fits(c)) {
            return c.entry;
        }
    }
    for (const auto& c : entries) {
        if (c.isDefault && fits(c)) {
            return c.entry;
        }
    }
    return std::nullopt;
}

PasswordResult ResolvePassword(const PasswordInputs& inputs, const std::string& host,
                               const std::string& user, bool userGiven) {
    PasswordResult result;
    if (!inputs.passwordFile.empty()) {
        result.error = ReadPasswordLine(inputs.passwordFile, result.password);
        return result;
    }
    if (inputs.envValue) {
        result.password = *inputs.envValue;
        return result;
    }
    if (!inputs.netrcPath.empty()) {
        std::string text;
        result.error = ReadNetrc(inputs.netrcPath, text);
        if (!result.error.empty()) {
            return result;
        }
        if (auto entry = FindNetrcEntry(text, host, userGiven ? user : std::string())) {
            result.password = entry->password;
            if (!userGiven) {
                result.user = entry->login;
            }
            return result;
        }
    }
    if (inputs.interactive) {
        result.password = PromptWithoutEcho("Password for " + user + "@" + host + ": ");
    }
    return result;
}

std::string PromptWithoutEcho(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    termios old{};
    bool restore = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (restore) {
        termios quiet = old;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (restore) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    }
    std::cerr << "\n";
    return line;
}

}  // namespace kovra::cli
