#pragma once
// A control connection with its log, for tests that move data over DataConnection themselves:
// downloads, uploads and listings in either mode.

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ControlConnection.h"
#include "core/DataConnection.h"

namespace kovra::test {

// The control connection's log holds "colour:text" per line: commands are "0:...".
struct LoggedControl {
    std::vector<std::string> log;
    ControlConnection control{[this](const std::string& text, LogColour colour) {
        log.push_back(std::to_string(static_cast<int>(colour)) + ":" + text);
    }};
    std::mt19937 random{std::random_device{}()};  // active ports of earlier tests may linger

    bool Logged(const std::string& prefix) const { return Count(prefix) > 0; }
    // How many command lines start with this text.
    int Sent(const std::string& command) const { return Count("0:" + command); }
    std::string Log() const { return ::testing::PrintToString(log); }

  private:
    int Count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

// The bytes of RETR name over a data connection of this mode; nothing when it failed, or when it
// ended under TLS without close_notify or the size the server announced.
inline std::optional<std::string> Download(LoggedControl& s, bool passive,
                                           const std::string& name) {
    using namespace std::chrono_literals;
    DataConnection data(s.control, passive, s.random, {});
    if (!data.Prepare()) {
        return std::nullopt;
    }
    platform::TcpClient* socket = data.Start("RETR " + name);
    if (socket == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    std::vector<char> buffer(65536);
    for (;;) {
        auto n = socket->Receive(buffer.data(), buffer.size(), 10s);
        if (!n) {
            return std::nullopt;
        }
        if (*n == 0) {
            break;
        }
        bytes.append(buffer.data(), *n);
    }
    if (!data.EndedWhole(true, std::nullopt) || !data.Finish()) {
        return std::nullopt;
    }
    return bytes;
}

// STOR name with these bytes; false when it failed.
inline bool Upload(LoggedControl& s, bool passive, const std::string& name,
                   const std::string& bytes) {
    DataConnection data(s.control, passive, s.random, {});
    if (!data.Prepare()) {
        return false;
    }
    platform::TcpClient* socket = data.Start("STOR " + name);
    if (socket == nullptr) {
        return false;
    }
    socket->WriteAll(bytes.data(), bytes.size());
    return data.Finish();
}

// The lines of LIST; nothing when the listing failed.
inline std::optional<std::vector<std::string>> List(LoggedControl& s, bool passive) {
    using namespace std::chrono_literals;
    std::vector<std::string> lines;
    DataConnection data(s.control, passive, s.random, {});
    if (!data.Prepare() || data.Start("LIST") == nullptr) {
        return std::nullopt;
    }
    auto end = data.ReadLines([] { return false; }, 30s,
                              [&](const std::string& line) {
                                  if (!line.empty()) {
                                      lines.push_back(line);
                                  }
                              });
    if (end != LinesEnd::kComplete || !data.Finish()) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace kovra::test
