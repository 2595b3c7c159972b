#pragma once
// The commands of kovra-ftp-cli, each driving the connection worker as a window would.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kovra::cli {

// What the program takes from its surroundings, so the commands can be run from tests.
struct Environment {
    std::optional<std::string> passwordVariable;  // KOVRA_FTP_PASSWORD
    std::string home;                             // for ~/.netrc
    bool interactive = false;                     // standard input is a terminal
    // Standard output and standard error are terminals: what the server sent is shown with its
    // control characters as "?". Piped, every byte stays as it came.
    bool outTerminal = false;
    bool errTerminal = false;
};

// Exit status: 0 success, 1 failure (the reason on err), 2 usage error.
int Run(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
        std::ostream& err);

}  // namespace kovra::cli
