#include <gtest/gtest.h>

#include <string>

#include "SitesTestSupport.h"
#include "settings/PasswordCipher.h"

namespace kovra {
namespace {

using test::SharedKey;
using test::TestKeyStore;

TEST(PasswordCipher, EmptyTextIsStoredAsTheEmptyString) {
    const Result<std::string> encrypted = EncryptText(SharedKey(), "");
    ASSERT_TRUE(encrypted.Ok());
    EXPECT_EQ(encrypted.value, "");
    EXPECT_EQ(DecryptText(SharedKey(), ""), "");
}

struct SizeCase {
    std::size_t plainBytes;
    std::size_t base64Chars;
    std::size_t trailingEquals;
};

// With a 1024-bit key a block is 128 bytes and carries 117 bytes of text.
const SizeCase kSizeCases[] = {
    {1, 172, 1},   {116, 172, 1}, {117, 172, 1},  {118, 344, 2},
    {234, 344, 2}, {235, 512, 0}, {936, 1368, 2},
};

TEST(PasswordCipher, EachChunkOfTextBecomesOneBlock) {
    for (const SizeCase& c : kSizeCases) {
        std::string plain;
        for (std::size_t i = 0; i < c.plainBytes; ++i) {
            plain += static_cast<char>('a' + i % 26);
        }
        const Result<std::string> encrypted = EncryptText(SharedKey(), plain);
        ASSERT_TRUE(encrypted.Ok()) << c.plainBytes;
        const std::string& text = encrypted.value;
        EXPECT_EQ(text.size(), c.base64Chars) << c.plainBytes;
        const std::size_t lastNonPad = text.find_last_not_of('=');
        EXPECT_EQ(text.size() - 1 - lastNonPad, c.trailingEquals) << c.plainBytes;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(DecryptText(SharedKey(), text), plain) << c.plainBytes;
    }
}

TEST(PasswordCipher, EveryByteValueSurvives) {
    std::string plain;
    for (int i = 0; i < 256; ++i) {
        plain += static_cast<char>(i);
    }
    plain += "pässwörd €";
    const Result<std::string> encrypted = EncryptText(SharedKey(), plain);
    ASSERT_TRUE(encrypted.Ok());
    EXPECT_EQ(DecryptText(SharedKey(), encrypted.value), plain);
}

TEST(PasswordCipher, EncryptionIsRandomised) {
    const std::string first = EncryptText(SharedKey(), "secret").value;
    const std::string second = EncryptText(SharedKey(), "secret").value;
    EXPECT_NE(first, second);
    EXPECT_EQ(DecryptText(SharedKey(), first), "secret");
    EXPECT_EQ(DecryptText(SharedKey(), second), "secret");
}

TEST(PasswordCipher, TextOverEightBlocksIsRefusedNotCut) {
    EXPECT_EQ(MaxPlaintextSize(SharedKey()), 936u);
    const Result<std::string> encrypted = EncryptText(SharedKey(), std::string(937, 'x'));
    EXPECT_FALSE(encrypted.Ok());
    EXPECT_EQ(encrypted.status.Message(), "Failed to encrypt string");
    EXPECT_EQ(encrypted.value, "");
}

TEST(PasswordCipher, WithoutKeyEncryptionFailsAndDecryptionIsEmpty) {
    const ExchangeKey none;
    const Result<std::string> encrypted = EncryptText(none, "secret");
    EXPECT_FALSE(encrypted.Ok());
    EXPECT_EQ(encrypted.status.Message(), "Failed to encrypt string");
    EXPECT_EQ(DecryptText(none, EncryptText(SharedKey(), "secret").value), "");
}

TEST(PasswordCipher, AValueFromAnotherKeyStoreReadsAsEmpty) {
    const TestKeyStore other;
    for (const std::string& plain :
         {std::string("secret"), std::string(117, 'p'), std::string(300, 'q')}) {
        const std::string stored = EncryptText(other.Key(), plain).value;
        ASSERT_EQ(DecryptText(other.Key(), stored), plain);
        EXPECT_EQ(DecryptText(SharedKey(), stored), "") << plain.size();
    }
}

TEST(PasswordCipher, DamagedValuesReadAsEmpty) {
    const std::string plain(200, 'z');  // two blocks
    const std::string stored = EncryptText(SharedKey(), plain).value;
    ASSERT_EQ(stored.size(), 344u);
    std::vector<std::string> damaged;
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{40}, std::size_t{171}, std::size_t{200}, std::size_t{339}}) {
        std::string copy = stored;
        copy[at] = copy[at] == 'A' ? 'B' : 'A';  // changes bits of one block
        damaged.push_back(copy);
    }
    damaged.push_back(stored.substr(0, 172));                       // first block only: cut text
    damaged.push_back(stored.substr(0, 340) + "==");                // last block short of bytes
    damaged.push_back(stored.substr(172) + stored.substr(0, 172));  // blocks swapped
    damaged.push_back("not base64 at all");
    damaged.push_back("====");
    // Nine good blocks: more than the writer ever makes.
    std::vector<std::uint8_t> nine =
        Base64Decode(EncryptText(SharedKey(), std::string(936, 'n')).value);
    const std::vector<std::uint8_t> one = Base64Decode(EncryptText(SharedKey(), "n").value);
    nine.insert(nine.end(), one.begin(), one.end());
    ASSERT_EQ(nine.size(), 9u * 128u);
    damaged.push_back(Base64Encode(nine));
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_EQ(DecryptText(SharedKey(), damaged[i]), "") << "case " << i;
    }
}

TEST(PasswordCipher, LineBreaksInAStoredValueAreIgnored) {
    const std::string stored = EncryptText(SharedKey(), "wrapped secret").value;
    std::string wrapped;
    for (std::size_t i = 0; i < stored.size(); i += 64) {
        wrapped += stored.substr(i, 64) + "\r\n";
    }
    EXPECT_EQ(DecryptText(SharedKey(), wrapped), "wrapped secret");
}

}  // namespace
}  // namespace kovra
