#pragma once
// What workers tell the windows. A report is sent to a window target: the handler runs on the
// user-interface thread while the worker waits, so a question's answer cell stays valid until it
// is answered.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/LogColour.h"
#include "core/OperationOutcome.h"
#include "core/RemoteEntry.h"
#include "platform/WindowTargets.h"

namespace kovra {

// Answers to the overwrite question.
enum class OverwriteAnswer {
    kNotAnswered,  // the question reached nobody
    kClosed,       // the window was closed without an answer
    kYes,
    kNo,
    kYesToAll,
    kNoToAll,
    kResume,  // go on from the bytes already there (offered only when they can be)
};

namespace report {

struct LogLine {
    std::string text;
    LogColour colour = LogColour::kBlack;
};
// Logged in (and in the start folder); whether file data travels protected from here on.
struct LoggedIn {
    bool dataProtected = false;
};
// The folder the server stands in (a PWD reply): the server's bytes, which requests about it
// carry, and the folder as shown.
struct FolderChanged {
    std::string folder{};
    std::string shown{};
};
// A listing was accepted: the entries that follow replace the list.
struct ListingStarted {};
// Lines of the listing as the server wrote them, in order, many to a report; sent before the
// entries read from them, and only to a front end that asked for them.
struct ListingLines {
    std::shared_ptr<const std::vector<std::string>> lines;
};
// Entries of the listing, in order, many to a report.
struct Entries {
    std::shared_ptr<const std::vector<RemoteEntry>> batch;
};
struct OperationDone {
    std::shared_ptr<const OperationOutcome> outcome;
};
// Connected, and whether the data connections are protected, after every change.
struct ConnectionState {
    bool connected = false;
    bool dataProtected = false;
};
// A download would replace a local file: asks the user (on the main window).
struct OverwriteQuestion {
    std::string name;
    bool canResume = false;             // the local copy is shorter than the server's file
    OverwriteAnswer* answer = nullptr;  // set by the handler while the worker waits
};

}  // namespace report

using WorkerReport =
    std::variant<report::LogLine, report::LoggedIn, report::FolderChanged, report::ListingStarted,
                 report::ListingLines, report::Entries, report::OperationDone,
                 report::ConnectionState, report::OverwriteQuestion>;

using Windows = platform::WindowTargets<WorkerReport>;
using platform::kNoWindow;
using platform::WindowId;

// Calls the handler that takes the report's type: std::visit over one overload set.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace kovra
