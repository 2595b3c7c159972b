// The hostile server: one thread accepts control connections, one thread serves each. Every wait
// also watches a wake pipe, so that destroying the server ends all of them at once, whatever
// endless behaviour they are in.

#include "HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "LineBuffer.h"
#include "Loopback.h"
#include "Pipe.h"
#include "UniqueFd.h"

namespace kovra::test {
namespace {

using Node = HostileTree::Node;
using Kind = HostileTree::Kind;

// Bounds both waits for a data link: the client connecting to a PASV listener, and this server
// connecting to a PORT address.
constexpr int kDataConnectMs = 10000;               // the client opening or accepting a data link
// When no line end arrives within this many bytes, ReadCommand hands on the first 64 KiB as a line
// and drops everything else it has buffered.
constexpr std::size_t kMaxCommandLine = 64 * 1024;  // longer lines are cut there
constexpr std::size_t kMaxRecordedLine = 4096;      // what Received() keeps of one line
constexpr std::size_t kMaxRecordedLines = 20000;    // what Received() keeps at all
constexpr std::size_t kFloodBatch = 64 * 1024;      // bytes handed to the kernel at once
constexpr int kPauseBeforeResetMs = 200;            // lets the client read the rows first
constexpr const char* kSelfListingFile = "small.txt";
constexpr const char* kSelfListingContents = "small\n";

// Each char goes through unsigned char before toupper, since a negative value other than EOF is
// undefined there.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The verb in upper case and everything after the one blank that follows it.
std::pair<std::string, std::string> SplitCommand(const std::string& line) {
    // Only the first blank splits: "retr a b" gives {"RETR", "a b"}, and a line with no blank is
    // all verb.
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        return {Upper(line), {}};
    }
    return {Upper(line.substr(0, blank)), line.substr(blank + 1)};
}

// A path inside a 257 reply: quotes doubled, as RFC 959 asks.
std::string QuotedPath(const std::string& path) {
    // For example, a"b becomes "a""b".
    std::string text = "\"";
    for (char c : path) {
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return text + "\"";
}

// "LIST -a name" lists name; options come first and start with '-'.
std::string ListArgument(const std::string& argument) {
    // Only the first option word is dropped: "-la /x" gives "/x", and a bare "-la" gives the empty
    // string, meaning the current folder.
    if (argument.empty() || argument[0] != '-') {
        return argument;
    }
    const std::size_t blank = argument.find(' ');
    return blank == std::string::npos ? std::string() : argument.substr(blank + 1);
}

// The same line repeated to about kFloodBatch bytes.
std::string Repeated(const std::string& line) {
    // The loop stops once the batch reaches kFloodBatch, so it ends a little past it; the reserve
    // covers that last line. A 40-character line takes 42 bytes with CRLF, so 1561 copies make
    // 65562 bytes.
    std::string batch;
    batch.reserve(kFloodBatch + line.size() + 2);
    while (batch.size() < kFloodBatch) {
        batch += line + "\r\n";
    }
    return batch;
}

// Waiting and sending that give up as soon as the server is told to stop.
class StopSignal {
  public:
    StopSignal() : wake_(MakePipe()) {}

    void Raise() {
        // The flag is set before the byte is written, so a poll woken by the byte always finds
        // stopping_ true.
        stopping_ = true;
        const char byte = 1;
        // Never read, so the one byte keeps every later poll awake too.
        [[maybe_unused]] const ssize_t ignored = ::write(wake_.write.Get(), &byte, 1);
    }

    // The events that came on fd, 0 when the time ran out (-1: never; fd -1: just sleep); nothing
    // when the server is stopping.
    std::optional<short> Await(int fd, short events, int timeoutMs) const {
        // poll ignores a negative fd, so with fd -1 only the wake pipe and the timeout can end the
        // wait.
        pollfd entries[2] = {{wake_.read.Get(), POLLIN, 0}, {fd, events, 0}};
        for (;;) {
            const int ready = ::poll(entries, 2, timeoutMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // A poll error also ends the wait as if stopping, so callers never loop on a failing
            // descriptor.
            if (stopping_ || entries[0].revents != 0 || ready < 0) {
                return std::nullopt;
            }
            return entries[1].revents;
        }
    }

    // True after the full time has passed, false when the server is stopping.
    bool Sleep(int ms) const { return Await(-1, 0, ms).has_value(); }

    // All of data, or false when the peer went away or the server is stopping.
    bool SendAll(int fd, std::string_view data) const {
        while (!data.empty()) {
            // MSG_DONTWAIT never blocks outside Await, where the wake pipe is also watched;
            // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                data.remove_prefix(static_cast<std::size_t>(sent));
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!Await(fd, POLLOUT, -1)) {
                    return false;
                }
            } else {
                return false;
            }
        }
        // A stop that comes during the last send still counts as failure, so flood loops end at
        // once.
        return !stopping_;
    }

    // Appends what one read brings; false when the peer closed, the link broke or the server is
    // stopping.
    bool ReceiveSome(int fd, std::string* buffer) const {
        if (!Await(fd, POLLIN, -1)) {
            return false;
        }
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // A wake with nothing to read yet is not a failure; the caller simply waits again.
                return true;
            }
            // 0 means the peer closed its side.
            if (got <= 0) {
                return false;
            }
            buffer->append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    }

