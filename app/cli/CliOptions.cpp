#include "CliOptions.h"

#include "common/Numbers.h"
#include "platform/Tls.h"
#include "transfer/RateLimit.h"

namespace kovra::cli {
namespace {

// Commands that work without a connection.
bool IsOfflineCommand(const std::string& command) {
    return command == "sites";
}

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
    std::string names;
    for (Charset charset : OfferedCharsets()) {
        names += (names.empty() ? "" : ", ") + std::string(CharsetName(charset));
    }
    return names;
}

}  // namespace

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
           "The password comes from --password-file, else KOVRA_FTP_PASSWORD, else a matching\n"
           "~/.netrc entry, else a prompt when standard input is a terminal, else it is empty.\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& argv) {
    CliOptions o;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argv.size()) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
            continue;
        }
        std::string v;
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            // Needs no host or command, whatever else the line holds.
            o.version = true;
            return {o, {}};
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "--active") {
            o.passive = false;
        } else if (a == "--passive") {
            o.passive = true;
        } else if (a == "--raw") {
            o.raw = true;
        } else if (a == "-P" || a == "--port") {
            const auto port = value(v) ? PortNumber(v) : std::nullopt;
            if (!port) {
                return {std::nullopt, "invalid or missing port after " + a};
            }
            o.port = *port;
            o.portGiven = true;
        } else if (a == "--tls") {
            const auto mode = value(v) ? EncryptionNamed(v) : std::nullopt;
            if (!mode) {
                return {std::nullopt, "--tls takes explicit, require, implicit or none"};
            }
            o.encryption = *mode;
        } else if (a == "--protocol") {
            if (!value(v) || (v != "ftp" && v != "sftp")) {
                return {std::nullopt, "--protocol takes ftp or sftp"};
            }
            o.protocol = v == "sftp" ? Protocol::kSftp : Protocol::kFtp;
        } else if (a == "--known-hosts") {
            if (!value(o.knownHosts) || o.knownHosts.empty()) {
                return {std::nullopt, "--known-hosts takes a file"};
            }
        } else if (a == "-i" || a == "--identity") {
            if (!value(o.identity) || o.identity.empty()) {
                return {std::nullopt, a + " takes a private key file"};
            }
        } else if (a == "--trust-fingerprint" || a == "--trust-host-key") {
            // An SSH host key's is kept as OpenSSH writes it.
            const bool ssh = value(v) && v.starts_with("SHA256:") && v.size() > 7;
            o.trustedFingerprint = ssh ? v : platform::NormalizeFingerprint(v);
            if (o.trustedFingerprint.empty()) {
                return {std::nullopt,
                        "--trust-fingerprint takes a SHA-256 fingerprint (64 hex digits, colons "
                        "allowed, or SHA256:... for an SSH host key)"};
            }
        } else if (a == "-u" || a == "--user") {
            if (!value(o.user)) {
                return {std::nullopt, "missing user name after " + a};
            }
            o.userGiven = true;
        } else if (a == "--type") {
            if (!value(v) || (v != "A" && v != "I")) {
                return {std::nullopt, "--type takes A or I"};
            }
            o.transferType = v;
        } else if (a == "--password-file") {
            if (!value(o.passwordFile)) {
                return {std::nullopt, "missing file after --password-file"};
            }
        } else if (a == "--charset") {
            const auto charset = value(v) ? CharsetNamed(v) : std::nullopt;
            if (!charset) {
                return {std::nullopt, "--charset takes one of " + CharsetNames()};
            }
            o.charset = *charset;
            o.charsetGiven = true;
        } else if (a == "--site") {
            if (!value(o.site)) {
                return {std::nullopt, "missing label after --site"};
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) {
                return {std::nullopt, "missing folder after --data-dir"};
            }
        } else if (a == "-o") {
            if (!value(o.outputDir)) {
                return {std::nullopt, "missing folder after -o"};
            }
        } else if (a == "-d") {
            if (!value(o.remoteDir)) {
                return {std::nullopt, "missing folder after -d"};
            }
        } else if (a == "--on-exists") {
            if (!value(v) || (v != "ask" && v != "overwrite" && v != "skip" && v != "resume")) {
                return {std::nullopt, "--on-exists takes ask, overwrite, skip or resume"};
            }
            o.onExists = v;
        } else if (a == "--retries") {
            constexpr int kMostRetries = 100;
            const std::optional<int> retries = value(v) ? DecimalNumber(v) : std::nullopt;
            if (!retries || *retries > kMostRetries) {
                return {std::nullopt, "--retries takes a number from 0 to 100"};
            }
            o.retries = *retries;
        } else if (a == "--parallel") {
            constexpr int kMostConnections = 10;
            const std::optional<int> parallel = value(v) ? DecimalNumber(v) : std::nullopt;
            if (!parallel || *parallel < 1 || *parallel > kMostConnections) {
                return {std::nullopt, "--parallel takes a number from 1 to 10"};
            }
            o.parallel = *parallel;
        } else if (a == "--limit-rate") {
            const std::optional<std::int64_t> rate = value(v) ? ParseRate(v) : std::nullopt;
            if (!rate) {
                return {std::nullopt, "--limit-rate takes bytes a second, such as 500K or 2M"};
            }
            o.limitRate = *rate;
        } else {
            return {std::nullopt, "unknown option " + a};
        }
    }
    if (o.help) {
        return {o, {}};
    }
    if (o.protocol == Protocol::kSftp && o.encryption != Encryption::kPlain) {
        return {std::nullopt, "--tls is for FTP; SFTP is always encrypted"};
    }
    if (o.encryption == Encryption::kImplicit && !o.portGiven) {
        o.port = 990;
    }
    if (o.protocol == Protocol::kSftp && !o.portGiven) {
        o.port = 22;
    }
    std::size_t next = 0;
    if (!positional.empty() && IsOfflineCommand(positional[0]) && o.site.empty()) {
        o.command = positional[0];
        o.args.assign(positional.begin() + 1, positional.end());
        return {o, {}};
    }
    if (o.site.empty()) {
        if (positional.empty()) {
            return {std::nullopt, "missing HOST"};
        }
        o.host = positional[next++];
    }
    if (next >= positional.size()) {
        return {std::nullopt, "missing COMMAND"};
    }
    o.command = positional[next++];
    o.args.assign(positional.begin() + static_cast<std::ptrdiff_t>(next), positional.end());
    return {o, {}};
}

}  // namespace kovra::cli
