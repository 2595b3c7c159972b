#pragma once
// The command line of kovra-ftp-cli: kovra-ftp-cli [OPTIONS] HOST COMMAND [ARGS...]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ConnectionSettings.h"

namespace kovra::cli {

struct CliOptions {
    std::string host;    // a host name or address
    std::string folder;  // a URL's path: the folder the command works in
    int port = 21;
    bool portGiven = false;
    Protocol protocol = Protocol::kFtp;  // --protocol, or the URL's scheme
    bool protocolGiven = false;
    std::string knownHosts;                      // --known-hosts FILE (SFTP)
    std::string identity;                        // -i, --identity FILE (SFTP)
    Encryption encryption = Encryption::kPlain;  // --tls, or ftps://
    bool encryptionGiven = false;
    // --trust-fingerprint: "AB:CD:..." for a certificate, "SHA256:..." for an SSH host key.
    std::string trustedFingerprint;
    std::string user = "anonymous";
    bool userGiven = false;
    bool passive = true;
    std::string transferType = "I";
    bool verbose = false;
    std::string passwordFile;
    std::string site;                  // --site LABEL: connect to a stored site instead of HOST
    std::string dataDir;               // --data-dir DIR: where the stored sites live
    Charset charset = Charset::kAuto;  // --charset NAME
    bool charsetGiven = false;
    bool help = false;
    bool version = false;  // --version
    std::string command;
    std::vector<std::string> args;
    // Options of single commands.
    bool raw = false;            // ls --raw
    std::string outputDir;       // get -o LOCALDIR
    std::string remoteDir;       // put -d REMOTEDIR
    std::string onExists;        // get/put --on-exists ask|overwrite|skip|resume
    int retries = 3;             // get/put --retries N
    int parallel = 0;            // get/put --parallel N; 0: the saved setting
    std::int64_t limitRate = 0;  // get/put --limit-rate RATE, bytes a second; 0: no cap
};

struct ParseResult {
    std::optional<CliOptions> options;
    std::string error;  // set when the command line is not usable
};

ParseResult ParseCommandLine(const std::vector<std::string>& argv);

std::string UsageText();

}  // namespace kovra::cli
