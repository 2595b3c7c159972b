// pure-ftpd in the foreground with a virtual user of its own (a password database made for it with
// pure-pw), files owned by the shared system test account. pure-ftpd answers MLSD and shows links
// as links in it, where pyftpdlib describes what they point to.

#include <crypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>

#include "ChildProcess.h"
#include "Loopback.h"
#include "SystemFtpAccount.h"
#include "TestServers.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// As installed, or unpacked from its Debian package by scripts/test (the package conflicts with
// vsftpd's, which the tests need too).
constexpr const char* kPureFtpd = "/usr/sbin/pure-ftpd";
constexpr const char* kPurePw = "/usr/bin/pure-pw";
constexpr const char* kUnpacked = "/opt/kovra-ftp-test-servers/pure-ftpd";

fs::path Tool(const char* installed) {
    return ::access(installed, X_OK) == 0 ? fs::path(installed)
                                          : fs::path(kUnpacked) / (installed + 1);
}

std::string PasswordHash(const std::string& password) {
    std::random_device source;
    const std::string salt = "$6$" + std::to_string(source()) + "$";
    crypt_data data{};
    const char* hash = ::crypt_r(password.c_str(), salt.c_str(), &data);
    if (hash == nullptr || hash[0] == '*') {
        throw std::runtime_error("pure-ftpd: crypt cannot make a SHA-512 hash here");
    }
    return hash;
}

void RunOrThrow(const std::vector<std::string>& argv, const std::string& input) {
    std::string output;
    const int status = RunTool(argv, input, &output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("pure-ftpd: " + argv[0] + " " + argv[1] + " failed (" +
                                 DescribeWaitStatus(status) + "): " + output);
    }
}

class PureFtpdServer final : public FtpServer {
  public:
    explicit PureFtpdServer(std::unique_ptr<SystemFtpAccount> account)
        : account_(std::move(account)) {
        if (::chown(root_.Path().c_str(), account_->Uid(), account_->Gid()) != 0) {
            throw std::runtime_error("pure-ftpd: cannot give " + root_.Path().string() + " to " +
                                     account_->User() + ": " + std::strerror(errno));
        }
        fs::permissions(root_.Path(), fs::perms(0755));
        const fs::path passwd = config_.Path() / "passwd";
        const fs::path database = config_.Path() / "users.pdb";
        // The user's line as pure-pw writes it, with a SHA-512 crypt hash: pure-pw's own argon2
        // hash takes seconds to check at every login.
        std::ofstream(passwd) << account_->User() << ":" << PasswordHash(account_->Password())
                              << ":" << account_->Uid() << ":" << account_->Gid()
                              << "::" << root_.Path().string() << "/./::::::::::::\n";
        RunOrThrow({Tool(kPurePw).string(), "mkdb", database.string(), "-f", passwd.string()}, "");
        port_ = FreeLoopbackPort();
        const fs::path log = config_.Path() / "pure-ftpd.log";
        // -E: no anonymous logins; -H: no name look-ups; -A: every user kept in its folder.
        process_.emplace(
            ChildSpec{{Tool(kPureFtpd).string(), "-S", "127.0.0.1," + std::to_string(port_), "-l",
                       "puredb:" + database.string(), "-E", "-H", "-A"},
                      false,
                      false,
                      log,
                      false});
        WaitUntilListening(log);
    }
    const char* Name() const override { return "pure-ftpd"; }
    std::uint16_t Port() const override { return port_; }
    const std::string& User() const override { return account_->User(); }
    const std::string& Password() const override { return account_->Password(); }
    const fs::path& Root() const override { return root_.Path(); }

  private:
    void WaitUntilListening(const fs::path& log) {
        kovra::test::WaitUntilListening(
            *process_, [this] { return LoopbackPortAccepts(port_); },
            "pure-ftpd on port " + std::to_string(port_), log);
    }

    // Declared in this order so that the server stops before its folders and the account go.
    std::unique_ptr<SystemFtpAccount> account_;
    TempDir root_;
    TempDir config_;
    std::uint16_t port_ = 0;
    std::optional<ChildProcess> process_;
};

}  // namespace

std::unique_ptr<FtpServer> StartPureFtpd(std::string* whyNot) {
    for (const char* tool : {kPureFtpd, kPurePw}) {
        if (::access(Tool(tool).c_str(), X_OK) != 0) {
            if (whyNot != nullptr) {
                *whyNot = std::string(tool) +
                          " is missing (scripts/test unpacks it from Debian's "
                          "package pure-ftpd)";
            }
            return nullptr;
        }
    }
    auto account = SystemFtpAccount::Acquire(whyNot);
    if (!account) {
        return nullptr;
    }
    return std::make_unique<PureFtpdServer>(std::move(account));
}

}  // namespace kovra::test
