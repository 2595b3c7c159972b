#pragma once
// An FTP server on 127.0.0.1 that serves a HostileTree and misbehaves on request, for checking that
// a client survives servers that lie, stall, flood or hang up. Plain POSIX sockets and threads of
// its own (one per control connection), sharing no code with the engine it checks.
//
// Any user name and password log in; a session starts in the tree's home folder. Commands: USER,
// PASS, SYST, TYPE, PWD, CWD, CDUP, PASV, PORT (127.0.0.1 only), LIST [-a] [PATH], RETR, STOR,
// SIZE, MKD, RMD, DELE, RNFR/RNTO, SITE CHMOD, ABOR, NOOP, QUIT. A file whose mode does not let
// its owner read it is listed, and its RETR refused with "550 Permission denied.".
//
// Every endless behaviour streams (nothing piles up in the server) and ends when the client goes
// away or the server object is destroyed; destruction wakes and joins every thread at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HostileTree.h"

namespace kovra::test {

struct HostileBehaviour {
    // USER is answered 230 at once, without a password step; a PASS then gets 503.
    bool userReply230 = false;

    // Listing failures, for listings of listFailureFolder (of every folder when empty):
    bool listFinal451 = false;   // all rows, then "451 Aborted" instead of 226
    bool listResetData = false;  // some rows, a reset on the data connection, then 426
    bool listCloseAll = false;   // some rows, then data and control connection closed, no reply
    std::string listFailureFolder{};
    std::size_t listRowsBeforeFailure = 2;  // "some rows" of the reset and close cases

    // This folder and every folder below it list one folder of the same name and one small file,
    // so that its tree never ends: top/top/top/...
    std::string selfListingFolder{};

    // LIST lines in this layout, and these lines that are no entry after the rows.
    RowLayout layout = RowLayout::kUnix;
    std::vector<std::string> extraListingLines{};

    // A LIST sends rows with names of endlessNameLength characters until the client hangs up.
    bool endlessListing = false;
    std::size_t endlessNameLength = 4000;

    // The greeting never ends: "220-" lines one every dripInterval, or as fast as they go.
    bool drippingGreeting = false;
    std::chrono::milliseconds dripInterval{2000};
    bool floodGreeting = false;

    // LIST and RETR send their data, and then "150" lines as fast as they go, never a final reply.
    bool preliminaryFlood = false;
    // Once the login reply is out, lines nobody asked for ("200 noise") flow as fast as they go,
    // and some come right before every reply.
    bool staleFlood = false;

    // A CWD or CDUP that would enter this folder is refused with 550, once cwdGrantsBeforeRefusal
    // such changes were allowed (counted over all connections): e.g. the way back to a start
    // folder.
    std::string refuseCwdTo{};
    int cwdGrantsBeforeRefusal = 0;

    // PWD answers "257 /up is the current directory", without the quotes.
    bool pwdWithoutQuotes = false;

    // When not empty: a RETR sends its 150, the first retrBytesBeforeFailure bytes of the file,
    // closes the data connection and answers this instead of 226.
    std::string retrFailureReply{};
    std::size_t retrBytesBeforeFailure = 0;
};

class HostileServer {
  public:
    // Starts listening at once. Throws std::runtime_error when it cannot.
    HostileServer(HostileTree tree, HostileBehaviour behaviour);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::uint16_t Port() const;

    // The command lines received over all connections, in order, without CR LF. Kept within
    // bounds (very long lines are cut, and after many lines the rest are only counted), so that a
    // client in an endless loop cannot fill the test's memory.
    std::vector<std::string> Received() const;
    // How many commands with this verb ("DELE", "RMD", ...) arrived; never capped.
    std::size_t CommandCount(std::string_view verb) const;
    // How many control connections were accepted.
    std::size_t Connections() const;

    // The tree as the clients left it.
    bool Exists(const std::string& path) const;
    std::optional<std::string> Contents(const std::string& path) const;  // files only
    std::vector<std::string> Names(const std::string& folder) const;     // sorted

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kovra::test
