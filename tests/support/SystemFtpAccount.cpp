/*
 * Sets up, as root, one system user shared by every test process that runs vsftpd or sshd, with a
 * PAM service file, a generated password and a root-only state folder. Acquire takes an exclusive
 * file lock and makes sure the PAM file and the user exist. It then reuses the password stored for
 * live processes or sets a fresh one, and leaves a marker file named after its pid. The destructor
 * removes that marker under the same lock and, when no live marker remains, disables the password
 * and deletes the stored copy.
 */
#include "SystemFtpAccount.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "ChildProcess.h"
#include "RandomText.h"
#include "UniqueFd.h"

namespace kovra::test {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUseradd = "/usr/sbin/useradd";
constexpr const char* kChpasswd = "/usr/sbin/chpasswd";
constexpr const char* kUsermod = "/usr/sbin/usermod";
constexpr const char* kNoLogin = "/usr/sbin/nologin";
// vsftpd changes to the home folder before it goes to local_root, so the home must exist; the
// account owns nothing but the served folders, so "/" it is.
constexpr const char* kHome = "/";
// Root-only state shared by the test processes: a lock, the password, one marker per server.
const fs::path kStateDir = "/run/kovra-ftp-test";
const fs::path kPamFile = fs::path("/etc/pam.d") / SystemFtpAccount::kPamService;

// Debian's /etc/pam.d/vsftpd without pam_shells, which would require a login shell.
constexpr const char* kPamText =
    "# vsftpd servers started by the Kovra FTP tests (tests/support). Debian's vsftpd service\n"
    "# without pam_shells: the test account kovra-ftp-test has no login shell.\n"
    "auth\trequired\tpam_listfile.so item=user sense=deny file=/etc/ftpusers onerr=succeed\n"
    "@include common-account\n"
    "@include common-session\n"
    "@include common-auth\n";

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("vsftpd test account: " + what);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
void WriteFileAtomically(const fs::path& path, const std::string& text, mode_t mode) {
    // Putting .new beside the target keeps the rename within one file system, where it replaces
    // path in one step.
    const fs::path temporary = path.string() + ".new";
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.Valid()) {
        Fail("cannot write " + temporary.string() + ": " + std::strerror(errno));
    }
    ::fchmod(fd.Get(), mode);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t sent = ::write(fd.Get(), text.data() + written, text.size() - written);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            Fail("cannot write " + temporary.string() + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(sent);
    }
    // fsync before rename makes the content durable before the new name points at it.
    if (::fsync(fd.Get()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        Fail("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

// Serialises account changes between test processes.
class StateLock {
  public:
    StateLock() {
        if (::mkdir(kStateDir.c_str(), 0700) != 0 && errno != EEXIST) {
            Fail("cannot create " + kStateDir.string() + ": " + std::strerror(errno));
        }
        struct stat info {};
        // lstat, not stat, so a symbolic link in place of the folder fails the S_ISDIR test. Any
        // group or other permission bit, as in 0755, is refused.
        if (::lstat(kStateDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
            (info.st_mode & 0077) != 0) {
            Fail(kStateDir.string() + " is not a folder only root can use");
        }
        const fs::path markers = kStateDir / "servers";
        if (::mkdir(markers.c_str(), 0700) != 0 && errno != EEXIST) {
            Fail("cannot create " + markers.string() + ": " + std::strerror(errno));
        }
        const fs::path lockFile = kStateDir / "lock";
        fd_.Reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd_.Valid()) {
            Fail("cannot open " + lockFile.string() + ": " + std::strerror(errno));
        }
        // flock blocks until any other test process holding the lock closes its descriptor; only
        // an interrupting signal is retried.
        while (::flock(fd_.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                Fail("cannot lock " + lockFile.string() + ": " + std::strerror(errno));
            }
        }
    }
    // Closing the descriptor releases the lock.

  private:
    UniqueFd fd_;
};

fs::path MarkerFolder() {
    return kStateDir / "servers";
}
fs::path PasswordFile() {
    return kStateDir / "password";
}

// Removes the markers of test processes that ended without cleaning up; returns how many remain.
std::size_t PruneMarkers() {
    std::size_t live = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(MarkerFolder(), error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        // from_chars stops at the first non-digit, so a marker named "1234-abc" yields pid 1234;
        // names with no leading digits fail and are removed.
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        const bool alive =
            parsed.ec == std::errc() && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
        if (alive) {
            ++live;
        } else {
            fs::remove(entry.path(), error);
        }
    }
    return live;
}

struct UserIds {
    uid_t uid;
    gid_t gid;
    std::string home;
};

std::optional<UserIds> LookUpUser(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return UserIds{entry.pw_uid, entry.pw_gid, entry.pw_dir};
}

void RunOrFail(const std::vector<std::string>& argv, const std::string& input) {
    std::string output;
    const int status = RunTool(argv, input, &output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail(argv[0] + " failed (" + DescribeWaitStatus(status) + "): " + output);
    }
}

void EnsurePamService() {
    // The file is rewritten only when its content differs, so a file already in place is left
    // untouched.
    if (ReadFile(kPamFile) != kPamText) {
        WriteFileAtomically(kPamFile, kPamText, 0644);
    }
}

UserIds EnsureUser(const std::string& name) {
    std::optional<UserIds> ids = LookUpUser(name);
    if (!ids) {
        // This creates a system account with no home folder created and a shell that refuses
        // logins; its home is set to kHome.
        RunOrFail({kUseradd, "--system", "--no-create-home", "--home-dir", kHome, "--shell",
                   kNoLogin, name},
                  "");
    } else if (ids->home != kHome) {
        RunOrFail({kUsermod, "--home", kHome, name}, "");
    } else {
        return *ids;
    }
    // The user is looked up again to confirm what useradd or usermod left behind.
    ids = LookUpUser(name);
    if (!ids || ids->home != kHome) {
        Fail("user " + name + " is missing or has the wrong home after useradd/usermod");
    }
    return *ids;
}

std::string NewPassword(const std::string& user) {
    std::string password = RandomText(24);
    // chpasswd reads name:password lines on standard input, so the password never appears on a
    // command line.
    RunOrFail({kChpasswd}, user + ":" + password + "\n");
    // The password is stored root-only so later test processes can share it with live ones.
    WriteFileAtomically(PasswordFile(), password, 0600);
    return password;
}

}  // namespace

std::unique_ptr<SystemFtpAccount> SystemFtpAccount::Acquire(std::string* whyNot) {
    auto cannot = [whyNot](const std::string& reason) {
        if (whyNot != nullptr) {
            *whyNot = reason;
        }
        return nullptr;
    };
    if (::geteuid() != 0) {
        return cannot("vsftpd logs in a system user, which needs root to set up");
    }
    if (::access(kChpasswd, X_OK) != 0) {
        return cannot(std::string(kChpasswd) + " is missing");
    }
    // useradd is needed only when the user does not exist yet.
    if (!LookUpUser(kUser) && ::access(kUseradd, X_OK) != 0) {
        return cannot(std::string(kUseradd) + " is missing");
    }

    std::unique_ptr<SystemFtpAccount> account(new SystemFtpAccount());
    // After the account: if a step below throws, the lock is released before the account's
    // destructor takes it again.
    StateLock lock;
    EnsurePamService();
    const UserIds ids = EnsureUser(account->user_);
    account->uid_ = ids.uid;
    account->gid_ = ids.gid;
    // The stored password is reused only when another live process holds a marker; otherwise, or
    // when the file reads empty, a new password is set with chpasswd.
    std::string shared = PruneMarkers() > 0 ? ReadFile(PasswordFile()) : std::string();
    account->password_ = shared.empty() ? NewPassword(account->user_) : shared;
    // The pid plus random text keeps the name unique, and O_EXCL makes open fail rather than reuse
    // an existing marker.
    const fs::path marker = MarkerFolder() / (std::to_string(::getpid()) + "-" + RandomText(12));
    UniqueFd created(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!created.Valid()) {
        Fail("cannot create " + marker.string() + ": " + std::strerror(errno));
    }
    account->marker_ = marker;
    return account;
}

SystemFtpAccount::~SystemFtpAccount() {
    try {
        StateLock lock;
        std::error_code ignored;
        fs::remove(marker_, ignored);
        if (PruneMarkers() == 0) {
            // Nobody uses the account any more: no password may log it in until the next server.
            std::string output;
            // chpasswd -e takes the field as an already encrypted hash, and "!" matches no
            // password.
            RunTool({kChpasswd, "-e"}, user_ + ":!\n", &output);
            fs::remove(PasswordFile(), ignored);
        }
    } catch (...) {
        // Cleanup is best effort; a destructor must not throw.
    }
}

}  // namespace kovra::test
