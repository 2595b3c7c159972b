/*
 * Creates a uniquely named folder under the system temporary folder and removes it with all its
 * contents on destruction. When removal fails, owner rights are added back to every folder in the
 * tree and removal is tried once more.
 */
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "TestServers.h"

namespace kovra::test {
namespace {

// Tests make folders read-only on purpose; give them back to the owner so they can be removed.
void MakeFoldersWritable(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(root, ignored), end; it != end;
         it.increment(ignored)) {
        // Only folders need the owner bits, because removing an entry takes write and search
        // rights on the folder that holds it. Links are skipped because fs::permissions follows
        // them and would change their target instead.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovra-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder from " + pattern + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) {
        MakeFoldersWritable(path_);
        std::filesystem::remove_all(path_, error);
    }
}

}  // namespace kovra::test
