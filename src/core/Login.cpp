#include "core/Login.h"

namespace kovra {
namespace {

LoginResult Failed(const ControlConnection& control, LoginResult::Step step, const char* text) {
    LoginResult result;
    result.failedAt = step;
    result.failure = text;
    CopyLastReply(control, result);
    return result;
}

}  // namespace

LoginResult LogIn(ControlConnection& control, const LoginDetails& details,
                  const LoginTimeouts& timeouts) {
    using Step = LoginResult::Step;
    if (control.FinalReplyCode(timeouts.greeting) != 220) {
        return Failed(control, Step::kGreeting, "Invalid server Greeting.");
    }
    control.IssueCommand("USER " + details.user);
    const int userReply = control.FinalReplyCode(timeouts.user);
    if (userReply != 331 && userReply != 230) {
        return Failed(control, Step::kUser, "Invalid server response.");
    }
    LoginResult result;
    if (userReply == 331) {
        control.IssueHidden("PASS " + details.password, "PASS *******");
        if (control.FinalReplyCode(timeouts.password) != 230) {
            return Failed(control, Step::kPassword, "Authentication failed.");
        }
    }
    CopyLastReply(control, result);
    control.IssueCommand("SYST");
    control.ReadSystemReply();
    control.IssueCommand("TYPE " + details.transferType);
    control.ReadOneReply();
    return result;
}

}  // namespace kovra
