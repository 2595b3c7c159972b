#include <gtest/gtest.h>

#include "QuickConnectCheck.h"

namespace kovra::desktop {
namespace {

struct Case {
    QuickConnectFields bar;
    const char* message;  // nullptr: all four pass
};

TEST(QuickConnectCheck, FirstFailingBoxInOrder) {
    const Case cases[] = {
        {{"", "", "", ""}, kHostMissing},
        {{"h", "", "", ""}, kUserMissing},
        {{"h", "u", "", "21"}, kPasswordMissing},
        {{"", "u", "p", "21"}, kHostMissing},
        {{"h", "u", "p", ""}, kPortInvalid},
        {{" ", " ", " ", "21"}, nullptr},  // blanks count as text
        {{"h", "u", "p", "0"}, kPortInvalid},
        {{"h", "u", "p", "65536"}, kPortInvalid},
        {{"h", "u", "p", "99999999999"}, kPortInvalid},
        {{"h", "u", "p", "2a1"}, kPortInvalid},  // pasted text
        {{"h", "u", "p", " 21"}, kPortInvalid},
        {{"h", "u", "p", "1"}, nullptr},
        {{"h", "u", "p", "65535"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto problem = QuickConnectProblem(c.bar);
        if (c.message == nullptr) {
            EXPECT_FALSE(problem.has_value()) << c.bar.port << " " << problem.value_or("");
        } else {
            ASSERT_TRUE(problem.has_value()) << c.bar.host << "/" << c.bar.port;
            EXPECT_EQ(*problem, c.message);
        }
    }
}

TEST(QuickConnectCheck, PortKeysAreDigitsBackspaceAndDelete) {
    for (char32_t c = U'0'; c <= U'9'; ++c) {
        EXPECT_TRUE(PortKeyAccepted(c));
    }
    EXPECT_TRUE(PortKeyAccepted(8));
    EXPECT_TRUE(PortKeyAccepted(127));
    for (char32_t c : {U'a', U'Z', U' ', U'-', U'+', U'.', U'\u0663' /* Arabic-Indic three */}) {
        EXPECT_FALSE(PortKeyAccepted(c)) << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
}  // namespace kovra::desktop
