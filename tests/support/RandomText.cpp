/*
 * Builds a string of the given length, each character drawn uniformly from the system's random
 * device; a length of 0 gives an empty string.
 */
#include "RandomText.h"

#include <random>
#include <string_view>

namespace kovra::test {

std::string RandomText(std::size_t length) {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Only the first character skips digits: length 3 may give "k7Q" but never "7kQ".
        const std::string_view from = i == 0 ? kLetters : kAlphabet;
        std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
        text += from[pick(source)];
    }
    return text;
}

}  // namespace kovra::test