  private:
    Pipe wake_;
    std::atomic<bool> stopping_{false};
};

// Replies go out whole, so Nagle's wait for an acknowledgement before a second small one ("150"
// then "226") would only add the peer's delayed-ACK time to every transfer.
void SendAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

UniqueFd ConnectToLoopback(const StopSignal& stop, std::uint16_t port) {
    // Non-blocking, so the connect can be waited on through Await and given up when the server
    // stops.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) {
        return {};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (errno != EINPROGRESS) {
        return {};
    }
    // The socket becomes writable once the connect has finished, whether it succeeded or failed;
    // SO_ERROR tells which. A timeout (events 0) or a stop gives an invalid fd.
    const auto events = stop.Await(fd.Get(), POLLOUT, kDataConnectMs);
    int error = 0;
    socklen_t length = sizeof error;
    if (!events || *events == 0 ||
        ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        return {};
    }
    return fd;
}

}  // namespace

struct HostileServer::Impl {
    class Session;

    // The three special folders are resolved against the root once. An empty setting stays empty
    // and turns its behaviour off.
    Impl(HostileTree startTree, HostileBehaviour what)
        : behaviour(std::move(what)),
          tree(std::move(startTree)),
          selfFolder(behaviour.selfListingFolder.empty()
                         ? std::string()
                         : ResolvePath("/", behaviour.selfListingFolder)),
          failFolder(behaviour.listFailureFolder.empty()
                         ? std::string()
                         : ResolvePath("/", behaviour.listFailureFolder)),
          refusedFolder(behaviour.refuseCwdTo.empty() ? std::string()
                                                      : ResolvePath("/", behaviour.refuseCwdTo)) {
        // The listener and port are set before the acceptor thread starts, since Accept and Port()
        // read them.
        listener = ListenOnLoopback();
        port = LocalPort(listener.Get());
        acceptor = std::thread([this] { Accept(); });
    }

