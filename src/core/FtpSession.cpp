/*
 * FtpSession carries out RemoteSession over one ControlConnection. Simple commands go through
 * Expect, which sends the command, checks for one final code and copies the last reply. Listings
 * are built by Setup, which hands over the control connection, random_, the options and machine_,
 * so that a refused MLSD is remembered across listings. Transfers go through OpenFile, which
 * prepares a DataConnection, sends REST when needed and starts the verb. The socket is then
 * wrapped in an FtpFile that reads and writes on it directly and aborts through the control
 * connection. restRefused_, once set by a 5xx refusal of REST, keeps CanResume false.
 */
#include "core/FtpSession.h"

#include <charconv>
#include <deque>

#include "core/RemoteListing.h"

namespace kovra {
namespace {

// One RETR or STOR under way, over its own data connection.
class FtpFile final : public RemoteFile {
  public:
    // The DataConnection is kept beside the socket that its Start returned, so end checks, Finish
    // and Abort can go through it.
    FtpFile(ControlConnection& control, std::unique_ptr<DataConnection> data,
            platform::TcpClient& socket, bool binary, std::int64_t offset)
        : control_(control),
          data_(std::move(data)),
          socket_(socket),
          binary_(binary),
          offset_(offset) {}

    std::optional<std::size_t> Read(char* data, std::size_t size,
                                    std::chrono::milliseconds wait) override {
        return socket_.Receive(data, size, wait);
    }
    std::size_t Write(const char* data, std::size_t size, std::chrono::milliseconds wait) override {
        return socket_.WriteSome(data, size, wait);
    }
    // A negative expectedSize means the size is unknown and is passed on as nullopt, together with
    // the byte the transfer started at.
    bool EndedWhole(std::int64_t expectedSize) override {
        return data_->EndedWhole(
            binary_, expectedSize < 0 ? std::nullopt : std::optional(expectedSize), offset_);
    }
    bool Finish() override { return data_->Finish(); }
    void Abort(std::chrono::milliseconds replyWait, bool quick) override {
        // ABOR goes out before the data connection is closed, so the server that waits for the
        // close has already been asked to abort.
        control_.IssueCommand("ABOR");
        // Some servers answer ABOR only once the data connection is closed.
        data_->Close();
        if (quick) {
            return;  // the control connection is shut: nothing more will be read from it
        }
        // Replies are read until a 225 or 226 arrives, no reply comes, the connection drops or
        // replyWait runs out. The time left is recomputed each round, so all the reads together
        // stay within replyWait.
        const auto deadline = std::chrono::steady_clock::now() + replyWait;
        while (std::chrono::steady_clock::now() < deadline && control_.Connected()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto reply = control_.ReadReply(left);
            if (!reply) {
                break;
            }
            // 426 (transfer aborted) comes first; 225 or 226 closes the exchange.
            if (reply->code == 225 || reply->code == 226) {
                break;
            }
        }
    }
    std::string Error() const override { return data_->Error(); }

