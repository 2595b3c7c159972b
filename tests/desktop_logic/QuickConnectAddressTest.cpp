// The quick-connect bar's protocol apart from its widgets: the port that follows a pick of the
// protocol, and an address typed into the host box taken apart.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ProtocolChoice.h"
#include "QuickConnectAddress.h"

namespace kovra::desktop {
namespace {

// Only a port left at the other protocol's usual one moves.
TEST(ProtocolChoice, ThePortFollowsThePick) {
    struct Case {
        Protocol chosen;
        Encryption encryption;
        const char* port;
        const char* expected;  // nullptr: stays
    };
    const Case cases[] = {
        {Protocol::kSftp, Encryption::kPlain, "21", "22"},
        {Protocol::kSftp, Encryption::kImplicit, "990", "22"},
        {Protocol::kSftp, Encryption::kPlain, "2121", nullptr},
        {Protocol::kSftp, Encryption::kPlain, "22", nullptr},
        {Protocol::kSftp, Encryption::kPlain, "", nullptr},
        {Protocol::kFtp, Encryption::kPlain, "22", "21"},
        {Protocol::kFtp, Encryption::kExplicitRequired, "22", "21"},
        {Protocol::kFtp, Encryption::kImplicit, "22", "990"},
        {Protocol::kFtp, Encryption::kPlain, "2222", nullptr},
        {Protocol::kFtp, Encryption::kPlain, "21", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + (c.chosen == Protocol::kSftp ? " to SFTP" : " to FTP"));
        const std::optional<std::string> moved =
            PortAfterProtocolChange(c.chosen, c.encryption, c.port);
        if (c.expected == nullptr) {
            EXPECT_FALSE(moved.has_value()) << *moved;
        } else {
            EXPECT_EQ(moved, std::optional<std::string>(c.expected));
        }
    }
    EXPECT_TRUE(EncryptionApplies(Protocol::kFtp));
    EXPECT_FALSE(EncryptionApplies(Protocol::kSftp));
}

TEST(QuickConnectAddress, TheAddressPicksProtocolPortAndLogin) {
    struct Case {
        const char* typed;
        const char* port;  // the port box before
        Encryption encryption;
        QuickConnectFields expected;
    };
    using E = Encryption;
    using P = Protocol;
    const Case cases[] = {
        {"sftp://host:2222", "21", E::kPlain, {"host", "u", "pw", "2222", E::kPlain, P::kSftp}},
        {"sftp://host", "21", E::kPlain, {"host", "u", "pw", "22", E::kPlain, P::kSftp}},
        {"SFTP://Host", "21", E::kPlain, {"Host", "u", "pw", "22", E::kPlain, P::kSftp}},
        // A port of the user's own stays when the address names none.
        {"sftp://host", "2200", E::kPlain, {"host", "u", "pw", "2200", E::kPlain, P::kSftp}},
        {"sftp://host/pub/", "21", E::kPlain, {"host", "u", "pw", "22", E::kPlain, P::kSftp}},
        {"sftp://joe@host", "21", E::kPlain, {"host", "joe", "pw", "22", E::kPlain, P::kSftp}},
        {"sftp://joe:s3cret@host:22",
         "21",
         E::kPlain,
         {"host", "joe", "s3cret", "22", E::kPlain, P::kSftp}},
        {"sftp://me@example.org@host",
         "21",
         E::kPlain,
         {"host", "me@example.org", "pw", "22", E::kPlain, P::kSftp}},
        {"sftp://[::1]:2222", "21", E::kPlain, {"::1", "u", "pw", "2222", E::kPlain, P::kSftp}},
        {"sftp://[fe80::1]", "21", E::kPlain, {"fe80::1", "u", "pw", "22", E::kPlain, P::kSftp}},
        // ftp:// keeps the bar's encryption and moves SSH's port back.
        {"ftp://host",
         "22",
         E::kExplicitRequired,
         {"host", "u", "pw", "21", E::kExplicitRequired, P::kFtp}},
        {"ftp://host:2121", "21", E::kPlain, {"host", "u", "pw", "2121", E::kPlain, P::kFtp}},
        {"ftps://host", "21", E::kPlain, {"host", "u", "pw", "990", E::kImplicit, P::kFtp}},
        {"ftps://host", "22", E::kPlain, {"host", "u", "pw", "990", E::kImplicit, P::kFtp}},
        {"ftps://host:6990", "21", E::kPlain, {"host", "u", "pw", "6990", E::kImplicit, P::kFtp}},
        // Without a scheme the host is the host.
        {"host", "21", E::kPlain, {"host", "u", "pw", "21", E::kPlain, P::kFtp}},
        {"fe80::1", "21", E::kPlain, {"fe80::1", "u", "pw", "21", E::kPlain, P::kFtp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto resolved =
            ResolveQuickConnectAddress({c.typed, "u", "pw", c.port, c.encryption, P::kFtp});
        ASSERT_TRUE(std::holds_alternative<QuickConnectFields>(resolved))
            << std::get<std::string>(resolved);
        const QuickConnectFields& got = std::get<QuickConnectFields>(resolved);
        EXPECT_EQ(got.host, c.expected.host);
        EXPECT_EQ(got.username, c.expected.username);
        EXPECT_EQ(got.password, c.expected.password);
        EXPECT_EQ(got.port, c.expected.port);
        EXPECT_EQ(got.encryption, c.expected.encryption);
        EXPECT_EQ(got.protocol, c.expected.protocol);
    }
}

// An address that names no host, or a port that is none, is refused with the reason.
TEST(QuickConnectAddress, AnIncompleteAddressIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"sftp://", "The address names no host."},
        {"sftp://host:", "The port in the address is not a number from 1 to 65535."},
        {"ftp://host:99999", "The port in the address is not a number from 1 to 65535."},
    };
    for (const auto& [typed, reason] : cases) {
        const auto resolved = ResolveQuickConnectAddress({typed, "u", "pw", "21"});
        ASSERT_TRUE(std::holds_alternative<std::string>(resolved)) << typed;
        EXPECT_EQ(std::get<std::string>(resolved), reason) << typed;
    }
}

TEST(QuickConnectAddress, AnotherSchemeIsRefused) {
    for (const char* typed : {"http://host", "ssh://host", "://host", "scp://h:22"}) {
        const auto resolved = ResolveQuickConnectAddress({typed, "u", "pw", "21"});
        ASSERT_TRUE(std::holds_alternative<std::string>(resolved)) << typed;
        EXPECT_EQ(std::get<std::string>(resolved),
                  "The address must start with ftp://, ftps:// or sftp://.")
            << typed;
    }
}

}  // namespace
}  // namespace kovra::desktop
