// Base64Decode on any text: no crash, no more bytes than the text's alphabet characters allow,
// and decoding an encoding always gives the bytes back, also with line breaks in between.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Base64.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::uint8_t> decoded = kovra::Base64Decode(text);

    std::size_t values = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        values += InAlphabet(c) ? 1 : 0;
    }
    Check(decoded.size() <= values * 3 / 4, "decoded more bytes than the text holds");

    // What was decoded encodes to a text that decodes to the same bytes.
    const std::string encoded = kovra::Base64Encode(decoded);
    Check(encoded.size() == (decoded.size() + 2) / 3 * 4, "encoded length");
    Check(kovra::Base64Decode(encoded) == decoded, "decode(encode(decoded))");

    // The input taken as bytes round-trips, also wrapped with CR LF at input-chosen places.
    const std::span<const std::uint8_t> raw(data, size);
    const std::string rawEncoded = kovra::Base64Encode(raw);
    const std::vector<std::uint8_t> rawBytes(raw.begin(), raw.end());
    Check(kovra::Base64Decode(rawEncoded) == rawBytes, "decode(encode(input))");
    std::string wrapped;
    const std::size_t step = size == 0 ? 1 : 1 + data[0] % 64;
    for (std::size_t i = 0; i < rawEncoded.size(); i += step) {
        wrapped += rawEncoded.substr(i, step);
        wrapped += (i / step) % 2 == 0 ? "\r\n" : "\n";
    }
    Check(kovra::Base64Decode(wrapped) == rawBytes, "line breaks are skipped");
    return 0;
}