    ~Impl() {
        // Raising the stop wakes the acceptor and every session out of any wait, including endless
        // floods.
        stop.Raise();
        // The acceptor is joined first, so no session thread is added while the list is taken.
        // Every session is joined before the members it uses are destroyed.
        acceptor.join();
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(threadsMutex);
            ended.swap(sessions);
        }
        for (std::thread& session : ended) {
            session.join();
        }
    }

    void Accept();

    // True when path lies in the self-listing folder's endless tree.
    bool InSelfTree(const std::string& path) const {
        // With selfFolder "/loop", "/loop" and "/loop/x" are inside and "/loopy" is not; the added
        // "/" keeps the prefix test to whole components.
        return !selfFolder.empty() && (path == selfFolder || path.compare(0, selfFolder.size() + 1,
                                                                          selfFolder + "/") == 0);
    }

    // What stands at a path in the endless tree: folders of the self-listing folder's name down
    // to one folder or the small file.
    std::optional<Node> SelfTreeNode(const std::string& path) const {
        if (path == selfFolder) {
            return Node{};
        }
        const std::string name = NameOf(selfFolder);
        // Every component after the self-listing folder must be that folder's own name; only the
        // last one may instead be the small file. With "/loop": "/loop/loop/small.txt" is the
        // file, "/loop/loop/x" and "/loop/small.txt/x" are nothing.
        std::size_t begin = selfFolder.size() + 1;
        for (;;) {
            const std::size_t slash = path.find('/', begin);
            const std::string component =
                path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
            if (slash == std::string::npos) {
                if (component == name) {
                    return Node{};
                }
                if (component == kSelfListingFile) {
                    Node file;
                    file.kind = Kind::kFile;
                    file.contents = kSelfListingContents;
                    file.mode = 0644;
                    return file;
                }
                return std::nullopt;
            }
            if (component != name) {
                return std::nullopt;
            }
            begin = slash + 1;
        }
    }

    std::optional<Node> Lookup(const std::string& path) const {
        // The endless tree is computed from const fields and needs no lock. The real tree is read
        // under the mutex and returned as a value the caller can use after the lock is released.
        if (InSelfTree(path)) {
            return SelfTreeNode(path);
        }
        std::lock_guard lock(mutex);
        return tree.Find(path);
    }

    std::vector<HostileTree::Entry> Children(const std::string& folder) const {
        if (InSelfTree(folder)) {
            const auto node = SelfTreeNode(folder);
            if (!node || node->kind != Kind::kFolder) {
                return {};
            }
            // Every folder of the endless tree holds the same two entries, a folder of its own
            // name and the small file, so a walk downwards never ends. The second lookup always
            // finds the file.
            return {{NameOf(selfFolder), Node{}},
                    {kSelfListingFile, *SelfTreeNode(selfFolder + "/" + kSelfListingFile)}};
        }
        std::lock_guard lock(mutex);
        return tree.Children(folder);
    }

    // The folder a change to path enters: the folder itself, or where a link to a folder points.
    std::optional<std::string> FolderAt(const std::string& path) const {
        // Only one link is followed, and its target is resolved from the link's own folder. The
        // result is the target's path, so the session's folder becomes the real folder and not the
        // link.
        const auto node = Lookup(path);
        if (node && node->kind == Kind::kFolder) {
            return path;
        }
        if (node && node->kind == Kind::kLink && node->targetIsFolder) {
            const std::string target = ResolvePath(ParentOf(path), node->target);
            const auto pointed = Lookup(target);
            if (pointed && pointed->kind == Kind::kFolder) {
                return target;
            }
        }
        return std::nullopt;
    }

    // A file, through a link to a file as well.
    std::optional<Node> FileAt(const std::string& path) const {
        auto node = Lookup(path);
        // One link to a file is followed. A link to a link, or to a folder, does not give a file.
        if (node && node->kind == Kind::kLink && !node->targetIsFolder) {
            node = Lookup(ResolvePath(ParentOf(path), node->target));
        }
        if (!node || node->kind != Kind::kFile) {
            return std::nullopt;
        }
        return node;
    }

    std::optional<std::string> FileContents(const std::string& path) const {
        const auto file = FileAt(path);
        return file ? std::optional<std::string>(file->contents) : std::nullopt;
    }

    // Runs a change on the tree; the endless tree cannot be changed.
    template <typename Change>
    bool Modify(const std::string& path, Change change) {
        // A change inside the endless tree is always refused; any other change runs while the
        // mutex is held.
        if (InSelfTree(path)) {
            return false;
        }
        std::lock_guard lock(mutex);
        return change(tree);
    }

    bool MayEnter(const std::string& folder) {
        // The counter is shared by all sessions and counts entries to the refused folder only.
        // With cwdGrantsBeforeRefusal 2, the first two entries succeed and every later one gets
        // 550.
        if (refusedFolder.empty() || folder != refusedFolder) {
            return true;
        }
        std::lock_guard lock(mutex);
        if (cwdGrants < behaviour.cwdGrantsBeforeRefusal) {
            ++cwdGrants;
            return true;
        }
        return false;
    }

    bool ListingFails(const std::string& folder) const {
        // With no failure folder set, every folder counts as failing, so a configured failure then
        // hits any listing.
        return failFolder.empty() || folder == failFolder;
    }

    void Record(const std::string& line) {
        std::lock_guard lock(mutex);
        // Every line is counted, even once the line list is full; only the kept list is capped.
        ++verbCounts[SplitCommand(line).first];
        if (received.size() < kMaxRecordedLines) {
            received.push_back(line.size() > kMaxRecordedLine
                                   ? line.substr(0, kMaxRecordedLine) + "...(cut)"
                                   : line);
        }
    }

    const HostileBehaviour behaviour;
    StopSignal stop;
    UniqueFd listener;
    std::uint16_t port = 0;

    // The mutex also guards connections and cwdGrants, which sessions and the public accessors
    // read from other threads.
    mutable std::mutex mutex;  // guards the fields below
    HostileTree tree;
    std::vector<std::string> received;
    std::map<std::string, std::size_t> verbCounts;
    std::size_t connections = 0;
    int cwdGrants = 0;

    const std::string selfFolder;
    const std::string failFolder;
    const std::string refusedFolder;

    std::mutex threadsMutex;
    std::vector<std::thread> sessions;  // guarded by threadsMutex
    std::thread acceptor;               // last: it starts once everything above is ready
};

