#pragma once
// Where a worker gets its session: the one place that picks the protocol's implementation.

#include <memory>

#include "core/ConnectionSettings.h"
#include "core/FtpSession.h"
#include "core/SftpSession.h"

namespace kovra {

inline std::unique_ptr<RemoteSession> OpenSession(const ConnectionSettings& settings,
                                                  const FtpSessionOptions& options,
                                                  ControlConnection::LogFn log) {
    if (settings.protocol == Protocol::kSftp) {
        // The listing's silence limit is how long any SFTP request may wait.
        SftpSessionOptions sftp;
        sftp.timeout = options.listingSilence;
        sftp.listing = options.listing;
        return std::make_unique<SftpSession>(settings, sftp, std::move(log));
    }
    return std::make_unique<FtpSession>(settings, options, std::move(log));
}

}  // namespace kovra
