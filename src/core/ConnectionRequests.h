#pragma once
// What a connection window asks of its connection worker. Requests are posted to the worker's
// queue and handled one at a time, in order; each that has an outcome ends with an
// report::OperationDone.

#include <string>
#include <variant>
#include <vector>

#include "core/RemoteEntry.h"
#include "platform/ThreadQueue.h"

namespace kovra {
namespace request {

struct Connect {};     // connect and log in, then enter the start folder
struct Disconnect {};  // close the control connection; the worker ends
struct StopWorker {};  // end the worker
struct AskFolder {};   // PWD: which folder the server stands in
struct ListFolder {};
struct ChangeFolder {
    std::string name;  // ".." goes up
};
struct MakeFolder {
    std::string name;  // as the user typed it
};
struct Rename {
    std::string from;
    std::string to;
};
struct SetPermissions {
    std::string name;
    std::string mode;  // octal digits, "644"
};
// Deletes the entries of the current folder, folders with everything below them.
struct Delete {
    std::vector<RemoteEntry> entries;
};
// Stops a delete that runs; nothing else is cut short.
struct Abort {};

}  // namespace request

using ConnectionRequest =
    std::variant<request::Connect, request::Disconnect, request::StopWorker, request::AskFolder,
                 request::ListFolder, request::ChangeFolder, request::MakeFolder, request::Rename,
                 request::SetPermissions, request::Delete, request::Abort>;

using ConnectionQueue = platform::ThreadQueue<ConnectionRequest>;

}  // namespace kovra
