#pragma once
// Where the program keeps sites.dat, gc.dat, qc.dat, gen.dat, trust.dat and window.ini: the
// executable's folder when it can write there, otherwise the user's config folder. Never a shared
// temporary folder: whichever folder is chosen must belong to the user and be closed to changes by
// others, or the front ends refuse to use it. Computed by the front ends only; engine code
// receives the folder as a parameter.

#include <filesystem>
#include <optional>

#include "common/Status.h"

namespace kovra::platform {

// The folder for the given executable folder (empty when unknown), XDG_CONFIG_HOME value (may be
// null; used only when absolute) and home folder. Nothing when the executable's folder is not
// writable (or is one that installed programs share, such as /usr/bin) and no config folder is
// known.
std::optional<std::filesystem::path> DataFolderFor(
    const std::filesystem::path& executableFolder, const char* xdgConfigHome,
    const std::optional<std::filesystem::path>& home);

// /usr/bin, /bin, /usr/local/bin and the like: where installed programs live.
bool IsSystemProgramFolder(const std::filesystem::path& folder);

// Whether folder may hold this user's settings: a folder the user owns that neither group nor
// others can write. The error names the folder and says why, and how to mend it.
Status CheckDataFolder(const std::filesystem::path& folder);

// The folder for this process (HOME, else the user database, for the home folder), created with
// mode 0700 when missing, and checked as CheckDataFolder does.
Result<std::filesystem::path> DefaultDataFolder();

}  // namespace kovra::platform
