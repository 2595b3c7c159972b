/*
 * Tests the Base64 helpers. The encoder is checked against known vectors and must never break
 * lines. The decoder is lenient: it skips line breaks and every character outside the alphabet,
 * and it stops at the first '='. A trailing group of values only yields bytes when padding follows
 * it. A final round trip grows a buffer from empty to 259 bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/Base64.h"

namespace kovra {
namespace {

// Copies each char into a byte, so tests can write their inputs as plain text.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Turns decoded bytes back into text, so results compare directly with the readable expected
// strings.
std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Base64Case {
    std::string plain;
    std::string encoded;
};

// RFC 4648 section 10, plus bytes that use the last two letters of the alphabet.
const Base64Case kRfcCases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/"},
    {std::string("\0\0\0", 3), "AAAA"},
};

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    for (const Base64Case& c : kRfcCases) {
        EXPECT_EQ(Base64Encode(Bytes(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(Text(Base64Decode(c.encoded)), c.plain) << c.encoded;
    }
}

TEST(Base64, DecodingSkipsLineBreaksAnywhere) {
    EXPECT_EQ(Text(Base64Decode("Zm9v\r\nYmFy")), "foobar");
    EXPECT_EQ(Text(Base64Decode("\r\nZ\rm\n9\r\nvYg==\r\n")), "foob");
    EXPECT_EQ(Text(Base64Decode("Zm\n8=")), "fo");
}

// Anything after the first '=' is ignored, even valid groups; "=Zm9v" therefore decodes to
// nothing.
TEST(Base64, DecodingStopsAtTheFirstEqualsSign) {
    EXPECT_EQ(Text(Base64Decode("Zm8=Zm9v")), "fo");
    EXPECT_EQ(Text(Base64Decode("Zg==Zm9v")), "f");
    EXPECT_EQ(Text(Base64Decode("=Zm9v")), "");
    // Three pending values give two bytes, two give one, one gives none.
    EXPECT_EQ(Text(Base64Decode("Zm9vYmE=")), "fooba");
    // A single '=' is enough to flush the pending values: "Y" and "g" are two pending values,
    // giving the one byte 'b'.
    EXPECT_EQ(Text(Base64Decode("Zm9vYg=")), "foob");
    EXPECT_EQ(Text(Base64Decode("Zm9vY=")), "foo");
}

// Without any '=', the pending values at the end are dropped. "Zm9vYg" stops at "foo", while
// "Zm9vYg==" gives "foob".
TEST(Base64, ValuesLeftWithoutTheirPaddingGiveNoByte) {
    EXPECT_EQ(Text(Base64Decode("Zm9vYg")), "foo");
    EXPECT_EQ(Text(Base64Decode("Zm9vYmE")), "foo");
}

TEST(Base64, CharactersOutsideTheAlphabetAreSkipped) {
    // Space, tab, '-' and '!' are all outside the alphabet and simply skipped.
    EXPECT_EQ(Text(Base64Decode(" Zm9v\tYm-Fy!")), "foobar");
    // The explicit length of 5 keeps the embedded NUL, and the "9v" after it, inside the
    // std::string.
    EXPECT_EQ(Text(Base64Decode(std::string("Zm\0"
                                            "9v",
                                            5))),
              "foo");
    // Bytes with the high bit set are skipped like any other non-alphabet character.
    EXPECT_EQ(Text(Base64Decode("\xff\x80Zm9v")), "foo");
}

// The check runs before each push, so lengths 0 to 259 are covered. The pushed values go 255 down
// to 0, then wrap to 255..252, so every byte value appears.
TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all;
    for (int length = 0; length < 260; ++length) {
        const std::string encoded = Base64Encode(all);
        // Four characters per started group of three bytes. At 259 bytes this is (259 + 2) / 3 * 4
        // = 348.
        EXPECT_EQ(encoded.size(), (all.size() + 2) / 3 * 4);
        EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(Base64Decode(encoded), all) << length;
        all.push_back(static_cast<std::uint8_t>(255 - length));
    }
}

}  // namespace
}  // namespace kovra
