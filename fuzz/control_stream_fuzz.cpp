// Any bytes as a server sends them, in pieces as a socket delivers them, read by the engine's own
// readers over loopback TCP made inside this process: the control connection's reply readers, and
// a whole listing (PASV, LIST, the data connection's lines, the final reply).
//
// Input: byte 0 says how many piece sizes follow (its value modulo 8; one byte each, a piece being
// one byte more than its value, used in turn); the next two bytes choose the reader of each step
// (two bits a step); the rest is the stream. The harness side sends the pieces one by one (the
// first kMaxPieces of them; then the rest at once), then closes its end.
//
// Every read must end; every reply returned is a whole reply whose code lies in 100-599; the lines
// logged are the stream's lines in order, none lost and none made up; nothing passes the limits
// the readers were given; a listing delivers exactly the stream's lines, or as many of its first
// lines as fit its limits and then stops.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/RemoteListing.h"
#include "core/WorkerReports.h"

namespace {

using namespace std::chrono_literals;
using kovra::ControlConnection;
using kovra::Reply;

constexpr int kHarnessWaitMs = 5000;  // the harness never waits longer for the engine
constexpr auto kFirstReply = 200ms;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// ---- The harness side: plain sockets, none of the engine's code ----

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

Fd ListenOnLoopback() {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(fd.Get() >= 0 &&
              ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd.Get(), 16) == 0,
          "harness listener");
    return fd;
}

std::uint16_t PortOf(const Fd& listener) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

Fd AcceptOne(const Fd& listener) {
    Check(Readable(listener.Get(), kHarnessWaitMs), "the engine connected");
    return Fd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// False once the engine has gone (it may stop reading a listing that is too large).
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The stream in pieces of the sizes given, each sent on its own; after kMaxPieces the rest goes
// at once, so that a long stream of one-byte pieces does not make a slow run.
constexpr std::size_t kMaxPieces = 16;

void SendInPieces(int fd, std::string_view stream, const std::vector<std::size_t>& pieces) {
    for (std::size_t i = 0; !stream.empty(); ++i) {
        const std::size_t size =
            pieces.empty() || i + 1 >= kMaxPieces ? stream.size() : pieces[i % pieces.size()];
        if (!SendAll(fd, stream.substr(0, size))) {
            return;
        }
        stream.remove_prefix(std::min(size, stream.size()));
    }
}

// Reads one command line the engine sends, without CR LF; empty when none comes.
std::string ReceiveLine(int fd) {
    std::string line;
    char c = 0;
    while (Readable(fd, kHarnessWaitMs) && ::recv(fd, &c, 1, 0) == 1) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        line += c;
    }
    return {};
}

