#include "OptionReader.h"

#include <mutex>

namespace kovra::cli {
namespace {

// getopt_long keeps its place in globals (optind, optarg, optopt): one reading at a time.
std::mutex getoptMutex;

std::string LongName(const char* written) {
    std::string name(written);
    return name.substr(0, name.find('='));
}

// What getopt_long found wrong: optopt is the short option's letter or the long option's val, 0
// for a long option it does not know. written is the word it stopped at (for a short option in a
// bundle, possibly the word before).
std::string Problem(int code, const char* written, const option* longOptions) {
    const bool longOption = written[0] == '-' && written[1] == '-';
    if (code == ':') {
        return (longOption ? LongName(written) : std::string("-") + static_cast<char>(optopt)) +
               " needs a value";
    }
    if (optopt == 0) {
        return "unknown option " + LongName(written);
    }
    if (longOption && std::string(written).find('=') != std::string::npos) {
        const std::string typed = LongName(written).substr(2);
        for (const option* o = longOptions; o->name != nullptr; ++o) {
            if (o->val == optopt && std::string(o->name).starts_with(typed)) {
                return std::string("--") + o->name + " takes no value";
            }
        }
    }
    return std::string("unknown option -") + static_cast<char>(optopt);
}

}  // namespace

ReadCommandLine ReadOptions(const std::vector<std::string>& args, const char* shortOptions,
                            const option* longOptions) {
    ReadCommandLine read;
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back("kovra-ftp-cli");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    // ':' first: a missing value is told apart from an unknown option; no message of getopt's own.
    const std::string optionString = std::string(":") + shortOptions;

    std::lock_guard lock(getoptMutex);
    optind = 0;  // glibc starts afresh, permutation state included
    opterr = 0;
    int index = -1;
    for (int code;
         (code = getopt_long(argc, argv.data(), optionString.c_str(), longOptions, &index)) != -1;
         index = -1) {
        const char* written = argv[static_cast<std::size_t>(optind - 1)];
        if (code == '?' || code == ':') {
            read.problem = Problem(code, written, longOptions);
            return read;
        }
        ReadOption option;
        option.code = code;
        option.name = index >= 0 ? std::string("--") + longOptions[index].name
                                 : std::string("-") + static_cast<char>(code);
        if (optarg != nullptr) {
            option.value = optarg;
        }
        read.options.push_back(std::move(option));
    }
    for (int i = optind; i < argc; ++i) {
        read.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return read;
}

}  // namespace kovra::cli
