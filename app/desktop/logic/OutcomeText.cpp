/*
 * Turns a failed request's outcome into the status bar's one line: the request's name, then the
 * reason.
 */
#include "OutcomeText.h"

namespace kovra::desktop {

std::string OperationName(Operation operation) {
    switch (operation) {
        case Operation::kLogin:
            return "Login";
        case Operation::kPwd:
            return "Current folder";
        case Operation::kList:
            return "Listing";
        case Operation::kChangeDir:
            return "Change folder";
        case Operation::kMakeDir:
            return "New folder";
        case Operation::kRename:
            return "Rename";
        case Operation::kChmod:
            return "Permissions";
        case Operation::kDelete:
            return "Delete";
    }
    // Reached only for an Operation value outside the listed ones.
    return "Request";
}

std::string FailureText(const OperationOutcome& outcome) {
    // The local error wins over the server's reply; with neither, the line ends in "no reply".
    std::string reason = !outcome.error.empty() ? outcome.error : outcome.replyText;
    if (reason.empty()) {
        reason = "no reply";
    }
    return OperationName(outcome.operation) + " failed: " + reason;
}

}  // namespace kovra::desktop
