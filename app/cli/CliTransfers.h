#pragma once
// get and put: rows are picked from a listing as a window would pick them, and the request goes
// through the same handlers and transfer workers as in the desktop client.

#include <iosfwd>

#include "CliOptions.h"
#include "CliSession.h"

namespace kovra::cli {

int Get(CliSession& session, const CliOptions& options, bool interactive, std::ostream& out,
        std::ostream& err);
int Put(CliSession& session, const CliOptions& options, bool interactive, std::ostream& out,
        std::ostream& err);

}  // namespace kovra::cli