// Reads and drops what the engine sends until it closes its end.
void AwaitClose(int fd) {
    char chunk[256];
    while (Readable(fd, kHarnessWaitMs) && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
}

// Listeners kept for the whole run.
const Fd& ControlListener() {
    static const Fd listener = ListenOnLoopback();
    return listener;
}
const Fd& DataListener() {
    static const Fd listener = ListenOnLoopback();
    return listener;
}

// ---- What the stream should read as ----

// The stream's lines as the engine promises to read them: each ends at LF, a CR right before the LF
// does not belong to it, and text after the last LF is a line of its own once the peer has closed.
std::vector<std::string> LinesOf(std::string_view stream) {
    std::vector<std::string> lines;
    while (!stream.empty()) {
        const std::size_t lf = stream.find('\n');
        std::string line(stream.substr(0, lf));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        stream.remove_prefix(lf == std::string_view::npos ? stream.size() : lf + 1);
    }
    return lines;
}

bool IsDigits(const std::string& text) {
    return text.size() >= 3 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' &&
           text[1] <= '9' && text[2] >= '0' && text[2] <= '9';
}

// "xyz " or "xyz" alone with the reply's code: the line that ends a reply.
bool EndsReply(const std::string& line, const std::string& code) {
    return line.compare(0, 3, code) == 0 && (line.size() == 3 || line[3] == ' ');
}

// ---- The control connection's readers ----

const kovra::ReplyLimits kReplyLimits{.completeWithin = 500ms,
                                      .maxLines = 24,
                                      .maxBytes = 1024,
                                      .maxPreliminary = 3,
                                      .maxStaleLines = 8};

struct ControlLog {
    std::vector<std::string> blue;
    bool gaveUp = false;  // a limit was passed; the reason went to the log in red
};

void CheckReply(const Reply& reply, const std::vector<std::string>& loggedInThisRead) {
    Check(reply.code >= 100 && reply.code <= 599, "the reply code lies in 100-599");
    Check(!reply.lines.empty(), "a reply has a line");
    Check(reply.lines.size() <= kReplyLimits.maxLines, "reply lines within the limit");
    std::size_t bytes = 0;
    for (const std::string& line : reply.lines) {
        bytes += line.size();
        Check(line.find('\n') == std::string::npos, "a reply line holds no LF");
    }
    Check(bytes <= kReplyLimits.maxBytes, "reply bytes within the limit");
    const std::string& first = reply.lines.front();
    Check(IsDigits(first) && std::stoi(first.substr(0, 3)) == reply.code,
          "the code is the first line's");
    Check(first.size() == 3 || first[3] == ' ' || first[3] == '-', "the first line opens a reply");
    const std::string code = first.substr(0, 3);
    if (first.size() > 3 && first[3] == '-') {
        Check(reply.lines.size() >= 2 && EndsReply(reply.lines.back(), code),
              "a block ends with its code and a blank");
        for (std::size_t i = 1; i + 1 < reply.lines.size(); ++i) {
            Check(!EndsReply(reply.lines[i], code), "a block ends at its first closing line");
        }
    } else {
        Check(reply.lines.size() == 1, "a one-line reply is one line");
    }
    // The reply is the last thing this read logged, line for line.
    Check(loggedInThisRead.size() >= reply.lines.size() &&
              std::equal(reply.lines.begin(), reply.lines.end(),
                         loggedInThisRead.end() - static_cast<std::ptrdiff_t>(reply.lines.size())),
          "the reply's lines were logged as they came");
}

void FuzzReplies(std::string_view stream, const std::vector<std::size_t>& pieces, unsigned steps) {
    ControlLog log;
    ControlConnection control([&log](const std::string& text, kovra::LogColour colour) {
        if (colour == kovra::LogColour::kBlue) {
            log.blue.push_back(text);
        } else if (colour == kovra::LogColour::kRed) {
            log.gaveUp = true;
        }
    });
    control.SetReplyLimits(kReplyLimits);
    control.Connect("127.0.0.1", PortOf(ControlListener()), 1000ms);
    Fd server = AcceptOne(ControlListener());
    std::thread feeder([&] {
        SendInPieces(server.Get(), stream, pieces);
        ::shutdown(server.Get(), SHUT_WR);
        AwaitClose(server.Get());  // takes the commands, so that closing sends no reset
    });

    const std::vector<std::string> expected = LinesOf(stream);
    // Every read takes a line, or times out while the harness is still sending: a loaded machine
    // may need a few more reads than there are lines.
    const std::size_t maxReads = expected.size() + 64;
    for (std::size_t read = 0; !control.Lost() && read < maxReads; ++read) {
        const std::size_t before = log.blue.size();
        std::optional<Reply> reply;
        switch ((steps >> (2 * (read % 8))) & 3u) {
            case 0:
                reply = control.ReadReply(kFirstReply);
                break;
            case 1:
                reply = control.ReadFinalReply(kFirstReply);
                break;
            case 2:
                control.IssueCommand("NOOP");
                reply = control.ReadFinalReply(kFirstReply);
                break;
            default:
                control.DrainStaleLines();
                reply = control.ReadReply(kFirstReply);
                break;
        }
        const std::vector<std::string> logged(
            log.blue.begin() + static_cast<std::ptrdiff_t>(before), log.blue.end());
        if (reply) {
            CheckReply(*reply, logged);
        }
        // One read stays within the limits whatever it reads: stale lines, the preliminary
        // replies and the final one.
        Check(logged.size() <= kReplyLimits.maxStaleLines +
                                   (kReplyLimits.maxPreliminary + 2) * kReplyLimits.maxLines,
              "lines of one read within the limits");
    }
    Check(log.blue.size() <= expected.size() &&
              std::equal(log.blue.begin(), log.blue.end(), expected.begin()),
          "the logged lines are the stream's lines in order");
    if (control.Lost() && !log.gaveUp) {
        // Read to the end: nothing may be left out.
        Check(log.blue.size() == expected.size(), "every line of the stream was read");
    }
    control.Close();
    feeder.join();
}

// ---- A listing over a data connection ----

const kovra::ListingLimits kListingLimits{.maxLines = 48, .maxBytes = 2048};

void FuzzListing(std::string_view stream, const std::vector<std::size_t>& pieces) {
    ControlConnection control([](const std::string&, int) {});
    control.Connect("127.0.0.1", PortOf(ControlListener()), 1000ms);
    Fd server = AcceptOne(ControlListener());
    std::thread side([&] {
        const int port = PortOf(DataListener());
        if (ReceiveLine(server.Get()) != "PASV" ||
            !SendAll(server.Get(), "227 Entering Passive Mode (127,0,0,1," +
                                       std::to_string(port / 256) + "," +
                                       std::to_string(port % 256) + ")\r\n")) {
            return;
        }
        Fd data = AcceptOne(DataListener());
        if (ReceiveLine(server.Get()) != "LIST" ||
            !SendAll(server.Get(), "150 Here comes the listing.\r\n")) {
            return;
        }
        SendInPieces(data.Get(), stream, pieces);
        ::shutdown(data.Get(), SHUT_WR);
        SendAll(server.Get(), "226 Transfer complete.\r\n");
        AwaitClose(data.Get());
        ::shutdown(server.Get(), SHUT_WR);
        AwaitClose(server.Get());
    });

    std::mt19937 random(0);
    kovra::ListingSetup setup{
        .control = control,
        .passive = true,
        .random = random,
        // Long enough never to pass on a loaded machine: the lines depend on the bytes alone.
        .timeouts = {.lineRead = 60s, .stopPoll = 20ms, .accept = 5s, .connect = 5s},
        .silenceLimit = 60s,
        .limits = kListingLimits,
        .stop = [] { return false; },
    };
    std::vector<std::string> lines;
    bool started = false;
    const kovra::ListingOutcome outcome = kovra::RunListing(
        setup, "LIST", [&] { started = true; },
        [&](const std::string& line) { lines.push_back(line); });
    control.Close();
    side.join();

    // How many of the stream's first lines fit the limits, and whether there are more.
    const std::vector<std::string> expected = LinesOf(stream);
    std::size_t within = 0;
    std::size_t bytes = 0;
    while (within < expected.size() && within < kListingLimits.maxLines &&
           bytes + expected[within].size() + 1 <= kListingLimits.maxBytes) {
        bytes += expected[within].size() + 1;
        ++within;
    }
    const bool tooLarge = within < expected.size();
    Check(outcome.started && started, "the listing started");
    Check(outcome.ok == !tooLarge, "a listing within its limits completes, a larger one fails");
    Check(outcome.replyCode == 226, "the final reply is read");
    Check(lines.size() == within && std::equal(lines.begin(), lines.end(), expected.begin()),
          "the listing's lines are the stream's, up to the limits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t count = data[0] % 8;
    if (size < 3 + count) {
        return 0;
    }
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces.push_back(std::size_t{data[1 + i]} + 1);
    }
    const unsigned steps = data[1 + count] | (unsigned{data[2 + count]} << 8);
    const std::string_view stream(reinterpret_cast<const char*>(data) + 3 + count,
                                  size - 3 - count);
    FuzzReplies(stream, pieces, steps);
    FuzzListing(stream, pieces);
    return 0;
}
