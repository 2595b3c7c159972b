/*
 * Reads and writes FTP commands and replies over one TCP socket, optionally TLS, sending every
 * line to the log callback. Commands go through Write, which refuses embedded line breaks and
 * records the send time; IssueCommand and IssueHidden first drain stale lines so that late replies
 * are not taken for the new command's reply. ReadReplyUntil reads one reply, skipping non-reply
 * text and collecting a multi-line block up to its matching "xyz " line; ReadFinalReply repeats it
 * past 1xx replies and remembers the final one. The lost_ flag, set on any socket error or broken
 * limit, makes later reads and writes return at once until Close or Connect clears it, and
 * skipReply_ makes the read after a refused command return nothing.
 */
#include "core/ControlConnection.h"

#include <cctype>

namespace kovra {
namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "xyz" alone, "xyz text" or "xyz-text", x from 1 to 5: the line opens a reply. Other digits
// make no reply code (RFC 959), and a code of 0 would read as no reply at all.
bool IsReplyLine(const std::string& line) {
    // "220 ready", "220-welcome" and "220" qualify; "2200" fails at the fourth character and "099
    // x" at the first digit.
    return line.size() >= 3 && line[0] >= '1' && line[0] <= '5' && IsDigit(line[1]) &&
           IsDigit(line[2]) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// The last line of a multi-line reply with this code: "xyz " or "xyz" alone.
bool EndsReply(const std::string& line, const std::string& code) {
    // On a line shorter than three characters compare sees the whole line, so "22" does not match
    // "220". With code "220", "220 done" and "220" end the block, but "220-more" and "2201" do
    // not.
    return line.compare(0, 3, code) == 0 && (line.size() == 3 || line[3] == ' ');
}

}  // namespace

// Unlike IsReplyLine it ignores what follows the digits and accepts any first digit, so "600x"
// gives 600 while "000" gives 0, the same as non-digits.
int ReplyCode(const std::string& line) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) {
        return 0;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Tracing 257 "/a""b" is current: the text starts after the first quote, the doubled quote adds
// one quote and is skipped, and the quote before the space closes the name, giving /a"b.
std::optional<std::string> FolderFromReply(const std::string& line) {
    auto open = line.find('"');
    if (open == std::string::npos) {
        return std::nullopt;
    }
    std::string folder;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            folder += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            folder += '"';
            ++i;
        } else {
            return folder;
        }
    }
    // Reached only when the line ends inside the quotes.
    return std::nullopt;
}

ControlConnection::ControlConnection(LogFn log)
    : log_(std::move(log)), socket_(std::make_unique<platform::TcpClient>()) {}

void ControlConnection::Connect(const std::string& host, std::uint16_t port,
                                std::chrono::milliseconds timeout) {
    // The state of an earlier connection is cleared before connecting. lastCommand_ is set only
    // once the connect has not thrown, so keep-alive idle time counts from the connection.
    lost_ = false;
    features_ = {};
    epsvRefused_ = false;
    socket_->Connect(host, port, timeout);
    lastCommand_ = std::chrono::steady_clock::now();
}

bool ControlConnection::Connected() const {
    return socket_->Connected() && !lost_;
}

bool ControlConnection::Close() {
    bool wasOpen = socket_->IsOpen();
    socket_->Close();
    // PROT P, features and the EPSV refusal belonged to the closed session, so a later Connect
    // starts without them.
    lost_ = false;
    dataProtected_ = false;
    features_ = {};
    epsvRefused_ = false;
    return wasOpen;
}

void ControlConnection::StartTls(const std::string& host, std::chrono::milliseconds timeout) {
    tlsHost_ = platform::UnbracketedHost(host);
    try {
        socket_->StartTls({tlsHost_, nullptr}, timeout);
    } catch (const platform::TcpError&) {
        // A handshake that failed midway leaves the stream unusable, so later reads and writes
        // return at once.
        lost_ = true;
        throw;
    }
}

void ControlConnection::Shutdown() {
    socket_->Shutdown();
}

bool ControlConnection::Write(const std::string& command) {
    // The time is set before any check, so a refused or failed write still counts as activity.
    // skipReply_ is reset, so only the latest command's refusal affects the next read.
    lastCommand_ = std::chrono::steady_clock::now();
    skipReply_ = false;
    if (lost_) {
        return false;
    }
    // A name holding a line break would let its text be read as a further command.
    if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        log_("Not sent: the command holds a line break.", LogColour::kRed);
        // The next reply read returns nothing at once instead of waiting for a reply to a command
        // that never went out.
        skipReply_ = true;
        return false;
    }
    try {
        socket_->WriteLine(command);
        return true;
    } catch (const platform::TcpError&) {
        lost_ = true;
        return false;
    }
}