// One control connection, served on a thread of its own.
class HostileServer::Impl::Session {
  public:
    Session(HostileServer::Impl& server, UniqueFd control)
        : server_(server),
          stop_(server.stop),
          behaviour_(server.behaviour),
          fd_(std::move(control)) {
        std::lock_guard lock(server.mutex);
        // Each session starts in the tree's home folder, read under the lock because other
        // sessions may be changing the tree.
        cwd_ = server.tree.Home();
    }

    void Run() {
        // An exception escaping a thread's function would end the whole test run, so the session
        // catches it here.
        try {
            if (!Greet()) {
                return;
            }
            std::string line;
            while (ReadCommand(&line)) {
                server_.Record(line);
                if (!Handle(line)) {
                    return;
                }
            }
        } catch (const std::exception&) {
            // Out of sockets or memory: the session ends, the client sees the connection close.
        }
    }

  private:
    using Handler = bool (Session::*)(const std::string&);

    // While the stale flood runs, noise also comes right before every reply, so that no reply is
    // ever the next line after the client's command, however fast it drains.
    bool Reply(const std::string& text) {
        static const std::string noise = [] {
            std::string lines;
            for (int i = 0; i < 16; ++i) {
                lines += "200 noise\r\n";
            }
            return lines;
        }();
        // The noise comes before the reply in the same send, so the client always has to read past
        // it.
        return stop_.SendAll(fd_.Get(), (noisy_ ? noise : std::string()) + text + "\r\n");
    }

    bool Greet() {
        // Both misbehaving greetings end the session without ever completing a 220 reply.
        if (behaviour_.drippingGreeting) {
            DripGreeting();
            return false;
        }
        if (behaviour_.floodGreeting) {
            const std::string batch = Repeated("220-Welcome. This greeting goes on and on.");
            // Repeats until a send fails, which means the client left or the server is stopping.
            while (stop_.SendAll(fd_.Get(), batch)) {
            }
            return false;
        }
        return Reply("220 Hostile test server ready.");
    }

