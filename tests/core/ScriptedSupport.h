#pragma once
// Pieces for tests against scripted servers: the data side that 227 replies point to, a login
// script and a fixed list of rows.

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ConnectionRequests.h"
#include "platform/Tcp.h"
#include "support/TestServers.h"

namespace kovra::test::scripted {

using namespace std::chrono_literals;

// The data side of a scripted server: a listener on loopback that 227 replies point to.
class DataSide {
  public:
    DataSide() { listener_.Listen("127.0.0.1", 0); }
    // A 227 reply naming host (as "h1,h2,h3,h4") and this listener's port.
    std::string Pasv(const std::string& host = "127,0,0,1") const {
        int port = listener_.Port();
        return "227 Entering Passive Mode (" + host + "," + std::to_string(port / 256) + "," +
               std::to_string(port % 256) + ")";
    }
    // Accepts one data connection and sends the lines over it (a pause of pauseBefore before the
    // line at that index), then closes it.
    std::function<void()> Send(std::vector<std::string> lines, std::size_t pauseAt = SIZE_MAX,
                               std::chrono::milliseconds pause = 0ms) {
        return [this, lines, pauseAt, pause] {
            auto data = listener_.Accept(10s);
            if (!data) {
                throw std::runtime_error("no data connection");
            }
            peers.push_back(data->PeerAddress());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i == pauseAt) {
                    std::this_thread::sleep_for(pause);
                }
                data->WriteLine(lines[i]);
            }
        };
    }
    // Accepts one data connection and sends the line over and over until the client goes.
    std::function<void()> Flood(std::string line) {
        return [this, line] {
            auto data = listener_.Accept(10s);
            if (!data) {
                throw std::runtime_error("no data connection");
            }
            try {
                for (;;) {
                    data->WriteLine(line);
                }
            } catch (const platform::TcpError&) {
                // the client closed the listing: what a flood should come to
            }
        };
    }
    // Accepts one data connection, sends the lines and breaks the connection off with a reset.
    std::function<void()> SendThenReset(std::vector<std::string> lines) {
        return [this, lines] {
            auto data = listener_.Accept(10s);
            if (!data) {
                throw std::runtime_error("no data connection");
            }
            for (const auto& line : lines) {
                data->WriteLine(line);
            }
            data->Reset();
        };
    }
    std::vector<std::string> peers;

  private:
    platform::TcpListener listener_;
};

inline std::vector<ScriptStep> Login() {
    return {
        {"", {"220 ready"}},
        {"USER bob", {"331 Password required"}},
        {"PASS secret", {"230 Logged in"}},
        {"SYST", {"215 UNIX Type: L8"}},
        {"TYPE I", {"200 Type set to I"}},
        {"PWD", {"257 \"/home\" is current"}},
    };
}

inline void Append(std::vector<ScriptStep>& script, std::vector<ScriptStep> more) {
    for (auto& s : more) {
        script.push_back(std::move(s));
    }
}

// A row of the window's list, selected or not.
struct Pick {
    RemoteEntry entry;
    bool selected = true;
};

inline Pick Row(const std::string& name, const std::string& attributes, bool selected = true) {
    Pick p;
    p.entry.name = name;
    p.entry.permissions = attributes;
    p.entry.kind =
        !attributes.empty() && attributes[0] == 'd' ? EntryKind::kFolder : EntryKind::kFile;
    p.selected = selected;
    return p;
}

// What the window asks when these rows are shown and the selected ones deleted.
inline request::Delete DeleteOf(const std::vector<Pick>& rows) {
    request::Delete del;
    for (const Pick& p : rows) {
        if (p.selected) {
            del.entries.push_back(p.entry);
        }
    }
    return del;
}

}  // namespace kovra::test::scripted
