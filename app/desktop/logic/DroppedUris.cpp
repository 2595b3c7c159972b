/*
 * Turns a dropped text/uri-list into local file paths, all or nothing. LocalPathsOfUriList reads
 * it line by line, EncodedLocalPath keeps only file URIs on this machine and gives back their
 * still-encoded path, and PercentDecoded turns that path into bytes.
 */
#include "DroppedUris.h"

#include <cctype>
#include <sstream>
#include <string_view>

#include "common/Numbers.h"

namespace kovra::desktop {
namespace {

// The bytes that the percent-encoded text stands for; nothing for a broken escape or a NUL.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // A % needs two characters after it; "%4" at the end is a broken escape.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        // A negative digit value is taken as no hex digit, and %00 is refused so no path carries a
        // NUL. Example: "%2F" gives 2*16 + 15 = 47.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

// The encoded path of a local file URI; nothing for another scheme or host.
std::optional<std::string_view> EncodedLocalPath(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        // The scheme is matched case-insensitively, so "FILE:" counts too.
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i]) {
            return std::nullopt;
        }
    }
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") {
            return std::nullopt;  // a file on another machine
        }
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') {
        return std::nullopt;
    }
    // A query or fragment has no place in a file's path.
    if (rest.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    return rest;
}

}  // namespace

std::optional<std::vector<std::string>> LocalPathsOfUriList(const std::string& uriList) {
    std::vector<std::string> paths;
    std::istringstream lines(uriList);
    for (std::string line; std::getline(lines, line);) {
        // CRLF line ends are allowed; the carriage return is dropped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Blank lines and comment lines starting with # are skipped.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto encoded = EncodedLocalPath(line);
        if (!encoded) {
            // One line that is not a local file fails the whole list.
            return std::nullopt;
        }
        auto path = PercentDecoded(*encoded);
        if (!path) {
            return std::nullopt;
        }
        paths.push_back(std::move(*path));
    }
    // A list with no paths at all, e.g. only comments, is a failure too.
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

}  // namespace kovra::desktop
