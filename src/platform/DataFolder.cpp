#include "platform/DataFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace kovra::platform {

std::filesystem::path DataFolderFor(const std::filesystem::path& executableFolder,
                                    const char* xdgConfigHome, const char* home) {
    if (!executableFolder.empty() && ::access(executableFolder.c_str(), W_OK) == 0) {
        return executableFolder;
    }
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::filesystem::path(xdgConfigHome) / "kovra-ftp";
    }
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config" / "kovra-ftp";
    }
    return std::filesystem::temp_directory_path() / "kovra-ftp";
}

std::filesystem::path DefaultDataFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    auto folder = DataFolderFor(error ? std::filesystem::path() : exe.parent_path(),
                                std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    std::filesystem::create_directories(folder, error);
    return folder;
}

}  // namespace kovra::platform
