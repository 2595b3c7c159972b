#pragma once
// The ids of open connection windows: five characters drawn from a small alphabet. Only 1024 ids
// exist, and the tab strips, the closing window and the remembered connection all find a window by
// its id, so a new window's id is drawn again until no open window has it.

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kovra::desktop {

inline constexpr std::size_t kConnectionIdLength = 5;

// One id: each character is one of '3', '4', '5' and '6', drawn uniformly.
std::string MakeConnectionId(std::mt19937& random);

// An id that none of the open windows has; nothing when all 1024 are taken.
std::optional<std::string> MakeDistinctConnectionId(std::mt19937& random,
                                                    const std::vector<std::string>& open);

}  // namespace kovra::desktop