  private:
    ControlConnection& control_;
    std::unique_ptr<DataConnection> data_;
    platform::TcpClient& socket_;
    const bool binary_;
    const std::int64_t offset_;  // the byte the file started at
};

}  // namespace

// names_ reads settings_.charset, not the moved-from parameter. This works because settings_ is
// declared before names_.
FtpSession::FtpSession(ConnectionSettings settings, FtpSessionOptions options,
                       ControlConnection::LogFn log)
    : settings_(std::move(settings)),
      options_(options),
      control_(std::move(log)),
      names_(settings_.charset) {
    control_.SetReplyLimits(options_.reply);
    control_.SetQuietWhenClosed(options_.quietWhenClosed);
    // The generator is seeded from the steady clock and is handed to each data connection through
    // Setup and OpenFile.
    random_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
}

void FtpSession::Connect(std::chrono::milliseconds timeout) {
    control_.Connect(settings_.host, settings_.port, timeout);
}

LoginResult FtpSession::LogIn(const LoginTimeouts& timeouts) {
    return kovra::LogIn(control_, settings_, timeouts);
}

void FtpSession::KeepAlive() {
    // The SYST reply is read right away, so it is not later taken as the answer to another
    // command.
    control_.IssueCommand("SYST");
    control_.ReadSystemReply();
}

SessionReply FtpSession::LastReply() const {
    SessionReply reply;
    if (!CopyLastReply(control_, reply.code, reply.text)) {
        // Without a copied reply, the error says whether the connection is still up.
        reply.error = control_.Connected() ? "The server did not answer."
                                           : "The connection to the server is closed.";
    }
    return reply;
}

SessionReply FtpSession::Expect(const std::string& command, int code) {
    control_.IssueCommand(command);
    // ok comes only from whether the expected code arrived. Code and text are whatever LastReply
    // then holds.
    const bool ok = control_.ExpectReply(code);
    SessionReply reply = LastReply();
    reply.ok = ok;
    return reply;
}

std::optional<std::string> FtpSession::CurrentFolder(
    const std::function<void(const std::string&)>& seen) {
    control_.IssueCommand("PWD");
    std::string folder;
    // seen is called with the folder as soon as it is read. A reply that gives no folder makes the
    // result nothing.
    if (!control_.ReadFolderReply([&](const std::string& f) {
            folder = f;
            if (seen) {
                seen(f);
            }
        })) {
        return std::nullopt;
    }
    return folder;
}

SessionReply FtpSession::ChangeFolder(const std::string& path) {
    // Only the exact path ".." becomes CDUP. "../x" goes out as CWD.
    return Expect(path == ".." ? std::string("CDUP") : "CWD " + path, 250);
}

SessionReply FtpSession::MakeFolder(const std::string& path) {
    return Expect("MKD " + path, 257);
}

SessionReply FtpSession::Rename(const std::string& from, const std::string& to, bool& accepted) {
    SessionReply reply = Expect("RNFR " + from, 350);
    // accepted tells the caller which command the returned reply answers: RNFR's when false,
    // RNTO's when true.
    accepted = reply.ok;
    if (!accepted) {
        return reply;  // no RNTO
    }
    return Expect("RNTO " + to, 250);
}

SessionReply FtpSession::SetPermissions(const std::string& path, const std::string& mode) {
    control_.IssueCommand("SITE CHMOD " + mode + " " + path);
    // One reply, whatever it is: servers answer SITE commands with 200 or 250, or refuse them.
    SessionReply result;
    if (auto reply = control_.ReadOneReply()) {
        // Any 2xx counts as success, so 200 and 250 both give 200 / 100 == 2.
        result.ok = reply->code / 100 == 2;
        result.code = reply->code;
        result.text = reply->lines.front();
    } else {
        result.error = "The server did not answer.";
    }
    return result;
}

std::vector<SessionReply> FtpSession::Remove(const std::vector<RemovalItem>& items,
                                             const std::function<bool()>& stop) {
    // Commands go out ahead of their replies, as many as a server's input buffer takes without
    // pause: a write never waits on the server for long, and the replies, read in order, match
    // the commands one for one.
    constexpr std::size_t kMaxAhead = 32;
    constexpr std::size_t kMaxAheadBytes = 8 * 1024;
    std::vector<SessionReply> replies;
    replies.reserve(items.size());
    // Nothing is sent for an empty list, and the result is empty.
    if (items.empty()) {
        return replies;
    }
    if (!control_.Connected()) {
        // As any command on a closed connection: said once, and nothing goes further.
        control_.IssueCommand((items.front().folder ? "RMD " : "DELE ") + items.front().path);
        control_.ExpectReply(250);
        replies.push_back(LastReply());
        return replies;
    }
    struct Pending {
        std::size_t index;
        std::size_t bytes;
    };
    std::deque<Pending> pending;
    std::size_t pendingBytes = 0;
    std::size_t next = 0;
    bool sending = true;
    control_.DrainStaleLines();
    while (true) {
        if (sending && next < items.size() && control_.Connected()) {
            const RemovalItem& item = items[next];
            const std::string command = (item.folder ? "RMD " : "DELE ") + item.path;
            // An empty queue always has room, so a command longer than kMaxAheadBytes still goes
            // out alone. With 8000 bytes pending, a 200-byte command gives 8200 > 8192, so a reply
            // is read first.
            const bool room = pending.empty() || (pending.size() < kMaxAhead &&
                                                  pendingBytes + command.size() <= kMaxAheadBytes);
            if (room) {
                // stop is checked only before a new command is sent. Commands already sent still
                // have their replies read, so each one gets an outcome.
                if (stop && stop()) {
                    sending = false;
                    continue;
                }
                // A slot is added for each item tried, so replies[i] belongs to items[i]. Items
                // left after a stop or a break get no slot, and the vector can be shorter than
                // items.
                replies.emplace_back();
                if (control_.SendAhead(command)) {
                    // The 2 counts the CRLF that ends every FTP command line.
                    pending.push_back({next, command.size() + 2});
                    pendingBytes += command.size() + 2;
                } else {
                    replies.back().error = control_.Lost() ? "The connection to the server broke."
                                                           : "The command was not sent.";
                }
                ++next;
                continue;
            }
        }
        // Reached when sending is over or there is no room, so a reply is read to free a place in
        // the queue.
        if (pending.empty()) {
            break;
        }
        const Pending due = pending.front();
        pending.pop_front();
        pendingBytes -= due.bytes;
        SessionReply& reply = replies[due.index];
        // Replies come back in the order the commands were sent, so the front of the queue is the
        // command this reply answers.
        const std::optional<Reply> read = control_.ReadFinalReply(ControlConnection::kReplyTimeout);
        if (!read) {
            reply.error = control_.Lost() ? "The connection to the server broke."
                                          : "The server did not answer.";
            if (!control_.Lost()) {
                // A late reply would be taken for the next command's.
                control_.Abandon("The server did not answer in time; the connection is given up.");
            }
            // Nothing more is sent, but the commands still pending each take their turn at a read.
            sending = false;
            continue;
        }
        reply.code = read->code;
        reply.text = read->lines.front();
        // Only 250 counts as success, for DELE and RMD alike.
        reply.ok = read->code == 250;
    }
    return replies;
}

ListingSetup FtpSession::Setup(std::function<bool()> stop) {
    ListingSetup setup{control_,       settings_.Passive(),     random_,
                       options_.data,  options_.listingSilence, options_.listing,
                       std::move(stop)};
    // MLSD is used when the server's features include MLST and no earlier listing marked it
    // refused in machine_.
    setup.machineListing = control_.Features().mlst && !machine_.refused;
    return setup;
}

ListingOutcome FtpSession::List(const ListingCallbacks& callbacks) {
    ListingSetup setup = Setup(callbacks.stop);
    // The smaller of the two poll intervals is used, so a stop is noticed at least as often as the
    // caller asks.
    setup.timeouts.stopPoll = std::min(setup.timeouts.stopPoll, callbacks.stopPoll);
    EntryListing out{callbacks.started, callbacks.rawLine,
                     [&](RemoteEntry&& entry) {
                         // Each name is shown in the session's charset before the caller sees the
                         // entry.
                         names_.ShowName(entry);
                         callbacks.entry(std::move(entry));
                     },
                     callbacks.ended};
    return ListEntries(setup, "LIST", out, machine_);
}

FolderEntries FtpSession::ListFolder(const std::string& path, std::function<bool()> stop,
                                     WalkListing detail) {
    FolderEntries listed = ListFolderEntries(Setup(std::move(stop)), path, machine_,
                                             detail == WalkListing::kNamesAndKinds);
    for (RemoteEntry& entry : listed.entries) {
        names_.ShowName(entry);
    }
    return listed;
}

std::unique_ptr<RemoteFile> FtpSession::OpenFile(const char* verb, const std::string& path,
                                                 std::int64_t offset, std::string& error) {
    auto data =
        std::make_unique<DataConnection>(control_, settings_.Passive(), random_, options_.data);
    if (!data->Prepare()) {
        error = "Could not open a data connection for " + path + ": " + data->Error();
        return nullptr;
    }
    // REST goes out only for a start past byte 0. A 5xx refusal makes CanResume false for the rest
    // of the session, while a 4xx refusal does not.
    if (offset > 0) {
        control_.IssueCommand("REST " + std::to_string(offset));
        if (!control_.ExpectReply(350)) {
            data->Close();
            if (LastReply().code / 100 == 5) {
                restRefused_ = true;  // it will not start a file elsewhere on this connection
            }
            error = path + ": the server cannot start the file at byte " + std::to_string(offset);
            return nullptr;
        }
    }
    // A null socket means the verb was not accepted or the data connection did not open. The
    // DataConnection's error says which.
    platform::TcpClient* socket = data->Start(std::string(verb) + " " + path);
    if (socket == nullptr) {
        error = path + ": " + data->Error();
        return nullptr;
    }
    const bool binary = settings_.transfer == TransferMode::kBinary;
    return std::make_unique<FtpFile>(control_, std::move(data), *socket, binary, offset);
}

std::unique_ptr<RemoteFile> FtpSession::OpenDownload(const std::string& path, std::int64_t offset,
                                                     std::string& error) {
    return OpenFile("RETR", path, offset, error);
}

std::unique_ptr<RemoteFile> FtpSession::OpenUpload(const std::string& path, std::int64_t offset,
                                                   bool append, std::string& error) {
    // APPE still goes through REST when offset is above 0.
    return OpenFile(append ? "APPE" : "STOR", path, offset, error);
}

std::optional<std::int64_t> FtpSession::FileSize(const std::string& path) {
    control_.IssueCommand("SIZE " + path);
    const auto reply = control_.ReadOneReply();
    if (!reply || reply->code != 213) {
        return std::nullopt;
    }
    // "213 1234": the size is the reply's text.
    const std::string& line = reply->lines.front();
    std::int64_t size = 0;
    // The first 4 characters, "213 ", are skipped. "213 1234\r" is trimmed to "1234" and parsed to
    // 1234.
    const char* begin = line.data() + std::min<std::size_t>(line.size(), 4);
    const char* end = line.data() + line.size();
    while (end > begin && (end[-1] == ' ' || end[-1] == '\r')) {
        --end;
    }
    const auto [at, error] = std::from_chars(begin, end, size);
    // An empty number, trailing non-digits, overflow or a negative value all give nothing.
    if (error != std::errc() || at != end || begin == end || size < 0) {
        return std::nullopt;
    }
    return size;
}

std::optional<FileDigest> FtpSession::Digest(const std::string& path) {
    const std::optional<DigestCommand> command = DigestCommandFor(control_.Features());
    if (!command) {
        return std::nullopt;
    }
    // OPTS is sent only when HASH first needs the algorithm set, and it must be answered with 200.
    if (!command->choose.empty()) {
        control_.IssueCommand(command->choose);
        const auto chosen = control_.ReadOneReply();
        if (!chosen || chosen->code != 200) {
            return std::nullopt;
        }
    }
    control_.IssueCommand(command->verb + " " + path);
    // Hashing a large file takes the server a while.
    constexpr std::chrono::minutes kDigestWait{5};
    const auto reply = control_.ReadReply(kDigestWait);
    if (!reply || reply->code != 213) {
        return std::nullopt;
    }
    // A 213 whose first line holds no hex of the algorithm's length gives nothing.
    std::optional<std::string> hex = DigestOfReply(reply->lines.front(), command->algorithm);
    if (!hex) {
        return std::nullopt;
    }
    return FileDigest{command->algorithm, std::move(*hex)};
}

}  // namespace kovra
