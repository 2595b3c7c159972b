#pragma once
// One FTP control connection: connect, commands, and reply readers that read replies by their
// structure (a line "xyz text", or a block from "xyz-text" to the line starting "xyz "). Every
// command and reply line goes to the log callback as it happens. Used by the connection worker
// and by both transfer workers, each from one thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LogColour.h"
#include "core/ServerFeatures.h"
#include "platform/Tcp.h"

namespace kovra {

// What a request that needs the server logs when there is no connection. The misspelling is kept
// on purpose: it is the line this program has always written, and people search logs for it.
inline constexpr char kNoConnectionText[] = "No connectio to server";

// The reply code of a line: its first three characters as a decimal number, 0 when they are not
// three digits.
int ReplyCode(const std::string& line);

// The folder text of a 257 line, quoted as RFC 959 has it: from the first double quote to the
// next one that is not doubled, with every doubled quote inside read as one ("/a""b" is /a"b).
// Nothing when the line has no quoted name, or the quote is never closed.
std::optional<std::string> FolderFromReply(const std::string& line);

struct Reply {
    int code = 0;
    std::vector<std::string> lines;
};

// What one reply may take. A server that goes past a limit is not answering in good faith: the
// connection is given up, since the rest of an endless reply would be read as later replies.
struct ReplyLimits {
    // From the start of the read until the reply is complete, whatever arrives meanwhile.
    std::chrono::milliseconds completeWithin{20000};
    std::size_t maxLines = 10000;
    std::size_t maxBytes = 1 << 20;
    // Preliminary (1xx) replies before a command's final reply.
    int maxPreliminary = 16;
    // Lines already waiting before a command, dropped as late replies.
    std::size_t maxStaleLines = 1000;
};

class ControlConnection {
  public:
    using LogFn = std::function<void(const std::string& text, LogColour colour)>;
    // Runs for each line of a reply before the line is logged.
    using LineHook = std::function<void(const std::string& line)>;

    explicit ControlConnection(LogFn log);
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    // Throws platform::TcpError with the system's text.
    void Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    bool Connected() const;
    // A connection is held, whether or not the peer has closed its end.
    bool IsOpen() const { return socket_->IsOpen(); }
    // Closes without sending anything; true when it was open.
    bool Close();
    // From any thread: makes a read that is blocked on this connection fail at once.
    void Shutdown();
    // The connection broke (peer closed it or a read or write failed) and is not yet closed.
    bool Lost() const { return lost_; }

    // Logs the command in black and writes it with CR LF.
    void IssueCommand(const std::string& command);
    // Logs logText in black and writes command: for commands whose text must not be shown.
    void IssueHidden(const std::string& command, const std::string& logText);
    // For commands sent ahead of their replies: logs the command in black and writes it without
    // first reading what waits, which may be replies to the commands sent before it. The caller
    // drains stale lines once before the first and reads one final reply per command sent, in
    // order. False when it was not sent (a line break in it, or the connection is lost): no reply
    // will come for it.
    bool SendAhead(const std::string& command);
    // Gives the connection up when its replies can no longer be told apart (one never came while
    // others were due); the reason goes to the log in red.
    void Abandon(const std::string& reason) { GiveUp(reason); }

    // Reads one complete reply; every line is logged in blue as it arrives. Nothing when no reply
    // began within firstTimeout, or the connection closed. Lines before the reply that are not
    // reply lines are logged and passed over.
    std::optional<Reply> ReadReply(std::chrono::milliseconds firstTimeout,
                                   const LineHook& hook = {});
    // Reads replies until one that is not preliminary (1xx) has arrived.
    std::optional<Reply> ReadFinalReply(std::chrono::milliseconds firstTimeout,
                                        const LineHook& hook = {});
    // The final reply read last (what decided the last command); nothing when none came.
    const std::optional<Reply>& LastFinalReply() const { return lastFinal_; }

