/*
 * Turns argv into CliOptions. ReadOptions splits the words into options and operands using the
 * getopt_long-style tables below. ApplyOption then takes the options in order and checks each
 * value, and the first problem ends parsing. The operands give HOST (a URL is unpacked by
 * TakeUrl), then COMMAND and its arguments, except that the offline command sites needs no host.
 * Defaults that depend on several inputs, such as the port for implicit TLS or SFTP, are set only
 * after all options and the URL are known.
 */
#include "CliOptions.h"

#include <variant>

#include "OptionReader.h"
#include "common/Numbers.h"
#include "core/ServerUrl.h"
#include "platform/Tls.h"
#include "transfer/RateLimit.h"

namespace kovra::cli {
namespace {

// Commands that work without a connection.
bool IsOfflineCommand(const std::string& command) {
    // sites is taken as the command only when it is the first operand and --site is not given;
    // otherwise a first word "sites" is read as the host.
    return command == "sites";
}

// Unknown words give nullopt, which ApplyOption turns into the --tls problem text.
std::optional<Encryption> EncryptionNamed(const std::string& name) {
    if (name == "none") {
        return Encryption::kPlain;
    }
    if (name == "explicit") {
        return Encryption::kExplicitIfOffered;
    }
    if (name == "require") {
        return Encryption::kExplicitRequired;
    }
    if (name == "implicit") {
        return Encryption::kImplicit;
    }
    return std::nullopt;
}

// "Auto, UTF-8, ISO-8859-1, ...".
std::string CharsetNames() {
    // Joins the names with ", " in the order OfferedCharsets gives them, for the --charset error
    // text.
    std::string names;
    for (Charset charset : OfferedCharsets()) {
        names += (names.empty() ? "" : ", ") + std::string(CharsetName(charset));
    }
    return names;
}

// The options that have no letter, numbered past every letter.
enum LongOnly : int {
    // Codes start at 256 so that none equals a letter's character code in the option table; each
    // later one counts up by one.
    kActive = 256,
    kPassive,
    kRaw,
    kTls,
    kProtocol,
    kKnownHosts,
    kTrustFingerprint,
    kTrustHostKey,
    kType,
    kPasswordFile,
    kCharset,
    kSite,
    kDataDir,
    kOnExists,
    kRetries,
    kParallel,
    kLimitRate,
    kVersion,
};

// Letters followed by ':' take a value (P, u, i, o, d); h and v take none. -o and -d have no long
// names in kLongOptions.
constexpr char kShortOptions[] = "hvP:u:i:o:d:";
// The all-null entry ends the table. --trust-fingerprint and --trust-host-key have separate codes
// but are handled alike.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"verbose", no_argument, nullptr, 'v'},
    {"port", required_argument, nullptr, 'P'},
    {"user", required_argument, nullptr, 'u'},
    {"identity", required_argument, nullptr, 'i'},
    {"active", no_argument, nullptr, kActive},
    {"passive", no_argument, nullptr, kPassive},
    {"raw", no_argument, nullptr, kRaw},
    {"tls", required_argument, nullptr, kTls},
    {"protocol", required_argument, nullptr, kProtocol},
    {"known-hosts", required_argument, nullptr, kKnownHosts},
    {"trust-fingerprint", required_argument, nullptr, kTrustFingerprint},
    {"trust-host-key", required_argument, nullptr, kTrustHostKey},
    {"type", required_argument, nullptr, kType},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {"charset", required_argument, nullptr, kCharset},
    {"site", required_argument, nullptr, kSite},
    {"data-dir", required_argument, nullptr, kDataDir},
    {"on-exists", required_argument, nullptr, kOnExists},
    {"retries", required_argument, nullptr, kRetries},
    {"parallel", required_argument, nullptr, kParallel},
    {"limit-rate", required_argument, nullptr, kLimitRate},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Takes one option into o; the problem in words when its value is not one it takes.
std::string ApplyOption(const ReadOption& option, CliOptions& o) {
    // Options without a value see an empty string here.
    const std::string v = option.value.value_or("");
    switch (option.code) {
        case 'h':
            o.help = true;
            return {};
        case 'v':
            o.verbose = true;
            return {};
        case kVersion:
            o.version = true;
            return {};
        // --active and --passive both write o.passive, and options are applied in order, so the
        // last one given wins.
        case kActive:
            o.passive = false;
            return {};
        case kPassive:
            o.passive = true;
            return {};
        case kRaw:
            o.raw = true;
            return {};
        // portGiven keeps a URL port and the 990 or 22 defaults from replacing this value.
        case 'P': {
            const auto port = PortNumber(v);
            if (!port) {
                return "invalid port " + v + " for " + option.name;
            }
            o.port = *port;
            o.portGiven = true;
            return {};
        }
        case kTls: {
            const auto mode = EncryptionNamed(v);
            if (!mode) {
                return "--tls takes explicit, require, implicit or none";
            }
            o.encryption = *mode;
            o.encryptionGiven = true;
            return {};
        }
        case kProtocol:
            if (v != "ftp" && v != "sftp") {
                return "--protocol takes ftp or sftp";
            }
            o.protocol = v == "sftp" ? Protocol::kSftp : Protocol::kFtp;
            o.protocolGiven = true;
            return {};
        case kKnownHosts:
            o.knownHosts = v;
            // The value is stored even when empty; the problem text makes parsing fail anyway.
            return v.empty() ? "--known-hosts takes a file" : "";
        case 'i':
            o.identity = v;
            return v.empty() ? option.name + " takes a private key file" : "";
        case kTrustFingerprint:
        // Both options fill the same field, so the later one given wins.
        case kTrustHostKey:
            // An SSH host key's is kept as OpenSSH writes it.
            o.trustedFingerprint =
                v.starts_with("SHA256:") && v.size() > 7 ? v : platform::NormalizeFingerprint(v);
            return o.trustedFingerprint.empty()
                       ? option.name +
                             " takes a SHA-256 fingerprint (64 hex digits, colons allowed, or "
                             "SHA256:... for an SSH host key)"
                       : "";
        case 'u':
            o.user = v;
            o.userGiven = true;
            return {};
        case kType:
            o.transferType = v;
            return v != "A" && v != "I" ? "--type takes A or I" : "";
        case kPasswordFile:
            o.passwordFile = v;
            return {};
        case kCharset: {
            const auto charset = CharsetNamed(v);
            if (!charset) {
                return "--charset takes one of " + CharsetNames();
            }
            o.charset = *charset;
            o.charsetGiven = true;
            return {};
        }
        // An empty --site label leaves o.site empty, so a HOST operand is then expected.
        case kSite:
            o.site = v;
            return {};
        case kDataDir:
            o.dataDir = v;
            return {};
        case 'o':
            o.outputDir = v;
            return {};
        case 'd':
            o.remoteDir = v;
            return {};
        case kOnExists:
            o.onExists = v;
            // The word is stored first and checked after, as with --type; any other word fails the
            // parse.
            return v != "ask" && v != "overwrite" && v != "skip" && v != "resume"
                       ? "--on-exists takes ask, overwrite, skip or resume"
                       : "";
        case kRetries: {
            // Values above 100 are refused; nullopt from DecimalNumber covers text it does not
            // read as a number.
            constexpr int kMostRetries = 100;
            const std::optional<int> retries = DecimalNumber(v);
            if (!retries || *retries > kMostRetries) {
                return "--retries takes a number from 0 to 100";
            }
            o.retries = *retries;
            return {};
        }
        case kParallel: {
            constexpr int kMostConnections = 10;
            const std::optional<int> parallel = DecimalNumber(v);
            // 0 is refused here, which lets WithConnectionSetting read 0 as "not given" and fill
            // in the saved count.
            if (!parallel || *parallel < 1 || *parallel > kMostConnections) {
                return "--parallel takes a number from 1 to 10";
            }
            o.parallel = *parallel;
            return {};
        }
        case kLimitRate: {
            // Stored as the byte rate ParseRate returns; text it cannot read gives the problem.
            const std::optional<std::int64_t> rate = ParseRate(v);
            if (!rate) {
                return "--limit-rate takes bytes a second, such as 500K or 2M";
            }
            o.limitRate = *rate;
            return {};
        }
        // Reached for any code ReadOptions hands back that has no case above.
        default:
            return "unknown option " + option.name;
    }
}

// A HOST written as a URL gives the protocol, the TLS of ftps://, the port, the user and the
// folder the command works in, unless an option says otherwise. A password in it is refused: it
// would stand in the process list for everyone to read.
std::string TakeUrl(CliOptions& o) {
    // A plain host name is left untouched, and so is the folder.
    if (!IsServerUrl(o.host)) {
        return {};
    }
    const auto parsed = ParseServerUrl(o.host);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        return *problem;
    }
    const ServerUrl& url = std::get<ServerUrl>(parsed);
    if (url.password) {
        return "a password in the URL would be visible to every user of this machine; give it "
               "with --password-file, KOVRA_FTP_PASSWORD or ~/.netrc";
    }
    // A URL and an option that disagree are refused rather than one of them silently winning, so
    // the URL's protocol can always be taken.
    if (o.protocolGiven && o.protocol != url.protocol) {
        return "--protocol says otherwise than the URL";
    }
    o.protocol = url.protocol;
    // A URL that carries no encryption keeps whatever --tls gave.
    if (url.encryption) {
        if (o.encryptionGiven && o.encryption != *url.encryption) {
            return "--tls says otherwise than ftps://";
        }
        o.encryption = *url.encryption;
    }
    // All options are applied before TakeUrl runs, so -P and -u have already set their Given flags
    // and win over the URL's port and user.
    if (url.port && !o.portGiven) {
        o.port = *url.port;
        o.portGiven = true;
    }
    if (url.user && !o.userGiven) {
        o.user = *url.user;
        o.userGiven = true;
    }
    o.host = url.host;
    // The URL's path becomes o.folder, which RunFiltered passes on as the start folder.
    o.folder = url.path;
    return {};
}

}  // namespace

