#pragma once
// Tests of permission failures run as root in CI, and root ignores permission bits. For the
// length of a scope this thread checks file access as the unprivileged "nobody" user instead
// (the file-system user id is per thread and drops root's file capabilities), so a read-only
// folder refuses as it would for a user. Not root: permissions apply already, nothing changes.

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kovra::test {

inline constexpr uid_t kNobody = 65534;

class AsPlainUser {
  public:
    AsPlainUser() {
        if (::geteuid() == 0) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            switched_ = true;
        }
    }
    ~AsPlainUser() {
        if (switched_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsPlainUser(const AsPlainUser&) = delete;
    AsPlainUser& operator=(const AsPlainUser&) = delete;

    // False when the switch was wanted and did not happen (no CAP_SETUID).
    static bool Works() {
        if (::geteuid() != 0) {
            return true;
        }
        AsPlainUser user;
        return ::setfsuid(static_cast<uid_t>(-1)) == kNobody;
    }
    bool Switched() const { return switched_; }

  private:
    bool switched_ = false;
};

// Lets the plain user work in a test's temporary folder (made 0700 for root).
inline void OpenToPlainUser(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0777);
}

}  // namespace kovra::test
