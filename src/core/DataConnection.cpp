/*
 * Parses the server's passive-mode and size replies, builds PORT and EPRT commands, and runs one
 * transfer's data connection on top of a shared ControlConnection. A DataConnection is used in a
 * fixed order: Prepare sets up the mode (connect at once in passive mode; listen, then announce,
 * in active mode), and Start sends the transfer command, reads its first reply and opens the data
 * socket, with a TLS handshake under PROT P. After the data has moved, through ReadLines or the
 * caller's own reads, and EndedWhole for downloads, Finish closes the socket and reads the final
 * reply if it is still due. Each failing step leaves its reason in error_.
 */
#include "core/DataConnection.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace kovra {
namespace {

// Used as the wait for the final reply to both EPSV and PASV.
constexpr std::chrono::milliseconds kPassiveReplyTimeout{3000};
constexpr int kPortDraws = 20;  // attempts to find a free random port for PORT
constexpr const char* kCut =
    "The data connection was cut before its end: it closed without TLS's close_notify";

// Accepts only a whole decimal number from 0 to 255 after trimming blanks: " 4" gives 4, while
// "4x", "256" or an empty field give false, so each port byte of a 227 reply stays in range.
bool ParseNumber(const std::string& text, int& value) {
    // Blanks around the numbers are common ("227 ... (127,0,0,1,4,1).").
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == ' ') {
        --end;
    }
    if (begin == end) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    return ec == std::errc() && ptr == text.data() + end && value >= 0 && value <= 255;
}

}  // namespace

std::optional<PassiveAddress> ParsePassiveReply(const std::string& line) {
    if (ReplyCode(line) != 227) {
        return std::nullopt;
    }
    auto open = line.find('(');
    if (open == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> fields;
    std::size_t pos = open + 1;
    // Fewer than five commas after "(" means the line cannot hold six fields.
    for (int i = 0; i < 5; ++i) {
        std::size_t comma = line.find(',', pos);
        if (comma == std::string::npos) {
            return std::nullopt;
        }
        fields.push_back(line.substr(pos, comma - pos));
        pos = comma + 1;
    }
    // The last number ends at the first character that is not a digit: ")" and whatever follows
    // are ignored.
    std::size_t end = pos;
    while (end < line.size() && line[end] == ' ') {
        ++end;
    }
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) {
        ++end;
    }
    fields.push_back(line.substr(pos, end - pos));
    PassiveAddress address;
    for (int i = 0; i < 4; ++i) {
        // Fifteen characters is a cap on each host field; their content is joined with dots as
        // given.
        if (fields[static_cast<std::size_t>(i)].size() > 15) {
            return std::nullopt;
        }
        address.host += (i > 0 ? "." : "") + fields[static_cast<std::size_t>(i)];
    }
    int p1 = 0;
    int p2 = 0;
    if (!ParseNumber(fields[4], p1) || !ParseNumber(fields[5], p2)) {
        return std::nullopt;
    }
    address.port = p1 * 256 + p2;
    return address;
}

