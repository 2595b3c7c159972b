/*
 * Chooses and prepares the folder for the settings files. DataFolderFor takes the executable's
 * folder when it is writable and is not a system program folder. Failing that it takes
 * $XDG_CONFIG_HOME/kovra-ftp when that variable is absolute, then ~/.config/kovra-ftp.
 * DefaultDataFolder feeds it this process's values, creates the folder with mode 0700 and checks
 * it with CheckDataFolder.
 */
#include "platform/DataFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/PrivateFolder.h"

namespace kovra::platform {

bool IsSystemProgramFolder(const std::filesystem::path& folder) {
    const std::string text = folder.lexically_normal().string();
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/games", "/usr/local/games"}) {
        // The text is normalised first, so "/usr//bin/" and "/usr/bin/." both become "/usr/bin/",
        // which is why the form with a trailing slash is compared too.
        if (text == system || text == std::string(system) + "/") {
            return true;
        }
    }
    return false;
}

std::optional<std::filesystem::path> DataFolderFor(
    const std::filesystem::path& executableFolder, const char* xdgConfigHome,
    const std::optional<std::filesystem::path>& home) {
    // An installed program's folder is everyone's: root could write its settings there, where no
    // other user finds them and removing the package would leave them behind.
    if (!executableFolder.empty() && !IsSystemProgramFolder(executableFolder) &&
        ::access(executableFolder.c_str(), W_OK) == 0) {
        return executableFolder;
    }
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::filesystem::path(xdgConfigHome) / "kovra-ftp";
    }
    if (home) {
        return *home / ".config" / "kovra-ftp";
    }
    return std::nullopt;
}

Status CheckDataFolder(const std::filesystem::path& folder) {
    // Only kWritableByOthers is forbidden here, a looser test than the kOpenToOthers that the lock
    // folder must pass.
    if (std::string problem = PrivateFolderProblem(folder, kWritableByOthers); !problem.empty()) {
        return Status::Error("The settings folder cannot be used", problem);
    }
    return {};
}

Result<std::filesystem::path> DefaultDataFolder() {
    std::error_code error;
    // When /proc/self/exe cannot be read, an empty path makes DataFolderFor skip the executable's
    // folder.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = DataFolderFor(error ? std::filesystem::path() : exe.parent_path(),
                                      std::getenv("XDG_CONFIG_HOME"), UserHomeFolder());
    if (!folder) {
        return {{},
                Status::Error("The settings folder cannot be used",
                              "no home folder is known for user id " + std::to_string(::getuid()))};
    }
    if (Status made = CreatePrivateFolders(*folder); !made.Ok()) {
        // The folder is returned along with the error so that a caller can name it.
        return {*folder, made};
    }
    return {*folder, CheckDataFolder(*folder)};
}

}  // namespace kovra::platform