    void DripGreeting() {
        const int interval = static_cast<int>(behaviour_.dripInterval.count());
        std::string ignored;
        // Only "220-" continuation lines are sent, so the greeting never completes. Between lines
        // the session waits out dripInterval in steps, draining and ignoring client input.
        while (Reply("220-Still greeting you, a moment please.")) {
            const auto due = std::chrono::steady_clock::now() + behaviour_.dripInterval;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    due - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    break;
                }
                const auto events = stop_.Await(fd_.Get(), POLLIN,
                                                std::min(interval, static_cast<int>(left.count())));
                if (!events) {
                    return;
                }
                // What the client says meanwhile is ignored; its hanging up ends the greeting.
                if (*events != 0 && !stop_.ReceiveSome(fd_.Get(), &ignored)) {
                    return;
                }
                ignored.clear();
            }
        }
    }

    // The next command line; while the stale flood runs, noise goes out whenever nothing came.
    bool ReadCommand(std::string* line) {
        static const std::string noise = Repeated("200 noise");
        for (;;) {
            if (TakeLine(&buffer_, line)) {
                return true;
            }
            if (buffer_.size() > kMaxCommandLine) {
                *line = buffer_.substr(0, kMaxCommandLine);
                buffer_.clear();
                return true;
            }
            // While noisy, writability also wakes the wait: whenever no input is waiting and the
            // socket can take more, another batch of noise goes out, so the flood keeps the
            // client's receive side full.
            const auto events = stop_.Await(fd_.Get(), noisy_ ? POLLIN | POLLOUT : POLLIN, -1);
            if (!events) {
                return false;
            }
            // A hang-up or error is passed to ReceiveSome, whose read reports the closed link.
            if ((*events & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (!stop_.ReceiveSome(fd_.Get(), &buffer_)) {
                    return false;
                }
            } else if (noisy_ && !stop_.SendAll(fd_.Get(), noise)) {
                return false;
            }
        }
    }

    // False when the session ends.
    bool Handle(const std::string& line) {
        static const std::map<std::string, Handler> handlers = {
            {"USER", &Session::User}, {"PASS", &Session::Pass}, {"SYST", &Session::Syst},
            {"TYPE", &Session::Okay}, {"NOOP", &Session::Okay}, {"PWD", &Session::Pwd},
            {"CWD", &Session::Cwd},   {"CDUP", &Session::Cdup}, {"PASV", &Session::Pasv},
            {"PORT", &Session::Port}, {"LIST", &Session::List}, {"RETR", &Session::Retr},
            {"STOR", &Session::Stor}, {"SIZE", &Session::Size}, {"MKD", &Session::Mkd},
            {"RMD", &Session::Rmd},   {"DELE", &Session::Dele}, {"RNFR", &Session::Rnfr},
            {"RNTO", &Session::Rnto}, {"SITE", &Session::Site}, {"ABOR", &Session::Abor},
        };
        const auto [verb, argument] = SplitCommand(line);
        // QUIT is answered even before login and always ends the session.
        if (verb == "QUIT") {
            Reply("221 Goodbye.");
            return false;
        }
        // Before login only USER and PASS reach their handlers; every other verb, known or not,
        // gets 530.
        if (!loggedIn_ && verb != "USER" && verb != "PASS") {
            return Reply("530 Please log in with USER and PASS.");
        }
        const auto it = handlers.find(verb);
        if (it == handlers.end()) {
            return Reply("502 Command not implemented.");
        }
        // Each handler returns false when its reply could not be sent, which ends the session.
        return (this->*(it->second))(argument);
    }

    bool User(const std::string&) {
        // userReply230 logs the client in on USER alone, so PASS then gets 503.
        if (behaviour_.userReply230) {
            return LogIn("230 Logged in, no password needed.");
        }
        userGiven_ = true;
        return Reply("331 Password required.");
    }

    bool Pass(const std::string&) {
        if (loggedIn_) {
            return Reply("503 Already logged in.");
        }
        if (!userGiven_) {
            return Reply("503 Send USER first.");
        }
        return LogIn("230 Logged in.");
    }

    // The stale flood starts once the login reply is out.
    bool LogIn(const std::string& reply) {
        loggedIn_ = true;
        const bool sent = Reply(reply);
        // Set after the login reply, so that reply itself arrives without noise.
        noisy_ = behaviour_.staleFlood;
        return sent;
    }

    bool Syst(const std::string&) { return Reply("215 UNIX Type: L8"); }
    bool Okay(const std::string&) { return Reply("200 Okay."); }
    bool Abor(const std::string&) { return Reply("226 No transfer to abort."); }

    bool Pwd(const std::string&) {
        if (behaviour_.pwdWithoutQuotes) {
            return Reply("257 " + cwd_ + " is the current directory");
        }
        return Reply("257 " + QuotedPath(cwd_) + " is the current directory");
    }

    bool Cwd(const std::string& argument) { return Enter(ResolvePath(cwd_, argument)); }
    bool Cdup(const std::string&) { return Enter(ParentOf(cwd_)); }

    bool Enter(const std::string& path) {
        // The folder is resolved through links before the permission check, so the refused folder
        // is also refused when entered through a link.
        const auto folder = server_.FolderAt(path);
        if (!folder) {
            return Reply("550 No such folder.");
        }
        if (!server_.MayEnter(*folder)) {
            return Reply("550 Permission denied.");
        }
        cwd_ = *folder;
        return Reply("250 Folder changed.");
    }

    bool Pasv(const std::string&) {
        // PASV and PORT replace each other: only the one sent last is used for the next transfer.
        activePort_ = 0;
        passive_ = ListenOnLoopback();
        const std::uint16_t port = LocalPort(passive_.Get());
        // The port is split into two bytes: 50000 gives 195,80, since 195 * 256 + 80 = 50000.
        return Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                     std::to_string(port % 256) + ").");
    }

    bool Port(const std::string& argument) {
        int n[6] = {};
        char end = 0;
        // The trailing %c catches extra text: "127,0,0,1,4,1x" parses 7 fields and is refused.
        const int parsed = std::sscanf(argument.c_str(), "%d,%d,%d,%d,%d,%d%c", &n[0], &n[1], &n[2],
                                       &n[3], &n[4], &n[5], &end);
        const int port = n[4] * 256 + n[5];
        // Data connections go to loopback only, whatever the client asks for.
        if (parsed != 6 || n[0] != 127 || n[1] != 0 || n[2] != 0 || n[3] != 1 || n[4] < 0 ||
            n[4] > 255 || n[5] < 0 || n[5] > 255 || port == 0) {
            return Reply("501 Only 127.0.0.1 with a valid port.");
        }
        passive_.Reset();
        activePort_ = static_cast<std::uint16_t>(port);
        return Reply("200 PORT command successful.");
    }

    // The data connection PASV or PORT prepared; invalid when there is none.
    UniqueFd OpenData() {
        if (passive_.Valid()) {
            // Moved out, so each PASV listener serves one transfer; the client then has up to 10 s
            // to connect.
            UniqueFd listener = std::move(passive_);
            const auto events = stop_.Await(listener.Get(), POLLIN, kDataConnectMs);
            if (!events || *events == 0) {
                return {};
            }
            return UniqueFd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        }
        if (activePort_ != 0) {
            // Clears activePort_, so each PORT also serves one transfer.
            return ConnectToLoopback(stop_, std::exchange(activePort_, 0));
        }
        return {};
    }

    bool SendRows(int data, const std::vector<std::string>& rows, std::size_t count) {
        std::string text;
        // A count above the number of rows sends them all.
        for (std::size_t i = 0; i < rows.size() && i < count; ++i) {
            text += rows[i] + "\r\n";
        }
        return stop_.SendAll(data, text);
    }

    // A reset instead of a close; first the rows are left time to reach the client, or the reset
    // would throw them away still unsent.
    void ResetAfterDelivery(UniqueFd data) {
        // TIOCOUTQ reports the bytes still in the send queue. The wait lasts until it is empty, at
        // most 100 * 20 ms = 2 s; a stop returns without the reset.
        for (int i = 0; i < 100; ++i) {
            int queued = 0;
            if (::ioctl(data.Get(), TIOCOUTQ, &queued) != 0 || queued == 0) {
                break;
            }
            if (!stop_.Sleep(20)) {
                return;
            }
        }
        if (!stop_.Sleep(kPauseBeforeResetMs)) {
            return;
        }
        // A zero linger time makes the close send a reset instead of the normal end.
        const linger abortive{1, 0};
        ::setsockopt(data.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        data.Reset();
    }

    // "150" lines for ever instead of the final reply; ends the session when the client goes.
    bool FloodPreliminary() {
        const std::string batch = Repeated("150 Still working on it.");
        // Only a failed send, from the client leaving or a stop, ends the flood, and the session
        // with it.
        while (stop_.SendAll(fd_.Get(), batch)) {
        }
        return false;
    }

    bool EndlessListing() {
        if (!Reply("150 Here comes the listing.")) {
            return false;
        }
        UniqueFd data = OpenData();
        if (!data.Valid()) {
            return Reply("425 No data connection.");
        }
        Node file;
        file.kind = Kind::kFile;
        file.contents = "x";
        file.mode = 0644;
        std::string batch;
        for (std::size_t counter = 0;;) {
            batch.clear();
            while (batch.size() < kFloodBatch) {
                std::string name = std::to_string(counter++);
                // Decimal names padded with 'n': with endlessNameLength 8, counter 42 gives
                // "42nnnnnn". A longer number is left as it is.
                name.resize(std::max(behaviour_.endlessNameLength, name.size()), 'n');
                batch += ListingRow(name, file) + "\r\n";
            }
            // Rows go out in 64 KiB batches until the client stops reading or the server stops;
            // the 426 that follows may then fail too.
            if (!stop_.SendAll(data.Get(), batch)) {
                break;
            }
        }
        data.Reset();
        return Reply("426 The listing was cut off.");
    }

    bool List(const std::string& argument) {
        const std::string path = ResolvePath(cwd_, ListArgument(argument));
        const auto node = server_.Lookup(path);
        // A missing path gets 550 even when endless listings are set.
        if (!node) {
            return Reply("550 No such file or folder.");
        }
        if (behaviour_.endlessListing) {
            return EndlessListing();
        }
        std::vector<std::string> rows;
        if (node->kind == Kind::kFolder) {
            for (const auto& [name, child] : server_.Children(path)) {
                rows.push_back(ListingRow(name, child, behaviour_.layout));
            }
        } else {
            rows.push_back(ListingRow(NameOf(path), *node, behaviour_.layout));
        }
        // Extra lines go after the real rows, so they also count toward listRowsBeforeFailure.
        rows.insert(rows.end(), behaviour_.extraListingLines.begin(),
                    behaviour_.extraListingLines.end());
        if (!Reply("150 Here comes the listing.")) {
            return false;
        }
        UniqueFd data = OpenData();
        if (!data.Valid()) {
            return Reply("425 No data connection.");
        }
        const bool failing = server_.ListingFails(path);
        // Only the first listRowsBeforeFailure rows are sent before the failure in both modes
        // below.
        if (failing && behaviour_.listResetData) {
            SendRows(data.Get(), rows, behaviour_.listRowsBeforeFailure);
            ResetAfterDelivery(std::move(data));
            return Reply("426 Connection reset; listing aborted.");
        }
        if (failing && behaviour_.listCloseAll) {
            SendRows(data.Get(), rows, behaviour_.listRowsBeforeFailure);
            return false;  // both connections close, no reply
        }
        SendRows(data.Get(), rows, rows.size());
        // The data link closes before the final reply, so the client has end of file before it
        // reads 226.
        data.Reset();
        if (behaviour_.preliminaryFlood) {
            return FloodPreliminary();
        }
        return Reply(failing && behaviour_.listFinal451 ? "451 Aborted" : "226 Transfer complete.");
    }

    bool Retr(const std::string& argument) {
        const auto file = server_.FileAt(ResolvePath(cwd_, argument));
        if (!file) {
            return Reply("550 Not a plain file.");
        }
        // As a server running as the account would answer, whatever user the tests run as.
        if ((file->mode & 0400) == 0) {
            return Reply("550 Permission denied.");
        }
        if (!Reply("150 Opening data connection.")) {
            return false;
        }
        UniqueFd data = OpenData();
        if (!data.Valid()) {
            return Reply("425 No data connection.");
        }
        if (!behaviour_.retrFailureReply.empty()) {
            // substr clamps, so a byte count larger than the file sends the whole file before the
            // failure reply.
            const std::string_view first =
                std::string_view(file->contents).substr(0, behaviour_.retrBytesBeforeFailure);
            stop_.SendAll(data.Get(), first);
            data.Reset();
            return Reply(behaviour_.retrFailureReply);
        }
        const bool sent = stop_.SendAll(data.Get(), file->contents);
        data.Reset();
        if (behaviour_.preliminaryFlood) {
            return FloodPreliminary();
        }
        return Reply(sent ? "226 Transfer complete." : "426 Transfer aborted.");
    }

    bool Stor(const std::string& argument) {
        const std::string path = ResolvePath(cwd_, argument);
        // The parent may be a link to a folder too; the upload itself goes to the unresolved path.
        if (!server_.FolderAt(ParentOf(path))) {
            return Reply("553 No such folder.");
        }
        if (!Reply("150 Ready to receive.")) {
            return false;
        }
        UniqueFd data = OpenData();
        if (!data.Valid()) {
            return Reply("425 No data connection.");
        }
        std::string contents;
        // Reads until the client closes the data link, which marks the end of the upload; an
        // immediate close stores an empty file.
        while (stop_.ReceiveSome(data.Get(), &contents)) {
        }
        const bool stored = server_.Modify(
            path, [&](HostileTree& tree) { return tree.PutFile(path, std::move(contents)); });
        return Reply(stored ? "226 Transfer complete." : "553 Cannot store there.");
    }

    bool Size(const std::string& argument) {
        const auto contents = server_.FileContents(ResolvePath(cwd_, argument));
        // Size in bytes, through a link as well: "small\n" gives "213 6".
        return Reply(contents ? "213 " + std::to_string(contents->size()) : "550 No such file.");
    }

    bool Mkd(const std::string& argument) {
        const std::string path = ResolvePath(cwd_, argument);
        const bool made =
            server_.Modify(path, [&](HostileTree& tree) { return tree.MakeFolder(path); });
        return Reply(made ? "257 " + QuotedPath(path) + " created." : "550 Cannot create it.");
    }

    bool Rmd(const std::string& argument) {
        const std::string path = ResolvePath(cwd_, argument);
        const bool removed =
            server_.Modify(path, [&](HostileTree& tree) { return tree.RemoveFolder(path); });
        return Reply(removed ? "250 Folder removed." : "550 Cannot remove that folder.");
    }

    bool Dele(const std::string& argument) {
        const std::string path = ResolvePath(cwd_, argument);
        const bool removed =
            server_.Modify(path, [&](HostileTree& tree) { return tree.RemoveFile(path); });
        return Reply(removed ? "250 File removed." : "550 Cannot remove that file.");
    }

    bool Rnfr(const std::string& argument) {
        // Only an existing source is kept; otherwise it is cleared, so a following RNTO gets 503.
        renameFrom_ = ResolvePath(cwd_, argument);
        if (!server_.Lookup(renameFrom_)) {
            renameFrom_.clear();
            return Reply("550 No such file or folder.");
        }
        return Reply("350 Ready for RNTO.");
    }

    bool Rnto(const std::string& argument) {
        if (renameFrom_.empty()) {
            return Reply("503 Send RNFR first.");
        }
        // The source is used up, so a second RNTO without a new RNFR gets 503.
        const std::string from = std::exchange(renameFrom_, std::string());
        const std::string to = ResolvePath(cwd_, argument);
        // Neither end may lie in the endless tree: the destination is checked here and the source
        // by Modify.
        const bool renamed = !server_.InSelfTree(to) && server_.Modify(from, [&](HostileTree& t) {
            return t.Rename(from, to);
        });
        return Reply(renamed ? "250 Renamed." : "553 Cannot rename.");
    }

    bool Site(const std::string& argument) {
        // "SITE CHMOD 755 f" gives what "CHMOD", digits "755" and path f.
        const auto [what, rest] = SplitCommand(argument);
        const std::size_t blank = rest.find(' ');
        if (what != "CHMOD" || blank == std::string::npos) {
            return Reply("502 Only SITE CHMOD is known here.");
        }
        const std::string digits = rest.substr(0, blank);
        const std::string path = ResolvePath(cwd_, rest.substr(blank + 1));
        if (digits.empty() || digits.size() > 4 ||
            digits.find_first_not_of("01234567") != std::string::npos) {
            return Reply("501 Bad mode.");
        }
        // The digits are checked first, so stoul cannot throw. "755" in base 8 is 493, and at most
        // four digits, for example "4755", are allowed.
        const unsigned mode = static_cast<unsigned>(std::stoul(digits, nullptr, 8));
        const bool changed =
            server_.Modify(path, [&](HostileTree& tree) { return tree.SetMode(path, mode); });
        return Reply(changed ? "200 Mode changed." : "550 No such file or folder.");
    }

    HostileServer::Impl& server_;
    const StopSignal& stop_;
    const HostileBehaviour& behaviour_;
    UniqueFd fd_;
    std::string buffer_;
    std::string cwd_;
    std::string renameFrom_;
    bool userGiven_ = false;
    bool loggedIn_ = false;
    bool noisy_ = false;
    UniqueFd passive_;
    std::uint16_t activePort_ = 0;
};

