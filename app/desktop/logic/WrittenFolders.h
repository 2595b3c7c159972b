#pragma once
// Which folders a transfer request wrote into, told from what the request was started with and
// the folder entries it made in the queue; and whether a list that shows a folder must read it
// again: a connection window's remote list after an upload to its server, the local list after a
// download.

#include <string>
#include <vector>

#include "transfer/TransferQueue.h"

namespace kovra::desktop {

// Who a list or a request talks to: two of them reach the same files when all three match.
struct ServerAccount {
    std::string host;
    int port = 21;
    std::string user;

    bool operator==(const ServerAccount&) const = default;
};

// What a request was started with.
struct RequestPlace {
    bool upload = false;
    ServerAccount server;
    std::string localFolder;   // where a download goes
    std::string remoteFolder;  // where an upload goes
};

struct WrittenFolders {
    bool upload = false;
    ServerAccount server;
    // Remote folders for an upload, local ones for a download: the request's own folder first,
    // then every folder it made, in the queue's order.
    std::vector<std::string> folders;
};

// The folders the request wrote into so far. A request that is no longer in the queue wrote
// into its own folder.
WrittenFolders FoldersWritten(const TransferQueue& queue, EntryId request,
                              const RequestPlace& place);

// A remote list of that server that shows folder lists it again when an upload to the same host,
// port and user wrote into exactly that folder.
bool RemoteListFollows(const WrittenFolders& written, const ServerAccount& server,
                       const std::string& folder);
// The local list that shows folder reads it again when a download wrote into it or into a folder
// below it.
bool LocalListFollows(const WrittenFolders& written, const std::string& folder);

}  // namespace kovra::desktop
