#include "PasswordSource.h"

#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace kovra::cli {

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
        std::ifstream file(inputs.passwordFile);
        if (!file) {
            result.error = "cannot read password file " + inputs.passwordFile;
            return result;
        }
        std::getline(file, result.password);
        if (!result.password.empty() && result.password.back() == '\r') {
            result.password.pop_back();
        }
        return result;
    }
    if (inputs.envValue) {
        result.password = *inputs.envValue;
        return result;
    }
    if (!inputs.netrcPath.empty()) {
        std::ifstream file(inputs.netrcPath);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            if (auto entry = FindNetrcEntry(text.str(), host, userGiven ? user : std::string())) {
                result.password = entry->password;
                if (!userGiven) {
                    result.user = entry->login;
                }
                return result;
            }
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