bool ControlConnection::SendAhead(const std::string& command) {
    log_(command, LogColour::kBlack);
    const bool sent = Write(command);
    // The replies still due belong to the commands before this one.
    skipReply_ = false;
    return sent;
}

// Write's result is ignored here. A failure shows up in the following read through lost_ or
// skipReply_.
void ControlConnection::IssueCommand(const std::string& command) {
    DrainStaleLines();
    log_(command, LogColour::kBlack);
    Write(command);
}

void ControlConnection::IssueHidden(const std::string& command, const std::string& logText) {
    DrainStaleLines();
    log_(logText, LogColour::kBlack);
    Write(command);
}

void ControlConnection::DrainStaleLines() {
    if (lost_) {
        return;
    }
    std::size_t drained = 0;
    // A zero wait makes the loop take only lines already waiting; it never blocks for new ones.
    while (socket_->Connected() && socket_->LineReady(std::chrono::milliseconds(0))) {
        // The count rises after the test. With maxStaleLines 1000, 1000 lines are logged, and a
        // 1001st waiting line gives the connection up.
        if (drained++ >= limits_.maxStaleLines) {
            GiveUp("The server sends lines nobody asked for.");
            return;
        }
        auto line = ReadLine(std::chrono::milliseconds(0));
        if (!line) {
            break;
        }
        log_(*line, LogColour::kBlue);
    }
}

void ControlConnection::GiveUp(const std::string& reason) {
    log_(reason, LogColour::kRed);
    lost_ = true;
    // lost_ makes Connected false and later reads and writes fail at once. The socket is shut down
    // but not closed, so IsOpen stays true until the owner calls Close.
    socket_->Shutdown();
}

std::optional<std::string> ControlConnection::ReadLine(std::chrono::milliseconds timeout) {
    if (lost_) {
        return std::nullopt;
    }
    try {
        // A socket error becomes nothing with the connection marked lost, so callers of ReadLine
        // never see TcpError.
        return socket_->ReadLine(timeout);
    } catch (const platform::TcpError&) {
        lost_ = true;
        return std::nullopt;
    }
}

std::optional<Reply> ControlConnection::ReadReply(std::chrono::milliseconds firstTimeout,
                                                  const LineHook& hook) {
    const auto now = std::chrono::steady_clock::now();
    // The completion deadline is the later of the two. With firstTimeout 5 s and completeWithin 20
    // s, the reply must begin within 5 s and end within 20 s.
    return ReadReplyUntil(now + firstTimeout, now + std::max(firstTimeout, limits_.completeWithin),
                          hook);
}

std::optional<Reply> ControlConnection::ReadReplyUntil(
    std::chrono::steady_clock::time_point firstDeadline,
    std::chrono::steady_clock::time_point completeDeadline, const LineHook& hook) {
    if (skipReply_) {
        skipReply_ = false;  // nothing was sent, so no reply will come
        return std::nullopt;
    }
    auto left = [](std::chrono::steady_clock::time_point deadline) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    std::size_t lines = 0;
    std::size_t bytes = 0;
    // Every line counts against the limits, reply lines and stray text alike.
    auto emit = [&](const std::string& line) {
        // With maxLines 10000, the 10001st line gives up the connection; bytes are summed over
        // every line passed so far.
        if (++lines > limits_.maxLines || (bytes += line.size()) > limits_.maxBytes) {
            GiveUp("The server's reply is too long.");
            return false;
        }
        if (hook) {
            hook(line);
        }
        log_(line, LogColour::kBlue);
        return true;
    };
    // The first line of a reply must begin before the deadline; other text is logged and skipped.
    std::optional<std::string> first;
    for (;;) {
        auto wait = std::min(left(firstDeadline), left(completeDeadline));
        // A passed deadline before any reply line began returns nothing and keeps the connection.
        if (wait.count() < 0) {
            return std::nullopt;
        }
        first = ReadLine(wait);
        if (!first) {
            return std::nullopt;
        }
        if (IsReplyLine(*first)) {
            break;
        }
        if (!emit(*first)) {
            return std::nullopt;
        }
    }
    Reply reply;
    reply.code = ReplyCode(*first);
    reply.lines.push_back(*first);
    // The first reply line also goes through emit, so it counts against the limits and reaches the
    // hook.
    if (!emit(*first)) {
        return std::nullopt;
    }
    if (first->size() > 3 && (*first)[3] == '-') {
        const std::string code = first->substr(0, 3);
        for (;;) {
            // Each further line must arrive within kReplyTimeout and before the completion
            // deadline, whichever is sooner. A negative wait skips the read and leaves line empty.
            auto wait = std::min(left(completeDeadline), kReplyTimeout);
            std::optional<std::string> line;
            if (wait.count() >= 0) {
                line = ReadLine(wait);
            }
            if (!line) {
                // What is left of the block would be read as later replies.
                if (!lost_) {
                    GiveUp("The server's reply did not end in time.");
                }
                return std::nullopt;  // the block never ended
            }
            reply.lines.push_back(*line);
            if (!emit(*line)) {
                return std::nullopt;
            }
            // Lines in between, even ones starting with other codes, stay in the block until the
            // line with the same code and a space.
            if (EndsReply(*line, code)) {
                break;
            }
        }
    }
    return reply;
}

