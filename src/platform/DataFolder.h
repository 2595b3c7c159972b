#pragma once
// Where the program keeps sites.dat, gc.dat, qc.dat and gen.dat: the executable's folder when it
// can write there, otherwise the user's config folder. Computed by the front ends only; engine
// code receives the folder as a parameter.

#include <filesystem>

namespace kovra::platform {

// The folder for the given executable folder and environment values (either may be null).
std::filesystem::path DataFolderFor(const std::filesystem::path& executableFolder,
                                    const char* xdgConfigHome, const char* home);
// The same for this process; the folder is created when missing.
std::filesystem::path DefaultDataFolder();

}  // namespace kovra::platform
