/*
 * Starts OpenSSH's sshd and ssh-agent as child processes for tests and makes ed25519 keys with
 * ssh-keygen. Start checks the tools and takes the shared system account. The private constructor
 * writes a host key, an empty authorized_keys file, a known_hosts file and sshd_config into
 * temporary folders, starts sshd in the foreground and blocks until its port accepts connections.
 * Run wraps each tool call and turns a failed exit into an exception carrying the tool's output.
 */
#include "SshServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Loopback.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSshKeygen = "/usr/bin/ssh-keygen";
constexpr const char* kSshAgent = "/usr/bin/ssh-agent";
constexpr const char* kSshAdd = "/usr/bin/ssh-add";
// sshd will not start without its privilege separation folder.
constexpr const char* kPrivilegeSeparation = "/run/sshd";

std::string Run(const std::vector<std::string>& argv, const std::string& what) {
    std::string output;
    const int status = RunTool(argv, "", &output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(what + " failed (" + DescribeWaitStatus(status) + "): " + output);
    }
    return output;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Trailing line ends are dropped so the public key line can be appended to authorized_keys or
    // known_hosts with exactly one newline.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string ConfigText(std::uint16_t port, const fs::path& hostKey, const fs::path& authorized,
                       const std::string& user) {
    std::ostringstream text;
    // ForceCommand internal-sftp gives a login only SFTP, and AllowUsers admits only the test
    // account. StrictModes no stops sshd from refusing key files because of the temporary folders'
    // ownership or modes.
    text << "ListenAddress 127.0.0.1\n"
         << "Port " << port << "\n"
         << "HostKey " << hostKey.string() << "\n"
         << "PidFile none\n"
         << "UsePAM no\n"
         << "StrictModes no\n"
         << "Subsystem sftp internal-sftp\n"
         << "ForceCommand internal-sftp\n"
         << "AuthorizedKeysFile " << authorized.string() << "\n"
         << "PasswordAuthentication yes\n"
         << "KbdInteractiveAuthentication no\n"
         << "PubkeyAuthentication yes\n"
         << "PermitRootLogin no\n"
         << "AllowUsers " << user << "\n"
         << "LogLevel VERBOSE\n";
    return text.str();
}

}  // namespace

SshKey MakeSshKey(const fs::path& path, const std::string& passphrase) {
    Run({kSshKeygen, "-q", "-t", "ed25519", "-N", passphrase, "-C", "kovra-test", "-f",
         path.string()},
        "ssh-keygen");
    SshKey key;
    key.path = path;
    key.publicLine = ReadText(path.string() + ".pub");
    // "256 SHA256:... kovra-test (ED25519)"
    std::istringstream listed(
        Run({kSshKeygen, "-l", "-E", "sha256", "-f", path.string() + ".pub"}, "ssh-keygen -l"));
    std::string bits;
    // The first field is the key size in bits and is discarded; the second is the fingerprint.
    listed >> bits >> key.fingerprint;
    return key;
}

SshServer::SshServer(std::unique_ptr<SystemFtpAccount> account) : account_(std::move(account)) {
    if (::chown(root_.Path().c_str(), account_->Uid(), account_->Gid()) != 0) {
        throw std::runtime_error("sshd: cannot give " + root_.Path().string() + " to " +
                                 account_->User() + ": " + std::strerror(errno));
    }
    fs::permissions(root_.Path(), fs::perms(0755));
    // sshd reads the authorized keys as the account.
    fs::permissions(config_.Path(), fs::perms(0755));
    fs::permissions(scratch_.Path(), fs::perms(0755));
    ::mkdir(kPrivilegeSeparation, 0755);

    hostKey_ = MakeSshKey(config_.Path() / "host_ed25519");
    authorizedKeys_ = config_.Path() / "authorized_keys";
    // Creating the file empty lets sshd start before any key is authorized; Authorize appends to
    // it later.
    std::ofstream(authorizedKeys_).flush();
    fs::permissions(authorizedKeys_, fs::perms(0644));
    port_ = FreeLoopbackPort();
    knownHosts_ = config_.Path() / "known_hosts";
    std::ofstream(knownHosts_) << KnownHostsLine(hostKey_.publicLine) << "\n";

    const fs::path config = config_.Path() / "sshd_config";
    const fs::path log = config_.Path() / "sshd.log";
    // Each std::ofstream here is a temporary that flushes and closes at the end of its statement,
    // so every file is complete before sshd is started.
    std::ofstream(config) << ConfigText(port_, hostKey_.path, authorizedKeys_, User());
    // -D keeps sshd in the foreground so the child process is sshd itself, and -e sends its log to
    // standard error instead of syslog.
    process_.emplace(ChildSpec{{kSshd, "-D", "-e", "-f", config.string()}, false, false, log});
    // Returns only once a connection to port_ is accepted; the log path is passed so a failed
    // start can report sshd's output.
    WaitUntilListening(
        *process_, [this] { return LoopbackPortAccepts(port_); },
        "sshd on port " + std::to_string(port_), log);
}

SshServer::~SshServer() = default;

std::unique_ptr<SshServer> SshServer::Start(std::string* whyNot) {
    for (const char* tool : {kSshd, kSshKeygen}) {
        if (::access(tool, X_OK) != 0) {
            if (whyNot != nullptr) {
                *whyNot = std::string(tool) + " is missing (Debian openssh-server, openssh-client)";
            }
            return nullptr;
        }
    }
    auto account = SystemFtpAccount::Acquire(whyNot);
    if (!account) {
        return nullptr;
    }
    // This uses new rather than std::make_unique because the constructor is private.
    return std::unique_ptr<SshServer>(new SshServer(std::move(account)));
}

std::string SshServer::KnownHostsLine(const std::string& publicLine) const {
    return "[127.0.0.1]:" + std::to_string(port_) + " " + publicLine;
}

void SshServer::Authorize(const SshKey& key) {
    // sshd reads authorized_keys at each key login, so an appended key works without restarting
    // it.
    std::ofstream(authorizedKeys_, std::ios::app) << key.publicLine << "\n";
}

SshAgent::SshAgent(const fs::path& socket)
    : socket_(socket),
      process_(ChildSpec{{kSshAgent, "-D", "-a", socket.string()}, false, false, fs::path()}) {
    // The socket file's appearance is polled every 20 ms for up to 10 seconds, and an agent that
    // exits first fails at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    while (!fs::exists(socket_, error)) {
        if (process_.HasExited() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("ssh-agent did not open " + socket_.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void SshAgent::Add(const SshKey& key) {
    // env sets SSH_AUTH_SOCK for ssh-add alone, leaving this process's environment unchanged.
    Run({"/usr/bin/env", "SSH_AUTH_SOCK=" + socket_.string(), kSshAdd, "-q", key.path.string()},
        "ssh-add");
}

}  // namespace kovra::test
