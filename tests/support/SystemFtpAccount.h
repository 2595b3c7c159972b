#pragma once
// The system user that the vsftpd test servers log in, shared by every such server on the machine.
//
// The account has no login shell, so it is served through a PAM service of our own that is
// Debian's vsftpd service without pam_shells. While any test server runs, the account has one
// random password (servers in parallel test processes share it); when the last one stops, the
// password is locked again.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kovra::test {

class SystemFtpAccount {
  public:
    static constexpr const char* kUser = "kovra-ftp-test";
    static constexpr const char* kPamService = "kovra-ftp-test";

    // Creates the user and the PAM service if missing and sets or shares the password. Returns
    // nullptr with a reason when this cannot work here (not root, tools missing); throws
    // std::runtime_error when a step fails that should have worked.
    static std::unique_ptr<SystemFtpAccount> Acquire(std::string* whyNot);
    ~SystemFtpAccount();
    SystemFtpAccount(const SystemFtpAccount&) = delete;
    SystemFtpAccount& operator=(const SystemFtpAccount&) = delete;

    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

  private:
    SystemFtpAccount() = default;

    std::string user_ = kUser;
    std::string password_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::filesystem::path marker_;  // our entry among the servers using the account
};

}  // namespace kovra::test
