// The digest a server offers for its files: the strongest of HASH's algorithms or the older
// commands, chosen from FEAT, and the digest read from its 213 reply.

#include "core/FileDigest.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

const std::string kSha256(64, 'a');
const std::string kSha1(40, 'b');

TEST(FileDigest, TheStrongestOfferedDigestIsAskedFor) {
    struct Case {
        std::vector<std::string> feat;  // the lines between the reply's frame
        const char* choose;             // "" when none is needed
        const char* verb;               // "" when nothing can be asked
    };
    const Case cases[] = {
        // HASH names the algorithm in use with '*'; another must be chosen first.
        {{" HASH SHA-1;SHA-256*;MD5"}, "", "HASH"},
        {{" HASH SHA-1*;sha-256;MD5"}, "OPTS HASH SHA-256", "HASH"},
        {{" HASH MD5*;CRC32"}, "", "HASH"},
        {{" XMD5", " XSHA1"}, "", "XSHA1"},
        {{" XSHA256", " HASH CRC32*"}, "", "XSHA256"},
        {{" HASH CRC32*"}, "", ""},
        {{" MDTM", " SIZE"}, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> reply = {"211-Features:"};
        reply.insert(reply.end(), c.feat.begin(), c.feat.end());
        reply.push_back("211 End");
        const std::optional<DigestCommand> command = DigestCommandFor(FeaturesOf(reply));
        SCOPED_TRACE(::testing::PrintToString(c.feat));
        if (*c.verb == '\0') {
            EXPECT_FALSE(command.has_value());
            continue;
        }
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->verb, c.verb);
        EXPECT_EQ(command->choose, c.choose);
    }
}

TEST(FileDigest, IsReadFromTheReplyInLowerCase) {
    struct Case {
        std::string reply;
        DigestAlgorithm algorithm;
        std::optional<std::string> digest;
    };
    const std::string upper(64, 'A');
    const Case cases[] = {
        {"213 SHA-256 0-1023 " + kSha256 + " file.bin", DigestAlgorithm::kSha256, kSha256},
        {"213 " + upper, DigestAlgorithm::kSha256, kSha256},
        {"213 " + kSha1 + " name with blanks", DigestAlgorithm::kSha1, kSha1},
        // A digest of another length, or none at all, is no answer.
        {"213 " + kSha1, DigestAlgorithm::kSha256, std::nullopt},
        {"213 SHA-256 0-1023", DigestAlgorithm::kSha256, std::nullopt},
        {"213 " + std::string(63, 'a') + "g", DigestAlgorithm::kSha256, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigestOfReply(c.reply, c.algorithm), c.digest) << c.reply;
    }
    EXPECT_STREQ(DigestName(DigestAlgorithm::kSha256), "SHA-256");
}

}  // namespace
}  // namespace kovra