// Traced for "229 Entering Extended Passive Mode (|||6446|)": the delimiter is '|', digits start
// four characters after "(", "6446" is followed by "|)", and the port is 6446.
std::optional<int> ParseExtendedPassiveReply(const std::string& line) {
    if (ReplyCode(line) != 229) {
        return std::nullopt;
    }
    const auto open = line.find('(');
    // Seven characters is the shortest possible tail, "(|||1|)", so the fixed reads at open + 1 to
    // open + 3 stay inside the string.
    if (open == std::string::npos || line.size() - open < 7) {
        return std::nullopt;
    }
    const char delimiter = line[open + 1];
    if (delimiter < 33 || delimiter > 126 ||
        std::isdigit(static_cast<unsigned char>(delimiter)) != 0 || line[open + 2] != delimiter ||
        line[open + 3] != delimiter) {
        return std::nullopt;
    }
    const std::size_t first = open + 4;
    std::size_t end = first;
    // The loop may take a sixth digit so that a port of six or more digits is caught by the length
    // check below instead of being cut short.
    while (end < line.size() && end - first <= 5 &&
           std::isdigit(static_cast<unsigned char>(line[end])) != 0) {
        ++end;
    }
    // end + 1 < size must hold before reading line[end + 1], which is why a line ending right
    // after the digits or the closing delimiter is rejected.
    if (end == first || end - first > 5 || end + 1 >= line.size() || line[end] != delimiter ||
        line[end + 1] != ')') {
        return std::nullopt;
    }
    int port = 0;
    auto [ptr, ec] = std::from_chars(line.data() + first, line.data() + end, port);
    if (ec != std::errc() || ptr != line.data() + end || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Takes the last " bytes)" and the last "(" before it, so "150 Opening BINARY mode data connection
// for f (1234 bytes)." gives 1234; "( bytes)" is rejected as empty, and a leading '-' that
// from_chars would accept is rejected by the sign check.
std::optional<std::int64_t> AnnouncedSize(const std::string& line) {
    const auto close = line.rfind(" bytes)");
    const auto open = close == std::string::npos ? std::string::npos : line.rfind('(', close);
    if (open == std::string::npos || open + 1 == close) {
        return std::nullopt;
    }
    std::int64_t size = 0;
    auto [ptr, ec] = std::from_chars(line.data() + open + 1, line.data() + close, size);
    if (ec != std::errc() || ptr != line.data() + close || size < 0) {
        return std::nullopt;
    }
    return size;
}

std::string PortCommand(const std::string& localAddress, int high, int low) {
    std::string text = "PORT ";
    for (char c : localAddress) {
        text += c == '.' ? ',' : c;
    }
    return text + "," + std::to_string(high) + "," + std::to_string(low);
}

std::string EprtCommand(const std::string& localAddress, int port) {
    // RFC 2428 family numbers: "2" for IPv6, "1" for IPv4.
    const char* family = platform::IsIpv6Address(localAddress) ? "2" : "1";
    // A zone names a link on this side only; the server knows the link by its own connection.
    return std::string("EPRT |") + family + "|" + platform::WithoutZone(localAddress) + "|" +
           std::to_string(port) + "|";
}

// control and random are held by reference, so both must outlive this object.
DataConnection::DataConnection(ControlConnection& control, bool passive, std::mt19937& random,
                               DataTimeouts timeouts)
    : control_(control), passive_(passive), random_(random), timeouts_(timeouts) {}

// Dropping a connection without Finish still releases the socket and the listener.
DataConnection::~DataConnection() {
    Close();
}

// Without a control connection neither mode can send its command, so nothing is opened.
bool DataConnection::Prepare() {
    if (!control_.Connected()) {
        error_ = "No connection to the server.";
        return false;
    }
    return passive_ ? PreparePassive() : PrepareActive();
}

// The callback keeps the first line that parses as a 229 port, so a later line of a multi-line
// reply cannot replace it; the port counts only when the final code is also 229.
std::optional<int> DataConnection::ExtendedPassivePort(bool ipv6) {
    control_.IssueCommand("EPSV");
    std::optional<int> port;
    auto reply = control_.ReadFinalReply(kPassiveReplyTimeout, [&](const std::string& line) {
        if (!port) {
            port = ParseExtendedPassiveReply(line);
        }
    });
    if (reply && reply->code == 229 && port) {
        return port;
    }
    // Only a 5xx refusal over IPv4 is remembered and leaves error_ untouched, so PreparePassive
    // can tell this case from any other failure through EpsvRefused().
    if (!ipv6 && reply && reply->code >= 500 && reply->code <= 599) {
        // PASV serves IPv4 as well, and asking for EPSV again would only be refused again.
        control_.SetEpsvRefused();
        return std::nullopt;
    }
    error_ = "The server refused extended passive mode.";
    return std::nullopt;
}

// Tries EPSV when the control connection is IPv6, or when the server supports it and has not
// refused it before; it falls back to PASV only when that attempt just marked EPSV as refused. The
// address is kept for LastPassive, but the socket always connects to the control connection's peer
// on the announced port.
bool DataConnection::PreparePassive() {
    const std::string peer = control_.PeerAddress();
    const bool ipv6 = platform::IsIpv6Address(peer);
    std::optional<PassiveAddress> address;
    // PASV can only name IPv4 addresses: over IPv6 EPSV is the one way.
    if (ipv6 || (control_.SupportsEpsv() && !control_.EpsvRefused())) {
        if (auto port = ExtendedPassivePort(ipv6)) {
            address = PassiveAddress{peer, *port};
        } else if (ipv6 || !control_.EpsvRefused()) {
            return false;
        }
    }
    if (!address) {
        control_.IssueCommand("PASV");
        // As with EPSV, only the first line that parses as a 227 address is kept.
        auto reply = control_.ReadFinalReply(kPassiveReplyTimeout, [&](const std::string& line) {
            if (!address) {
                address = ParsePassiveReply(line);
            }
        });
        if (!reply || reply->code != 227 || !address) {
            error_ = "The server refused passive mode.";
            return false;
        }
    }
    passiveAddress_ = address;
    // The data connection goes where the control connection goes: a server must not be able to
    // send the client to another host.
    data_ = std::make_unique<platform::TcpClient>();
    try {
        // The host from the reply is not used; only the port is taken from it.
        data_->Connect(peer, static_cast<std::uint16_t>(address->port), timeouts_.connect);
    } catch (const platform::TcpError& e) {
        error_ = e.what();
        data_.reset();
        return false;
    }
    return true;
}

// Picks each port byte from 15 to 254, so ports run from 15 * 256 + 15 = 3855 to 254 * 256 + 254 =
// 65278, and retries up to kPortDraws times when Listen throws, keeping the last error. The
// listener must exist before PORT or EPRT is sent, because the server may connect as soon as it
// accepts the command.
bool DataConnection::PrepareActive() {
    const std::string local = control_.LocalAddress();
    std::uniform_int_distribution<int> byte(15, 254);
    listener_ = std::make_unique<platform::TcpListener>();
    int high = 0;
    int low = 0;
    for (int attempt = 0;; ++attempt) {
        high = byte(random_);
        low = byte(random_);
        try {
            listener_->Listen(local, static_cast<std::uint16_t>(high * 256 + low));
            break;
        } catch (const platform::TcpError& e) {
            if (attempt + 1 >= kPortDraws) {
                error_ = e.what();
                listener_.reset();
                return false;
            }
        }
    }
    // PORT can only name IPv4 addresses.
    const bool ipv6 = platform::IsIpv6Address(local);
    control_.IssueCommand(ipv6 ? EprtCommand(local, high * 256 + low)
                               : PortCommand(local, high, low));
    // Both PORT and EPRT are accepted only with 200; on refusal the listener is dropped so no
    // connection can arrive on it.
    if (!control_.ExpectReply(200)) {
        error_ =
            ipv6 ? "The server refused the EPRT command." : "The server refused the PORT command.";
        listener_.reset();
        return false;
    }
    return true;
}

// Protect runs only once per connection: secured_ stays true until Close, so repeated calls return
// the same socket without a second handshake.
platform::TcpClient* DataConnection::Open() {
    platform::TcpClient* socket = Connection();
    if (socket != nullptr && control_.DataProtected() && !secured_ && !Protect()) {
        return nullptr;
    }
    return socket;
}

bool DataConnection::Protect() {
    // The server's certificate must match the control connection's by SHA-256, so a data
    // connection to another endpoint is refused even if its own certificate would verify.
    const platform::TcpClient& control = control_.Socket();
    // Servers that insist on session reuse refuse a data connection that does not resume the
    // control connection's session: only then do they know it comes from the same client.
    platform::SslSessionPtr session = control.SessionForReuse();
    try {
        data_->StartTls({control_.TlsHost(), session.get()}, timeouts_.connect);
    } catch (const platform::TcpError& e) {
        error_ = std::string("The TLS handshake on the data connection failed: ") + e.what();
        data_.reset();
        return false;
    }
    if (data_->Verification().certificate.sha256 != control.Verification().certificate.sha256) {
        error_ = "The data connection shows another certificate than the control connection.";
        data_.reset();
        return false;
    }
    secured_ = true;
    return true;
}

// In passive mode, or once a socket exists, this only returns data_ (null when Prepare failed). In
// active mode it polls Accept in 100 ms steps until the accept timeout, keeps the first connection
// from the control connection's peer and drops the listener, so no later connection is taken.
platform::TcpClient* DataConnection::Connection() {
    if (passive_ || data_) {
        return data_.get();
    }
    if (!listener_) {
        return nullptr;
    }
    const std::string peer = control_.PeerAddress();
    const auto deadline = std::chrono::steady_clock::now() + timeouts_.accept;
    while (std::chrono::steady_clock::now() < deadline) {
        auto accepted = listener_->Accept(std::chrono::milliseconds(100));
        if (accepted) {
            if (accepted->PeerAddress() == peer) {
                data_ = std::move(accepted);
                listener_.reset();
                return data_.get();
            }
            continue;  // somebody else: closed by letting it go
        }
        // A reply on the control connection means the server will not connect.
        if (control_.Socket().LineReady(std::chrono::milliseconds(0))) {
            auto late = listener_->Accept(std::chrono::milliseconds(0));
            if (late && late->PeerAddress() == peer) {
                data_ = std::move(late);
                listener_.reset();
                return data_.get();
            }
            error_ = "The server did not open the data connection.";
            return nullptr;
        }
    }
    error_ = "The server did not open the data connection in time.";
    return nullptr;
}

// Any code of 400 or more is a refusal. A 2xx first reply is already the final one, so Finish will
// not wait for another, and 226 or 250 confirms the transfer at once. When several lines announce
// a size, the last one wins.
platform::TcpClient* DataConnection::Start(const std::string& command) {
    control_.IssueCommand(command);
    auto first = control_.ReadReply(ControlConnection::kReplyTimeout);
    if (!first || first->code >= 400) {
        error_ = first ? "The server refused: " + first->lines.front()
                       : std::string("The server did not answer.");
        Close();
        return nullptr;
    }
    finalSeen_ = first->code >= 200;
    confirmed_ = first->code == 226 || first->code == 250;
    announcedSize_.reset();
    for (const std::string& line : first->lines) {
        if (auto size = AnnouncedSize(line)) {
            announcedSize_ = size;
        }
    }
    platform::TcpClient* socket = Open();
    // Finish reads the final reply the command may still owe, so the control connection stays in
    // step for the next command.
    if (socket == nullptr) {
        Finish();
    }
    return socket;
}

// The wait for each read is the shorter of stopPoll and lineRead, at least 1 ms: with the
// defaults, min(100, 5000) = 100 ms. Every end except kComplete drops the socket at once, which
// the server sees as the client leaving.
LinesEnd DataConnection::ReadLines(const std::function<bool()>& stop,
                                   std::chrono::milliseconds silenceLimit,
                                   const std::function<void(const std::string&)>& onLine,
                                   ListingLimits limits) {
    if (!data_) {
        return LinesEnd::kBroken;
    }
    using Clock = std::chrono::steady_clock;
    const auto poll =
        std::max(std::chrono::milliseconds(1), std::min(timeouts_.stopPoll, timeouts_.lineRead));
    auto lastLine = Clock::now();  // for the empty line after lineRead without data
    auto silentSince = lastLine;   // for the silence limit
    auto lastStopCheck = lastLine;
    std::size_t lines = 0;
    std::size_t bytes = 0;
    // Only a complete listing keeps data_, so a later EndedWhole or Finish still finds it.
    auto end = [this](LinesEnd how) {
        if (how != LinesEnd::kComplete) {
            data_.reset();  // the server sees the listing go, rather than being read on
        }
        return how;
    };
    for (;;) {
        std::optional<std::string> line;
        try {
            line = data_->ReadLine(poll);
        } catch (const platform::TcpClosed&) {
            if (data_->Secure() && !data_->ClosedWithNotify()) {
                // A listing has no size to check: only close_notify shows that all of it came.
                error_ = std::string(kCut) + ".";
                return end(LinesEnd::kBroken);
            }
            return end(LinesEnd::kComplete);  // everything has come
        } catch (const platform::TcpError& e) {
            error_ = std::string("The data connection broke: ") + e.what();
            return end(LinesEnd::kBroken);
        }
        const auto now = Clock::now();
        if (line) {
            lastLine = now;
            silentSince = now;
            // Each line counts its length plus one for the line end it arrived with, so the byte
            // limit covers what was sent, not just the text passed on.
            if (++lines > limits.maxLines || (bytes += line->size() + 1) > limits.maxBytes) {
                error_ = "The listing is larger than any folder listing should be.";
                return end(LinesEnd::kTooLarge);
            }
            onLine(*line);
        } else if (now - silentSince >= silenceLimit) {
            error_ = "The data connection stayed silent.";
            return end(LinesEnd::kSilent);
        } else if (now - lastLine >= timeouts_.lineRead) {
            lastLine = now;
            onLine(std::string());
        }
        // An empty read always checks stop(); while lines flow, stop() is still asked once at
        // least poll has passed.
        if (!line || now - lastStopCheck >= poll) {
            lastStopCheck = now;
            if (stop()) {
                error_ = "The listing was stopped.";
                return end(LinesEnd::kStopped);
            }
        }
    }
}

// A download without TLS, or one closed with close_notify, counts as whole right away. Otherwise
// only a binary transfer can prove it: with offset 1000 and an expected 5000, receiving 4000 bytes
// passes through received + offset, and receiving 5000 passes when the server announced the whole
// size or the remainder equal to it.
bool DataConnection::EndedWhole(bool binary, std::optional<std::int64_t> knownSize,
                                std::int64_t offset) {
    if (!data_) {
        error_ = "The data connection is not open.";
        return false;
    }
    if (!data_->Secure() || data_->ClosedWithNotify()) {
        return true;  // without TLS an end is all there is to go by
    }
    // The size from the transfer's first reply wins over the one the caller knew before.
    const std::optional<std::int64_t> expected = announcedSize_ ? announcedSize_ : knownSize;
    const auto received = static_cast<std::int64_t>(data_->BytesReceived());
    if (binary && expected && (received == *expected || received + offset == *expected)) {
        return true;
    }
    error_ =
        std::string(kCut) + (binary && expected ? ", after " + std::to_string(received) + " of " +
                                                      std::to_string(*expected - offset) + " bytes."
                                                : ".");
    return false;
}

// Close comes first so the server sees the data connection end before the client waits for its
// final reply; finalSeen_ makes a second call return the same result without reading again.
bool DataConnection::Finish() {
    Close();
    if (!finalSeen_) {
        finalSeen_ = true;
        auto final = control_.ReadFinalReply(ControlConnection::kReplyTimeout);
        confirmed_ = final && (final->code == 226 || final->code == 250);
    }
    return confirmed_;
}

// secured_ is reset so a new socket gets its own TLS handshake.
void DataConnection::Close() {
    data_.reset();
    listener_.reset();
    secured_ = false;
}

}  // namespace kovra
