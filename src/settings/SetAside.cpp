#include "settings/SetAside.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kovra {
namespace {

// Enough tries for any folder a person keeps; the loop must end even in a hostile one.
constexpr int kMaxNames = 1000;

}  // namespace

Result<std::filesystem::path> SetAsideFile(const std::filesystem::path& path,
                                           std::string_view suffix) {
    for (int n = 1; n <= kMaxNames; ++n) {
        std::filesystem::path target = path;
        target += std::string(suffix) + (n == 1 ? std::string() : "-" + std::to_string(n));
        // RENAME_NOREPLACE: the check for a free name and the rename are one step.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return {target, {}};
        }
        if (errno != EEXIST) {
            return {{},
                    Status::Error(path.string() + ": cannot rename it to " + target.string(),
                                  std::strerror(errno))};
        }
    }
    return {{}, Status::Error(path.string() + ": no free name to set it aside")};
}

}  // namespace kovra
