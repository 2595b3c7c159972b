#pragma once
// FTP listings over a data connection, for FtpSession: the exchange, its limits, how its lines
// become entries (MLSD facts, or whatever layout a LIST line has) and how it ended.

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/RemoteEntry.h"
#include "core/RemoteSession.h"

namespace kovra {

// What a listing needs from the worker that runs it.
struct ListingSetup {
    ControlConnection& control;
    bool passive = true;
    std::mt19937& random;
    DataTimeouts timeouts;
    // A data connection silent this long in a row ends the listing as failed.
    std::chrono::milliseconds silenceLimit{60000};
    ListingLimits limits;
    // Asked at least every timeouts.stopPoll while lines arrive or not; true ends the listing.
    std::function<bool()> stop;
    // List with MLSD (RFC 3659) rather than LIST: the server offers it and has not refused it.
    bool machineListing = false;
};

// Runs command (MLSD, LIST, "LIST -a") over a data connection. onStart runs once the server has
// accepted the command, before the first line; onLinesEnd after the last line, before the final
// reply is read. A listing is complete only when the data connection ended in order and the
// server's final reply confirmed it (226 or 250).
ListingOutcome RunListing(const ListingSetup& setup, const std::string& command,
                          const std::function<void()>& onStart,
                          const std::function<void(const std::string&)>& onLine,
                          const std::function<void()>& onLinesEnd = {});

// What a session has learnt of the server's MLSD.
struct MachineListing {
    bool refused = false;     // answered 500 or 502: LIST from now on
    bool showsLinks = false;  // it typed an entry as a link: it tells links from folders
};

// What a listing of entries tells its caller while it runs; every member may be empty.
struct EntryListing {
    std::function<void()> started;
    std::function<void(const std::string&)> rawLine;  // each line as the server wrote it
    std::function<void(RemoteEntry&&)> entry;
    std::function<void()> ended;  // after the last entry, before the server's last word
};

// Lists the current folder into entries: with MLSD when setup.machineListing, else with
// listCommand. An MLSD the server does not know (500, 502) is marked refused and listCommand lists
// instead; an MLSD that types an entry as a link marks that the server shows links. Lines that are
// no entry and cannot be read are left out and counted in one log line.
ListingOutcome ListEntries(const ListingSetup& setup, const std::string& listCommand,
                           const EntryListing& out, MachineListing& machine);

// Enters the folder (CWD path) and lists it as it is (MLSD, or "LIST -a": servers disagree on LIST
// arguments; links are listed as links). ".", ".." and names that cannot be one entry of the
// folder (holding "/") are left out. A refused CWD fails before anything is listed. After MLSD a
// "LIST -a" tells which names are links, as some servers' MLSD describes what a link points to,
// unless this server has shown a link as one. namesOnly: only names and kinds are wanted, so on
// such a server "LIST -a" alone lists the folder, as it does on servers without MLSD.
FolderEntries ListFolderEntries(const ListingSetup& setup, const std::string& path,
                                MachineListing& machine, bool namesOnly);

}  // namespace kovra