void HostileServer::Impl::Accept() {
    // The loop ends only when the server stops. A failed accept is skipped, and the server keeps
    // listening.
    while (const auto events = stop.Await(listener.Get(), POLLIN, -1)) {
        UniqueFd connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.Valid()) {
            continue;
        }
        SendAtOnce(connection.Get());
        {
            std::lock_guard lock(mutex);
            ++connections;
        }
        std::lock_guard lock(threadsMutex);
        // The session lives on its thread's stack for the whole of Run; the thread is kept so the
        // destructor can join it.
        sessions.emplace_back(
            [this, fd = std::move(connection)]() mutable { Session(*this, std::move(fd)).Run(); });
    }
}

HostileServer::HostileServer(HostileTree tree, HostileBehaviour behaviour)
    : impl_(std::make_unique<Impl>(std::move(tree), std::move(behaviour))) {}

HostileServer::~HostileServer() = default;

std::uint16_t HostileServer::Port() const {
    return impl_->port;
}

std::vector<std::string> HostileServer::Received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t HostileServer::CommandCount(std::string_view verb) const {
    std::lock_guard lock(impl_->mutex);
    // Lines were counted by their upper-cased verb, so "retr" and "RETR" find the same count.
    // Lines refused before login or with unknown verbs are included.
    const auto it = impl_->verbCounts.find(Upper(std::string(verb)));
    return it == impl_->verbCounts.end() ? 0 : it->second;
}

std::size_t HostileServer::Connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

bool HostileServer::Exists(const std::string& path) const {
    // Paths are resolved from the root, so a relative path is taken from "/".
    return impl_->Lookup(ResolvePath("/", path)).has_value();
}

std::optional<std::string> HostileServer::Contents(const std::string& path) const {
    // Lookup does not follow links, so asking for a link gives nothing.
    const auto node = impl_->Lookup(ResolvePath("/", path));
    if (!node || node->kind != HostileTree::Kind::kFile) {
        return std::nullopt;
    }
    return node->contents;
}

std::vector<std::string> HostileServer::Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [name, node] : impl_->Children(ResolvePath("/", folder))) {
        names.push_back(name);
    }
    return names;
}

}  // namespace kovra::test
