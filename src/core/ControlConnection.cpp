#include "core/ControlConnection.h"

#include <cctype>

namespace kovra {
namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "xyz" alone, "xyz text" or "xyz-text": the line opens a reply.
bool IsReplyLine(const std::string& line) {
    return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// The last line of a multi-line reply with this code: "xyz " or "xyz" alone.
bool EndsReply(const std::string& line, const std::string& code) {
    return line.compare(0, 3, code) == 0 && (line.size() == 3 || line[3] == ' ');
}

}  // namespace

int ReplyCode(const std::string& line) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) {
        return 0;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::string FolderFromReply(const std::string& line) {
    auto first = line.find('"');
    if (first == std::string::npos) {
        return {};
    }
    auto second = line.find('"', first + 1);
    if (second == std::string::npos) {
        return {};
    }
    return line.substr(first + 1, second - first - 1);
}

ControlConnection::ControlConnection(LogFn log)
    : log_(std::move(log)), socket_(std::make_unique<platform::TcpClient>()) {}

void ControlConnection::Connect(const std::string& host, std::uint16_t port,
                                std::chrono::milliseconds timeout) {
    lost_ = false;
    socket_->Connect(host, port, timeout);
    lastCommand_ = std::chrono::steady_clock::now();
}

bool ControlConnection::Connected() const {
    return socket_->Connected() && !lost_;
}

bool ControlConnection::Close() {
    bool wasOpen = socket_->IsOpen();
    socket_->Close();
    lost_ = false;
    return wasOpen;
}

void ControlConnection::Shutdown() {
    socket_->Shutdown();
}

void ControlConnection::Write(const std::string& command) {
    lastCommand_ = std::chrono::steady_clock::now();
    skipReply_ = false;
    if (lost_) {
        return;
    }
    // A name holding a line break would let its text be read as a further command.
    if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        log_("Not sent: the command holds a line break.", kRed);
        skipReply_ = true;
        return;
    }
    try {
        socket_->WriteLine(command);
    } catch (const platform::TcpError&) {
        lost_ = true;
    }
}

void ControlConnection::IssueCommand(const std::string& command) {
    DrainStaleLines();
    log_(command, kBlack);
    Write(command);
}

void ControlConnection::IssueHidden(const std::string& command, const std::string& logText) {
    DrainStaleLines();
    log_(logText, kBlack);
    Write(command);
}

void ControlConnection::DrainStaleLines() {
    if (lost_) {
        return;
    }
    while (socket_->Connected() && socket_->LineReady(std::chrono::milliseconds(0))) {
        auto line = ReadLine(std::chrono::milliseconds(0));
        if (!line) {
            break;
        }
        log_(*line, kBlue);
    }
}

std::optional<std::string> ControlConnection::ReadLine(std::chrono::milliseconds timeout) {
    if (lost_) {
        return std::nullopt;
    }
    try {
        return socket_->ReadLine(timeout);
    } catch (const platform::TcpError&) {
        lost_ = true;
        return std::nullopt;
    }
}

std::optional<Reply> ControlConnection::ReadReply(std::chrono::milliseconds firstTimeout,
                                                  const LineHook& hook) {
    if (skipReply_) {
        skipReply_ = false;  // nothing was sent, so no reply will come
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + firstTimeout;
    auto emit = [&](const std::string& line) {
        if (hook) {
            hook(line);
        }
        log_(line, kBlue);
    };
    // The first line of a reply must begin before the deadline; other text is logged and skipped.
    std::optional<std::string> first;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return std::nullopt;
        }
        first = ReadLine(left);
        if (!first) {
            return std::nullopt;
        }
        if (IsReplyLine(*first)) {
            break;
        }
        emit(*first);
    }
    Reply reply;
    reply.code = ReplyCode(*first);
    reply.lines.push_back(*first);
    emit(*first);
    if (first->size() > 3 && (*first)[3] == '-') {
        const std::string code = first->substr(0, 3);
        for (;;) {
            auto line = ReadLine(std::max(firstTimeout, kReplyTimeout));
            if (!line) {
                return std::nullopt;  // the block never ended
            }
            reply.lines.push_back(*line);
            emit(*line);
            if (EndsReply(*line, code)) {
                break;
            }
        }
    }
    return reply;
}

std::optional<Reply> ControlConnection::ReadFinalReply(std::chrono::milliseconds firstTimeout,
                                                       const LineHook& hook) {
    for (;;) {
        auto reply = ReadReply(firstTimeout, hook);
        if (!reply || reply->code < 100 || reply->code >= 200) {
            return reply;
        }
    }
}

bool ControlConnection::ExpectReplyWithin(int code, std::chrono::milliseconds firstTimeout) {
    if (!Connected()) {
        if (!quietWhenClosed_) {
            log_("No connectio to server", kBlue);
        }
        return false;
    }
    auto reply = ReadFinalReply(firstTimeout);
    return reply && reply->code == code;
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
        if (ReplyCode(line) == 257) {
            seen = true;
            onFolder(FolderFromReply(line));
        }
    });
    return reply && reply->code == 257 && seen;
}

bool ControlConnection::ReadSystemReply() {
    if (!Connected()) {
        return false;
    }
    auto reply = ReadFinalReply(kSystemReplyTimeout);
    return reply && reply->code == 215;
}

void ControlConnection::ReadOneReply() {
    if (!ReadReply(kReplyTimeout)) {
        log_("", kBlue);
    }
}

std::string ControlConnection::LocalAddress() const {
    return socket_->LocalAddress();
}

std::string ControlConnection::PeerAddress() const {
    return socket_->PeerAddress();
}

}  // namespace kovra
