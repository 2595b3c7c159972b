#include <gtest/gtest.h>

#include "core/ServerUrl.h"

namespace kovra {
namespace {

struct UrlCase {
    const char* text;
    Protocol protocol;
    bool implicitTls;
    const char* host;
    int port;              // 0: none written
    const char* user;      // nullptr: none written
    const char* password;  // nullptr: none written
    const char* path;
};

const UrlCase kUrls[] = {
    {"ftp://ftp.example.com", Protocol::kFtp, false, "ftp.example.com", 0, nullptr, nullptr, ""},
    {"FTP://Host:2121/pub/", Protocol::kFtp, false, "Host", 2121, nullptr, nullptr, "/pub/"},
    {"ftps://host", Protocol::kFtp, true, "host", 0, nullptr, nullptr, ""},
    {"sftp://tester@host:2222/home/tester", Protocol::kSftp, false, "host", 2222, "tester", nullptr,
     "/home/tester"},
    {"sftp://[2001:db8::1]:22", Protocol::kSftp, false, "2001:db8::1", 22, nullptr, nullptr, ""},
    {"ftp://[::1]", Protocol::kFtp, false, "::1", 0, nullptr, nullptr, ""},
    {"ftp://fe80::1", Protocol::kFtp, false, "fe80::1", 0, nullptr, nullptr, ""},
    // The host starts after the last "@"; escapes are decoded in the login and the path.
    {"ftp://me@home.org@host/a%20b", Protocol::kFtp, false, "host", 0, "me@home.org", nullptr,
     "/a b"},
    {"ftp://user%40x:p%3Ass@host", Protocol::kFtp, false, "host", 0, "user@x", "p:ss", ""},
    {"ftp://user:@host", Protocol::kFtp, false, "host", 0, "user", "", ""},
};

class ServerUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ServerUrls, AreTakenApart) {
    const UrlCase& c = GetParam();
    ASSERT_TRUE(IsServerUrl(c.text));
    const auto parsed = ParseServerUrl(c.text);
    ASSERT_TRUE(std::holds_alternative<ServerUrl>(parsed)) << std::get<std::string>(parsed);
    const ServerUrl& url = std::get<ServerUrl>(parsed);
    EXPECT_EQ(url.protocol, c.protocol);
    EXPECT_EQ(url.encryption == Encryption::kImplicit, c.implicitTls);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port.value_or(0), c.port);
    EXPECT_EQ(url.user, c.user ? std::optional<std::string>(c.user) : std::nullopt);
    EXPECT_EQ(url.password, c.password ? std::optional<std::string>(c.password) : std::nullopt);
    EXPECT_EQ(url.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(Written, ServerUrls, ::testing::ValuesIn(kUrls));

TEST(ServerUrl, RefusesWhatIsNoServer) {
    for (const char* text :
         {"http://host", "ftp://", "ftp://:21", "ftp://host:0", "ftp://host:65536", "ftp://host:x",
          "ftp://host:", "ftp://[::1", "ftp://[::1]x", "ftp://host/a%0d%0aDELE%20x",
          "ftp://host/%zz", "ftp://us%00er@host", "ftp://ho st"}) {
        const auto parsed = ParseServerUrl(text);
        EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    }
    EXPECT_FALSE(IsServerUrl("ftp.example.com"));
    EXPECT_FALSE(IsServerUrl("[::1]"));
}

}  // namespace
}  // namespace kovra
