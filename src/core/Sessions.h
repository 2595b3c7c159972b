#pragma once
// Where a worker gets its session: the one place that picks the protocol's implementation.

#include <memory>

#include "core/ConnectionSettings.h"
#include "core/FtpSession.h"

namespace kovra {

inline std::unique_ptr<RemoteSession> OpenSession(const ConnectionSettings& settings,
                                                  const FtpSessionOptions& options,
                                                  ControlConnection::LogFn log) {
    return std::make_unique<FtpSession>(settings, options, std::move(log));
}

}  // namespace kovra
