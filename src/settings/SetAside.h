#pragma once
// Moving a settings file out of the way without losing it or anything beside it.

#include <filesystem>
#include <string_view>

#include "common/Status.h"

namespace kovra {

// Renames path to path + suffix, or path + suffix + "-2", "-3" and so on when that name is taken;
// an existing file is never replaced. A link is moved as the link. Gives the new name; fails with
// the system's reason (nothing moved) when the file cannot be renamed.
Result<std::filesystem::path> SetAsideFile(const std::filesystem::path& path,
                                           std::string_view suffix);

}  // namespace kovra
