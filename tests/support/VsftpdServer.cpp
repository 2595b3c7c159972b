// vsftpd in standalone mode with a config of its own, logging in the shared system test account.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "ChildProcess.h"
#include "Loopback.h"
#include "SystemFtpAccount.h"
#include "TestServers.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
// Sixteen passive ports: pasv_min_port is the first and pasv_max_port is the first plus 15.
constexpr std::uint16_t kPassivePorts = 16;

// A small range of ports that are free right now; vsftpd retries another port of the range when
// one has been taken since.
std::uint16_t FindPassiveRange() {
    std::random_device source;
    // The first port lies in 30000..59984, so the last one, first + 15, stays at or below 59999.
    // Each attempt probes its 16 ports in order and stops at the first one taken. After 50
    // attempts without a fully free range it throws.
    std::uniform_int_distribution<unsigned> pick(30000, 60000 - kPassivePorts);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto first = static_cast<std::uint16_t>(pick(source));
        bool allFree = true;
        for (std::uint16_t port = first; allFree && port < first + kPassivePorts; ++port) {
            allFree = LoopbackPortIsFree(port);
        }
        if (allFree) {
            return first;
        }
    }
    throw std::runtime_error("vsftpd: no free range of passive ports found");
}

// The served folder must be reachable for the test account, which is not its parents' owner.
void CheckReachable(const fs::path& folder) {
    // Checks every ancestor of folder except the filesystem root for the execute bit for others;
    // for /tmp/kovra-test-abc only /tmp is checked. A parent that cannot be stat-ed counts as
    // unreachable.
    for (fs::path parent = folder.parent_path(); !parent.empty() && parent != parent.root_path();
         parent = parent.parent_path()) {
        struct stat info {};
        if (::stat(parent.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            throw std::runtime_error("vsftpd: the test account cannot reach " + folder.string() +
                                     " because " + parent.string() +
                                     " is not searchable for others; set TMPDIR elsewhere");
        }
    }
}

// Uses Debian's /var/run/vsftpd/empty when present. Otherwise it makes an empty folder, mode 0755,
// beside the config; create_directory throws if that folder cannot be made.
fs::path SecureChrootDir(const fs::path& configFolder) {
    const fs::path debian = "/var/run/vsftpd/empty";
    std::error_code error;
    if (fs::is_directory(debian, error)) {
        return debian;
    }
    const fs::path own = configFolder / "empty";
    fs::create_directory(own);
    fs::permissions(own, fs::perms(0755));
    return own;
}

std::string TlsConfigText(const VsftpdOptions& options) {
    // Without a certificate the TLS part is empty, so the server speaks plain FTP.
    if (options.tlsCertificate.empty()) {
        return {};
    }
    std::ostringstream text;
    text << "ssl_enable=YES\n"
         << "rsa_cert_file=" << options.tlsCertificate.string() << "\n"
         << "rsa_private_key_file=" << options.tlsKey.string()
         << "\n"
         // The built-in default is a single cipher that current OpenSSL no longer offers.
         << "ssl_ciphers=HIGH\n"
         << "require_ssl_reuse=YES\n"
         << "force_local_logins_ssl=YES\n"
         << "force_local_data_ssl=YES\n"
         << "implicit_ssl=" << (options.implicitTls ? "YES" : "NO") << "\n";
    return text.str();
}

std::string ConfigText(std::uint16_t port, std::uint16_t passiveFirst, const fs::path& root,
                       const fs::path& secureChrootDir, const VsftpdOptions& options) {
    // check_shell=NO and the PAM service let the shell-less account log in. local_root starts
    // every session in the served folder, and with chroot off the server shows it by its real
    // path.
    std::ostringstream text;
    // vsftpd listens on one family: IPv4 with listen, IPv6 with listen_ipv6.
    text << (options.ipv6 ? "listen=NO\nlisten_ipv6=YES\nlisten_address6=::1\n"
                          : "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n")
         << "background=NO\n"
         << "listen_port=" << port << "\n"
         << "pasv_enable=YES\n"
         << "pasv_min_port=" << passiveFirst << "\n"
         << "pasv_max_port=" << passiveFirst + kPassivePorts - 1 << "\n"
         << "port_enable=YES\n"
         << "connect_from_port_20=NO\n"
         << "seccomp_sandbox=NO\n"
         << "local_enable=YES\n"
         << "write_enable=YES\n"
         << "local_umask=022\n"
         << "check_shell=NO\n"
         << "local_root=" << root.string() << "\n"
         << "chroot_local_user=NO\n"
         << "anonymous_enable=NO\n"
         << "xferlog_enable=NO\n"
         << "pam_service_name=" << SystemFtpAccount::kPamService << "\n"
         << "use_localtime=YES\n"
         << "secure_chroot_dir=" << secureChrootDir.string() << "\n"
         << TlsConfigText(options);
    return text.str();
}

class VsftpdServer final : public FtpServer {
  public:
    // The root and config folders already exist here, since TempDir members are built before the
    // body runs. Root goes to the account with mode 0755, so the account can write into it and
    // others can read it.
    VsftpdServer(std::unique_ptr<SystemFtpAccount> account, const VsftpdOptions& options)
        : account_(std::move(account)), ipv6_(options.ipv6) {
        if (::chown(root_.Path().c_str(), account_->Uid(), account_->Gid()) != 0) {
            throw std::runtime_error("vsftpd: cannot give " + root_.Path().string() + " to " +
                                     account_->User() + ": " + std::strerror(errno));
        }
        fs::permissions(root_.Path(), fs::perms(0755));
        CheckReachable(root_.Path());

        port_ = FreeLoopbackPort();
        const fs::path config = config_.Path() / "vsftpd.conf";
        const fs::path log = config_.Path() / "vsftpd.log";
        // The stream is a temporary that closes at the end of this statement, so the config is
        // complete on disk before vsftpd starts.
        std::ofstream(config) << ConfigText(port_, FindPassiveRange(), root_.Path(),
                                            SecureChrootDir(config_.Path()), options);
        // vsftpd gets the config file as its only argument; the same log path is passed to
        // WaitUntilListening below.
        process_.emplace(ChildSpec{{kVsftpd, config.string()}, false, false, log, true});
        // Waits until the port accepts connections, using the probe that matches the listening
        // family.
        WaitUntilListening(log);
    }

    const char* Name() const override { return "vsftpd"; }
    // Host follows the same switch as the config, so clients dial the address vsftpd listens on.
    std::string Host() const override { return ipv6_ ? "::1" : "127.0.0.1"; }
    std::uint16_t Port() const override { return port_; }
    const std::string& User() const override { return account_->User(); }
    const std::string& Password() const override { return account_->Password(); }
    const fs::path& Root() const override { return root_.Path(); }

  private:
    // The probe must match the family vsftpd listens on: with listen_address6=::1, nothing answers
    // on 127.0.0.1.
    void WaitUntilListening(const fs::path& log) {
        kovra::test::WaitUntilListening(
            *process_,
            [this] { return ipv6_ ? Ipv6LoopbackPortAccepts(port_) : LoopbackPortAccepts(port_); },
            "vsftpd on port " + std::to_string(port_), log);
    }

    // Declared in this order so that the server stops before its folders and the account go.
    std::unique_ptr<SystemFtpAccount> account_;
    bool ipv6_ = false;
    TempDir root_;
    TempDir config_;
    std::uint16_t port_ = 0;
    std::optional<ChildProcess> process_;
};

}  // namespace

// Default options: plain FTP on 127.0.0.1.
std::unique_ptr<FtpServer> StartVsftpd(std::string* whyNot) {
    return StartVsftpd(VsftpdOptions{}, whyNot);
}

std::unique_ptr<FtpServer> StartVsftpd(const VsftpdOptions& options, std::string* whyNot) {
    // The binary is checked first so that no account is created or shared when vsftpd cannot run
    // anyway.
    if (::access(kVsftpd, X_OK) != 0) {
        if (whyNot != nullptr) {
            *whyNot = std::string(kVsftpd) + " is missing (Debian package vsftpd)";
        }
        return nullptr;
    }
    auto account = SystemFtpAccount::Acquire(whyNot);
    // Acquire has already given the reason.
    if (!account) {
        return nullptr;
    }
    // If the server fails to start, the exception leaves the constructor and the account is
    // released along with the partly built server.
    return std::make_unique<VsftpdServer>(std::move(account), options);
}

}  // namespace kovra::test
