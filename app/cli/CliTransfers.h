#pragma once
// get and put: rows are picked from a listing as a window would pick them, and the request goes
// through the same handlers and transfer workers as in the desktop client.

#include <iosfwd>

#include "CliOptions.h"
#include "CliSession.h"

namespace kovra::cli {

// progress receives the progress line on a terminal (the program's own text, never filtered).
int Get(CliSession& session, const CliOptions& options, bool interactive, std::ostream& out,
        std::ostream& err, std::ostream& progress);
int Put(CliSession& session, const CliOptions& options, bool interactive, std::ostream& out,
        std::ostream& err, std::ostream& progress);

}  // namespace kovra::cli
