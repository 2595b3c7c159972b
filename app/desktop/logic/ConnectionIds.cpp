#include "ConnectionIds.h"

#include <algorithm>
#include <string_view>

namespace kovra::desktop {
namespace {

constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ!?/*+-";
// The characters are drawn from positions 2 to 5 (counted from 1) of the alphabet.
constexpr std::size_t kFirst = 1;
constexpr std::size_t kCount = 4;
constexpr int kRandomTries = 64;

bool Taken(const std::vector<std::string>& open, const std::string& id) {
    return std::find(open.begin(), open.end(), id) != open.end();
}

}  // namespace

std::string MakeConnectionId(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> position(kFirst, kFirst + kCount - 1);
    std::string id;
    for (std::size_t i = 0; i < kConnectionIdLength; ++i) {
        id += kAlphabet[position(random)];
    }
    return id;
}

std::optional<std::string> MakeDistinctConnectionId(std::mt19937& random,
                                                    const std::vector<std::string>& open) {
    for (int i = 0; i < kRandomTries; ++i) {
        std::string id = MakeConnectionId(random);
        if (!Taken(open, id)) {
            return id;
        }
    }
    // Nearly every id is in use: take the first free one in order rather than draw forever.
    std::size_t total = 1;
    for (std::size_t i = 0; i < kConnectionIdLength; ++i) {
        total *= kCount;
    }
    for (std::size_t n = 0; n < total; ++n) {
        std::string id;
        std::size_t rest = n;
        for (std::size_t i = 0; i < kConnectionIdLength; ++i) {
            id += kAlphabet[kFirst + rest % kCount];
            rest /= kCount;
        }
        if (!Taken(open, id)) {
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace kovra::desktop
