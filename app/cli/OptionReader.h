#pragma once
// A command line read with getopt_long's conventions, as Unix programs read theirs: "--port=2121"
// and "--port 2121", "-P2121" and "-P 2121", bundled flags ("-vh"), a long option shortened to
// any unique start ("--verb"), options before or after the other words, and "--" ending the
// options.

#include <getopt.h>

#include <optional>
#include <string>
#include <vector>

namespace kovra::cli {

struct ReadOption {
    int code = 0;      // the short option's letter, or the long option's val
    std::string name;  // as a person would write it: "-P" or "--port"
    std::optional<std::string> value;
};

struct ReadCommandLine {
    std::vector<ReadOption> options;    // in the order written
    std::vector<std::string> operands;  // the other words, in the order written
    std::string problem;                // the first option that is unknown or lacks its value
};

// args without the program's name. shortOptions in getopt's form ("hvP:u:"), longOptions ending
// with an all-zero entry.
ReadCommandLine ReadOptions(const std::vector<std::string>& args, const char* shortOptions,
                            const option* longOptions);

}  // namespace kovra::cli
