#pragma once
// What came of one request of a connection window: reported after the request's other reports.

#include <optional>
#include <string>
#include <vector>

#include "core/HostKeyInfo.h"
#include "platform/CertificateInfo.h"

namespace kovra {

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
    // Login: the SSH server's host key when it was refused only because nobody trusts it yet.
    std::optional<HostKeyInfo> untrustedHostKey;
};

}  // namespace kovra