    // The readers commands rely on. Each is true when the final reply has the awaited code.
    // ExpectReply logs "No connectio to server" when the connection is not open.
    bool ExpectReply(int code);
    bool ExpectReplyWithin(int code, std::chrono::milliseconds firstTimeout);
    // The code of the command's final reply (as ExpectReplyWithin reads it); 0 when none came.
    int FinalReplyCode(std::chrono::milliseconds firstTimeout);
    // 257: the hook receives each 257 line's folder before the line is logged. Silent when the
    // connection is not open.
    bool ReadFolderReply(const std::function<void(const std::string& folder)>& onFolder);
    bool ReadSystemReply();  // 215
    // One reply, logged, with no code check; an empty line is logged when none came.
    std::optional<Reply> ReadOneReply();
    // The reply to FEAT (RFC 2389): keeps the features a 211 reply lists. A refusal, no reply or
    // any other code means the server lists none.
    void ReadFeatureReply();
    const ServerFeatures& Features() const { return features_; }

    // The server listed EPSV (RFC 2428) in its FEAT reply.
    bool SupportsEpsv() const { return features_.epsv; }
    // EPSV was refused once: IPv4 passive mode stays with PASV for the rest of the session.
    void SetEpsvRefused() { epsvRefused_ = true; }
    bool EpsvRefused() const { return epsvRefused_; }

    // Transfer workers keep no "No connectio to server" line in their logs.
    void SetQuietWhenClosed(bool quiet) { quietWhenClosed_ = quiet; }
    void SetReplyLimits(ReplyLimits limits) { limits_ = limits; }

    // Logs and drops complete lines that already wait unread (late replies to earlier commands).
    void DrainStaleLines();

    // When a command was last written (for the keep-alive).
    std::chrono::steady_clock::time_point LastCommandTime() const { return lastCommand_; }

    std::string LocalAddress() const;
    std::string PeerAddress() const;
    platform::TcpClient& Socket() { return *socket_; }
    const platform::TcpClient& Socket() const { return *socket_; }

    // Runs the TLS handshake on the connection; host is the name the certificate must carry (a
    // bracketed IPv6 address counts without its brackets). Throws platform::TcpError.
    void StartTls(const std::string& host, std::chrono::milliseconds timeout);
    bool Secure() const { return socket_->Secure(); }
    // The name the certificate was checked for (data connections present it again).
    const std::string& TlsHost() const { return tlsHost_; }
    // PROT P is in force: every data connection is TLS, resuming this connection's session.
    void SetDataProtected(bool value) { dataProtected_ = value; }
    bool DataProtected() const { return dataProtected_ && socket_->Secure(); }
    // A line of the connection's own (not a command or a reply) to the log.
    void Log(const std::string& text, LogColour colour) { log_(text, colour); }

    static constexpr std::chrono::milliseconds kReplyTimeout{5000};
    static constexpr std::chrono::milliseconds kFolderReplyTimeout{3000};
    static constexpr std::chrono::milliseconds kSystemReplyTimeout{3000};

  private:
    // True when the command went out.
    bool Write(const std::string& command);
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    std::optional<Reply> ReadReplyUntil(std::chrono::steady_clock::time_point firstDeadline,
                                        std::chrono::steady_clock::time_point completeDeadline,
                                        const LineHook& hook);
    // Gives the connection up after the server broke a limit; the reason goes to the log in red.
    void GiveUp(const std::string& reason);

    LogFn log_;
    std::unique_ptr<platform::TcpClient> socket_;
    bool lost_ = false;
    bool quietWhenClosed_ = false;
    bool skipReply_ = false;  // the last command was refused, not sent
    bool dataProtected_ = false;
    ServerFeatures features_;
    bool epsvRefused_ = false;
    std::string tlsHost_;
    ReplyLimits limits_;
    std::optional<Reply> lastFinal_;
    std::chrono::steady_clock::time_point lastCommand_ = std::chrono::steady_clock::now();
};

// Copies the final reply read last (its code and first line) into an outcome's replyCode and
// replyText; false when none came.
template <typename Outcome>
bool CopyLastReply(const ControlConnection& control, Outcome& outcome) {
    return CopyLastReply(control, outcome.replyCode, outcome.replyText);
}

inline bool CopyLastReply(const ControlConnection& control, int& code, std::string& text) {
    const auto& reply = control.LastFinalReply();
    if (!reply) {
        return false;
    }
    code = reply->code;
    text = reply->lines.front();
    return true;
}

}  // namespace kovra