// The text must stay in step with kLongOptions and with the values ApplyOption accepts.
std::string UsageText() {
    return "Usage: kovra-ftp-cli [OPTIONS] HOST COMMAND [ARGS...]\n"
           "       kovra-ftp-cli [OPTIONS] --site LABEL COMMAND [ARGS...]\n"
           "       kovra-ftp-cli [--data-dir DIR] sites\n"
           "\n"
           "Commands:\n"
           "  sites                    list the stored sites (label, host, port, user)\n"
           "  pwd                      print the current remote folder\n"
           "  ls [DIR] [--raw]         list the login folder or DIR (one row a line, columns\n"
           "                           tab-separated; --raw prints the server's lines)\n"
           "  mkdir NAME               create a remote folder\n"
           "  rename OLD NEW           rename a remote item\n"
           "  chmod DIGITS NAME        change a remote item's permissions\n"
           "  rm PATH...               delete remote files and folders (with their contents)\n"
           "  get REMOTE... [-o DIR]   download files and folders (into DIR, default here)\n"
           "  put LOCAL... [-d DIR]    upload files and folders (into the remote DIR)\n"
           "      --on-exists ask|overwrite|skip|resume  when the file exists at the destination\n"
           "                           (default: ask on a terminal, otherwise skip; resume goes\n"
           "                           on from a shorter copy and keeps every other; uploads\n"
           "                           replace remote files unless resume is given)\n"
           "      --retries N          try a file whose connection broke again up to N times,\n"
           "                           from the bytes already moved (default 3, 0: never)\n"
           "      --parallel N         move up to N files at once, each over its own connection\n"
           "                           (1 to 10; default: the desktop client's Simultaneous\n"
           "                           transfers, else 2)\n"
           "      --limit-rate RATE    move at most RATE bytes a second, all files together;\n"
           "                           K, M or G after the number for KiB, MiB or GiB (500K, 2M)\n"
           "\n"
           "Options:\n"
           "  -P, --port N             control port (default 21, with --tls implicit 990,\n"
           "                           with --protocol sftp 22)\n"
           "      --protocol NAME      ftp (default) or sftp (SSH; the password also opens the\n"
           "                           key of --identity)\n"
           "      --known-hosts FILE   sftp: trust the host keys listed in FILE (OpenSSH's\n"
           "                           format) besides those of ~/.ssh/known_hosts; without\n"
           "                           it, the keys the desktop client always trusts\n"
           "                           (known_hosts in the data folder)\n"
           "      --trust-host-key SHA256:...  sftp: accept the server's host key with this\n"
           "                           fingerprint although no known_hosts lists it\n"
           "  -i, --identity FILE      sftp: log in with this private key after the agent\n"
           "  -u, --user NAME          user name (default anonymous)\n"
           "      --active, --passive  data connection mode (default passive)\n"
           "      --type A|I           transfer type (default I)\n"
           "      --password-file FILE read the password from the first line of FILE (at most\n"
           "                           4096 bytes; a pipe such as <(pass show x) will do)\n"
           "      --tls MODE           none (default); explicit: AUTH TLS when the server offers\n"
           "                           it; require: AUTH TLS or no connection; implicit: TLS\n"
           "                           from the first byte\n"
           "      --trust-fingerprint SHA256  accept the server's certificate with this SHA-256\n"
           "                           fingerprint although it does not verify (self-signed);\n"
           "                           without it, the one the desktop client always trusts\n"
           "                           for this server (trust.dat in the data folder)\n"
           "      --charset NAME       the character set of the server's names: Auto (default:\n"
           "                           UTF-8 where a name is valid UTF-8, else ISO-8859-1),\n"
           "                           UTF-8, ISO-8859-1, ISO-8859-2, ISO-8859-15, Windows-1250,\n"
           "                           Windows-1251, Windows-1252, KOI8-R or Shift_JIS; names\n"
           "                           are printed and typed in UTF-8\n"
           "      --site LABEL         connect to a stored site (its character set unless\n"
           "                           --charset is given)\n"
           "      --data-dir DIR       folder of the stored sites and trusted certificates; it\n"
           "                           must be yours and not writable by group or others\n"
           "  -v, --verbose            print the connection log to stderr\n"
           "  -h, --help               print this text\n"
           "      --version            print the version\n"
           "\n"
           "HOST is a name or an address, or a URL: ftp://[USER@]HOST[:PORT][/FOLDER],\n"
           "ftps://... (TLS from the first byte) or sftp://...; the command works in FOLDER.\n"
           "A password in the URL is refused. Options may come before or after the other\n"
           "words, their values attached or apart, as getopt_long reads them; a word \"--\"\n"
           "ends them.\n"
           "\n"
           "The password comes from --password-file, else KOVRA_FTP_PASSWORD, else a matching\n"
           "~/.netrc entry, else a prompt when standard input is a terminal, else it is empty.\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& argv) {
    CliOptions o;
    // A problem found while reading the words ends parsing before any value is applied.
    const ReadCommandLine read = ReadOptions(argv, kShortOptions, kLongOptions);
    if (!read.problem.empty()) {
        return {std::nullopt, read.problem};
    }
    for (const ReadOption& option : read.options) {
        if (std::string problem = ApplyOption(option, o); !problem.empty()) {
            return {std::nullopt, problem};
        }
    }
    const std::vector<std::string>& positional = read.operands;
    // help and version need neither a host nor a command, so they return before those checks.
    if (o.help || o.version) {
        return {o, {}};
    }
    std::size_t next = 0;
    // For example, "kovra-ftp-cli sites" takes sites as the command here. With "--site x sites"
    // this branch is skipped, no HOST is read, and "sites" still becomes COMMAND below.
    if (!positional.empty() && IsOfflineCommand(positional[0]) && o.site.empty()) {
        o.command = positional[0];
        o.args.assign(positional.begin() + 1, positional.end());
        return {o, {}};
    }
    // With --site no HOST operand is read, so next stays 0 and the first operand is the command.
    if (o.site.empty()) {
        if (positional.empty()) {
            return {std::nullopt, "missing HOST"};
        }
        o.host = positional[next++];
        if (std::string problem = TakeUrl(o); !problem.empty()) {
            return {std::nullopt, problem};
        }
    }
    if (o.protocol == Protocol::kSftp && o.encryption != Encryption::kPlain) {
        return {std::nullopt, "--tls is for FTP; SFTP is always encrypted"};
    }
    // "--tls implicit" without a given port gives 990; with -P 2121 the port stays 2121.
    if (o.encryption == Encryption::kImplicit && !o.portGiven) {
        o.port = 990;
    }
    // The check above rules out SFTP with implicit TLS, so at most one of these two defaults
    // applies.
    if (o.protocol == Protocol::kSftp && !o.portGiven) {
        o.port = 22;
    }
    if (next >= positional.size()) {
        return {std::nullopt, "missing COMMAND"};
    }
    o.command = positional[next++];
    // Everything after COMMAND becomes its arguments, whose count CheckCommand checks later.
    o.args.assign(positional.begin() + static_cast<std::ptrdiff_t>(next), positional.end());
    return {o, {}};
}

}  // namespace kovra::cli
