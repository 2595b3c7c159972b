#pragma once
// One FTP listing over a data connection, for FtpSession: the exchange, its limits and how it
// ended.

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
};

// Runs command (LIST, "LIST -a") over a data connection. onStart runs once the server has
// accepted the command, before the first line; onLinesEnd after the last line, before the final
// reply is read. A listing is complete only when the data connection ended in order and the
// server's final reply confirmed it (226 or 250).
ListingOutcome RunListing(const ListingSetup& setup, const std::string& command,
                          const std::function<void()>& onStart,
                          const std::function<void(const std::string&)>& onLine,
                          const std::function<void()>& onLinesEnd = {});

// Enters the folder (CWD path) and lists it as it is with "LIST -a" (servers disagree on LIST
// arguments; links are listed as links). ".", ".." and names that cannot be one entry of the
// folder (holding "/") are left out. A refused CWD fails before anything is listed.
FolderEntries ListFolderEntries(const ListingSetup& setup, const std::string& path);

}  // namespace kovra
