#pragma once
// Data connections in both modes, opened in the order servers expect:
// - passive: EPSV (RFC 2428) over IPv6, and over IPv4 when the server lists it in FEAT and has not
//   refused it yet, else PASV; connect to the announced port at once (on the control connection's
//   peer, never on the host a reply names), then the transfer command;
// - active: bind and listen on the control connection's local address first, then PORT (IPv4) or
//   EPRT (IPv6), then the transfer command; only the control connection's peer may connect.
// Under PROT P the data connection is TLS once it is open (after the command: servers begin TLS
// there only then), resuming the control connection's session, and it must show the control
// connection's certificate.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "core/ControlConnection.h"
#include "platform/Tcp.h"

namespace kovra {

struct PassiveAddress {
    // h1.h2.h3.h4 as a 227 reply gives it; the control connection's peer after a 229 reply, which
    // names no host.
    std::string host;
    int port = 0;  // p1 * 256 + p2, or the port of a 229 reply
};

// The address of a 227 line: six comma-separated fields after its first "(": four host fields of
// at most 15 characters each, then two decimal numbers. Nothing when the line has another shape.
std::optional<PassiveAddress> ParsePassiveReply(const std::string& line);

// The port of a 229 line (RFC 2428): after its first "(" a delimiter, the same delimiter twice
// more (no protocol, no address), 1 to 5 digits making a port from 1 to 65535, the delimiter once
// more and ")". The delimiter is a printable character (33 to 126) that is not a digit, since a
// digit would run into the port. Nothing when the line has another shape.
std::optional<int> ParseExtendedPassiveReply(const std::string& line);

// The byte count a preliminary reply announces, as "150 Opening BINARY mode data connection for f
// (1234 bytes)." does: the digits between the last "(" and " bytes)". Nothing when it names none.
std::optional<std::int64_t> AnnouncedSize(const std::string& line);

// "PORT h1,h2,h3,h4,high,low" for a dotted local address.
std::string PortCommand(const std::string& localAddress, int high, int low);
// "EPRT |2|address|port|" for an IPv6 local address (without its zone), "EPRT |1|address|port|"
// for a dotted one.
std::string EprtCommand(const std::string& localAddress, int port);

struct DataTimeouts {
    std::chrono::milliseconds lineRead{5000};  // one data line
    // How long one wait for data lasts before the reader looks whether it should stop.
    std::chrono::milliseconds stopPoll{100};
    std::chrono::milliseconds accept{15000};   // active mode: the server connecting back
    std::chrono::milliseconds connect{15000};  // passive mode: connecting to the server
};

// The most a listing may hold; a server that sends more is not listing a folder in good faith.
struct ListingLimits {
    std::size_t maxLines = 4'000'000;
    std::size_t maxBytes = 256u << 20;
};

// How the reading of a listing's lines ended.
enum class LinesEnd {
    kComplete,  // the server closed the data connection in order (under TLS with close_notify)
    kBroken,    // the data connection failed (a reset, an error, a cut under TLS)
    kStopped,   // stop() asked for it
    kSilent,    // nothing arrived for the silence limit
    kTooLarge,  // past the listing limits
};

// One data transfer's connection. Prepare, send the command, read the preliminary reply, Open.
class DataConnection {
  public:
    DataConnection(ControlConnection& control, bool passive, std::mt19937& random,
                   DataTimeouts timeouts);
    ~DataConnection();
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;

    // Passive: EPSV or PASV, and connect. Active: listen, then PORT or EPRT. False when the mode
    // could not be set up; Error() then says why (the reply was logged already).
    bool Prepare();
    // The open data connection: passive, the one connected in Prepare; active, the server's
    // connection, waited for until it comes, the control connection brings a reply (the server
    // gave up), or the accept time-out passes; under PROT P after its TLS handshake. Nothing when
    // there is none; Error() says why.
    platform::TcpClient* Open();
    void Close();

    // The whole exchange of a data command: sends it, reads the server's first reply and opens
    // the data connection. Nothing when the server refused (any 4xx or 5xx) or the connection
    // did not open; Error() says why. Call Finish after the data has moved.
    platform::TcpClient* Start(const std::string& command);
    // Reads lines from the open data connection until the server closes it. When no line came for
    // the line-read time-out, an empty line is passed on and the reading goes on. stop() is asked
    // at least every stopPoll, also while lines keep coming. Past the limits, or after stop(), the
    // data connection is closed at once.
    LinesEnd ReadLines(const std::function<bool()>& stop, std::chrono::milliseconds silenceLimit,
                       const std::function<void(const std::string&)>& onLine,
                       ListingLimits limits = {});
    // After a download has read to the end (Receive gave 0), before Finish: whether it got all of
    // it. Under PROT P a data connection that closed without close_notify may have been cut by
    // someone between, while the server still confirms; it counts as whole only when the bytes
    // received are the size the server announced in its first reply, else knownSize (SIZE, the
    // listing), and only in binary mode, where sizes stay as they are. A file started at offset
    // counts as whole when it brought the size less offset (servers announce either). Error()
    // says why not.
    bool EndedWhole(bool binary, std::optional<std::int64_t> knownSize, std::int64_t offset = 0);
    // Closes the data connection and reads the final reply when it is still due. True when the
    // server confirmed the transfer (226 or 250).
    bool Finish();
    const std::string& Error() const { return error_; }

    // The last passive address the server announced (kept across transfers, as a worker keeps it).
    const std::optional<PassiveAddress>& LastPassive() const { return passiveAddress_; }

  private:
    bool PreparePassive();
    // EPSV: the announced port; nothing when there is none. Error() then says why, unless the
    // server refused EPSV over IPv4 (the control connection then remembers it and PASV comes
    // next).
    std::optional<int> ExtendedPassivePort(bool ipv6);
    bool PrepareActive();
    platform::TcpClient* Connection();  // Open() without TLS
    bool Protect();                     // the TLS handshake on the open data connection

    ControlConnection& control_;
    const bool passive_;
    std::mt19937& random_;
    const DataTimeouts timeouts_;
    std::optional<PassiveAddress> passiveAddress_;
    std::optional<std::int64_t> announcedSize_;  // from the first reply to the command
    std::unique_ptr<platform::TcpClient> data_;
    std::unique_ptr<platform::TcpListener> listener_;
    std::string error_;
    bool secured_ = false;
    bool finalSeen_ = false;  // the first reply was already the final one
    bool confirmed_ = false;
};

}  // namespace kovra
