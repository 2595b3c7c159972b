#pragma once
// The messages between windows and workers. Windows post requests to a worker's queue with
// PostToThread; workers send reports to windows, which blocks the worker until the window's
// handler has run on the user-interface thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CertificateInfo.h"
#include "platform/ThreadQueue.h"
#include "platform/WindowTargets.h"

namespace kovra {

using MessageId = std::uint32_t;

inline constexpr MessageId WM_APP = 0x8000;
inline constexpr MessageId UM_LOG = WM_APP + 1;
inline constexpr MessageId UM_STOP_WORKER = WM_APP + 2;
inline constexpr MessageId UM_CONNECT = WM_APP + 3;
inline constexpr MessageId UM_LOGGED_IN = WM_APP + 4;
inline constexpr MessageId UM_DISCONNECT = WM_APP + 5;
inline constexpr MessageId UM_PWD = WM_APP + 7;
inline constexpr MessageId UM_REMOTE_DIR = WM_APP + 8;
inline constexpr MessageId UM_LIST = WM_APP + 9;
inline constexpr MessageId UM_LIST_START = WM_APP + 10;
inline constexpr MessageId UM_LIST_LINE = WM_APP + 11;
inline constexpr MessageId UM_CHANGE_DIR = WM_APP + 12;
inline constexpr MessageId UM_UPLOAD = WM_APP + 13;
inline constexpr MessageId UM_CONNECTION_STATE = WM_APP + 14;
inline constexpr MessageId UM_DOWNLOAD = WM_APP + 18;
inline constexpr MessageId UM_MAKE_DIR = WM_APP + 19;
inline constexpr MessageId UM_RENAME = WM_APP + 20;
inline constexpr MessageId UM_ABORT = WM_APP + 21;
inline constexpr MessageId UM_DELETE = WM_APP + 22;
inline constexpr MessageId UM_OPEN_CONNECTION = WM_APP + 25;
inline constexpr MessageId UM_UPDATE_TABS = WM_APP + 26;
inline constexpr MessageId UM_CHILD_CLOSED = WM_APP + 27;
inline constexpr MessageId UM_DROP_ON_LOCAL = WM_APP + 28;
inline constexpr MessageId UM_UPLOAD_ITEMS = WM_APP + 29;
inline constexpr MessageId UM_CHMOD = WM_APP + 30;
inline constexpr MessageId UM_REMEMBER_CONNECTION = WM_APP + 31;
inline constexpr MessageId UM_ASK_OVERWRITE = WM_APP + 32;
// What came of a request: an OperationOutcome, after the request's other reports.
inline constexpr MessageId UM_OPERATION_DONE = WM_APP + 33;
// Listing lines in order, many to a message (Message::lines): one call to the window per batch
// instead of one per line, which is what UM_LIST_LINE cost.
inline constexpr MessageId UM_LIST_LINES = WM_APP + 34;

// The requests of a connection window whose outcome is reported.
enum class Operation { kLogin, kPwd, kList, kChangeDir, kMakeDir, kRename, kChmod, kDelete };

struct OperationOutcome {
    Operation operation = Operation::kLogin;
    bool ok = false;
    int replyCode = 0;      // the reply that decided it; 0 when none came
    std::string replyText;  // that reply's first line
    std::string error;      // why it failed, when the reply does not say
    // Delete: the entries (paths below the folder) that the server did not remove.
    struct NotRemoved {
        std::string path;
        bool folder = false;
        std::string replyText;  // empty when no reply came
    };
    std::vector<NotRemoved> notRemoved;
    // Login: the server's certificate when it was refused only because nobody trusts it yet.
    std::optional<platform::CertificateInfo> untrustedCertificate;
    // Login: refused because the server showed another certificate than the trusted one.
    bool certificateChanged = false;
};

// Log colours, the lparam of UM_LOG. Any other value is shown black.
enum LogColour : int { kBlack = 0, kBlue = 1, kRed = 2 };

class RowSource;         // a list control's rows, read on the user-interface thread
struct TransferRequest;  // connection details lent with UM_UPLOAD and UM_DOWNLOAD

// One message. Texts travel by value: a posted request owns its texts (the receiver takes them),
// and a sent report carries a copy made for the send. What a send lends by pointer (the transfer
// request, the answer cell) stays valid only while the send runs.
struct Message {
    MessageId id = 0;
    std::string text;                          // wparam text: log line, folder, name, old name
    std::string text2;                         // lparam text: new name, permission digits
    std::intptr_t value = 0;                   // lparam value: the colour of UM_LOG
    std::shared_ptr<RowSource> rows;           // borrowed rows
    const TransferRequest* request = nullptr;  // lent for the send
    int* answer = nullptr;                     // answer cell of UM_ASK_OVERWRITE
    std::shared_ptr<const OperationOutcome> outcome;  // UM_OPERATION_DONE
    // UM_LIST_LINES: the lines of one batch, in order.
    std::shared_ptr<const std::vector<std::string>> lines;
};

using WorkerQueue = platform::ThreadQueue<Message>;
using Windows = platform::WindowTargets<Message>;
using platform::kNoWindow;
using platform::WindowId;

struct PostRetry {
    int attempts = 20;
    std::chrono::milliseconds pause{500};
};

// Posts to a worker's queue, retrying as PostRetry says (sleeping after every failed attempt).
// True at the first accepted post.
bool PostToThread(WorkerQueue& queue, Message message, PostRetry retry = {});

inline Message MakeMessage(MessageId id, std::string text = {}, std::string text2 = {}) {
    Message m;
    m.id = id;
    m.text = std::move(text);
    m.text2 = std::move(text2);
    return m;
}

}  // namespace kovra