std::optional<Reply> ControlConnection::ReadFinalReply(std::chrono::milliseconds firstTimeout,
                                                       const LineHook& hook) {
    // Reset first, so a failed read leaves no older reply behind for CopyLastReply.
    lastFinal_.reset();
    const auto start = std::chrono::steady_clock::now();
    // One completion deadline covers the whole exchange, preliminary replies included.
    const auto completeDeadline = start + std::max(firstTimeout, limits_.completeWithin);
    for (int preliminary = 0;; ++preliminary) {
        // With maxPreliminary 16, seventeen 1xx replies are read, and the loop then gives up
        // without reading an eighteenth.
        if (preliminary > limits_.maxPreliminary) {
            GiveUp("The server never gave a final reply.");
            return std::nullopt;
        }
        // Each reply may take the first time-out to begin, within the whole exchange's deadline.
        auto firstDeadline =
            std::min(std::chrono::steady_clock::now() + firstTimeout, completeDeadline);
        auto reply = ReadReplyUntil(firstDeadline, completeDeadline, hook);
        // Nothing, or any code outside 100 to 199, ends the loop and becomes the last final reply.
        if (!reply || reply->code < 100 || reply->code >= 200) {
            lastFinal_ = reply;
            return reply;
        }
    }
}

bool ControlConnection::ExpectReplyWithin(int code, std::chrono::milliseconds firstTimeout) {
    return FinalReplyCode(firstTimeout) == code;
}

int ControlConnection::FinalReplyCode(std::chrono::milliseconds firstTimeout) {
    // A closed connection returns 0 without reading, and lastFinal_ is cleared so CopyLastReply
    // reports no reply.
    if (!Connected()) {
        lastFinal_.reset();
        if (!quietWhenClosed_) {
            log_(kNoConnectionText, LogColour::kBlue);
        }
        return 0;
    }
    auto reply = ReadFinalReply(firstTimeout);
    return reply ? reply->code : 0;
}

bool ControlConnection::ExpectReply(int code) {
    return ExpectReplyWithin(code, kReplyTimeout);
}

bool ControlConnection::ReadFolderReply(
    const std::function<void(const std::string& folder)>& onFolder) {
    if (!Connected()) {
        return false;
    }
    bool seen = false;
    auto reply = ReadFinalReply(kFolderReplyTimeout, [&](const std::string& line) {
        if (ReplyCode(line) != 257) {
            return;
        }
        // A 257 whose folder cannot be read confirms nothing.
        if (auto folder = FolderFromReply(line)) {
            seen = true;
            onFolder(*folder);
        }
    });
    // All three must hold: a final reply came, its code is 257, and some 257 line had a readable
    // folder.
    return reply && reply->code == 257 && seen;
}

bool ControlConnection::ReadSystemReply() {
    if (!Connected()) {
        return false;
    }
    auto reply = ReadFinalReply(kSystemReplyTimeout);
    return reply && reply->code == 215;
}

std::optional<Reply> ControlConnection::ReadOneReply() {
    auto reply = ReadReply(kReplyTimeout);
    if (!reply) {
        // The empty log line marks where a reply was expected and none came.
        log_("", LogColour::kBlue);
    }
    return reply;
}

void ControlConnection::ReadFeatureReply() {
    // Cleared first, so a missing or non-211 reply leaves no features from before.
    features_ = {};
    if (!Connected()) {
        return;
    }
    auto reply = ReadFinalReply(kReplyTimeout);
    if (reply && reply->code == 211) {
        features_ = FeaturesOf(reply->lines);
    }
}

std::string ControlConnection::LocalAddress() const {
    return socket_->LocalAddress();
}

std::string ControlConnection::PeerAddress() const {
    return socket_->PeerAddress();
}

}  // namespace kovra
