// Reading the PASV reply and writing the PORT command.

#include <gtest/gtest.h>

#include "core/DataConnection.h"

namespace kovra {
namespace {

struct PassiveCase {
    const char* line;
    bool valid;
    const char* host;
    int port;
};

class PassiveReply : public ::testing::TestWithParam<PassiveCase> {};

TEST_P(PassiveReply, IsReadAsItStands) {
    const auto& c = GetParam();
    auto address = ParsePassiveReply(c.line);
    ASSERT_EQ(address.has_value(), c.valid) << c.line;
    if (c.valid) {
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PassiveReply,
    ::testing::Values(
        PassiveCase{"227 Entering Passive Mode (192,168,1,2,19,137)", true, "192.168.1.2", 5001},
        PassiveCase{"227 Entering Passive Mode (127,0,0,1,4,1).", true, "127.0.0.1", 1025},
        PassiveCase{"227 ok (10,0,0,1,255,255) and more text", true, "10.0.0.1", 65535},
        PassiveCase{"227 (1,2,3,4, 7, 8)", true, "1.2.3.4", 7 * 256 + 8},
        PassiveCase{"227 Entering Passive Mode 192,168,1,2,19,137", false, "", 0},
        PassiveCase{"227 (192,168,1,2,19)", false, "", 0},
        PassiveCase{"227 (192,168,1,2,x,137)", false, "", 0},
        PassiveCase{"227 (192,168,1,2,19,)", false, "", 0},
        PassiveCase{"227 (1234567890123456,0,0,1,4,1)", false, "", 0},
        PassiveCase{"227 (1,2,3,4,256,1)", false, "", 0},
        PassiveCase{"200 (192,168,1,2,19,137)", false, "", 0}, PassiveCase{"", false, "", 0}));

TEST(PortCommand, ReplacesDotsAndAppendsTheBytes) {
    const struct {
        const char* address;
        int high;
        int low;
        const char* command;
    } cases[] = {
        {"10.0.0.5", 20, 100, "PORT 10,0,0,5,20,100"},
        {"127.0.0.1", 0, 0, "PORT 127,0,0,1,0,0"},
        {"192.168.100.254", 255, 255, "PORT 192,168,100,254,255,255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortCommand(c.address, c.high, c.low), c.command) << c.address;
    }
}

}  // namespace
}  // namespace kovra
