#pragma once
// The SSH user authentication, in the order a person expects and as far as the server allows:
// the agent, the key file of the settings, the default keys (~/.ssh/id_*), then the password and
// keyboard-interactive answered with it. The password never reaches a log line.

#include <libssh/libssh.h>

#include <functional>
#include <string>

#include "core/ConnectionSettings.h"

namespace kovra::sftp {

struct AuthOutcome {
    bool ok = false;
    std::string method;  // the one that let us in
    std::string tried;   // "agent, key file /x/id, password": what was tried, in order
    std::string error;   // why not, for a person
};

using AuthLog = std::function<void(const std::string&)>;

AuthOutcome Authenticate(ssh_session session, const ConnectionSettings& settings,
                         const AuthLog& log);

}  // namespace kovra::sftp
