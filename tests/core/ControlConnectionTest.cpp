// The control connection's reply reader over a real connection: what counts as a reply.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/ControlConnection.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

struct ReplyCase {
    std::vector<std::string> sent;  // by the server, each with CR LF, then it closes
    std::optional<int> code;        // of the final reply read; nothing when none is whole
    std::vector<std::string> lines;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.sent);
}

class FinalReply : public ::testing::TestWithParam<ReplyCase> {};

// Three digits open a reply only when the first is 1 to 5 (RFC 959); a line such as "945 ..."
// is text, logged and passed over like any other, never a final reply of code 945 or 0.
TEST_P(FinalReply, OnlyCodesFrom100To599OpenAReply) {
    const ReplyCase& c = GetParam();
    test::ScriptedServer server({{.reply = c.sent, .close = true}});
    std::vector<std::string> logged;
    ControlConnection control([&](const std::string& text, LogColour colour) {
        if (colour == LogColour::kBlue) {
            logged.push_back(text);
        }
    });
    control.Connect("127.0.0.1", server.Port(), 10s);
    const std::optional<Reply> reply = control.ReadFinalReply(10s);
    ASSERT_EQ(reply.has_value(), c.code.has_value());
    if (reply) {
        EXPECT_EQ(reply->code, *c.code);
        EXPECT_EQ(reply->lines, c.lines);
    }
    // Every line that came is logged as it came, the text lines too.
    EXPECT_EQ(logged, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FinalReply,
    ::testing::Values(
        // Found by fuzzing: the 945 line was taken as the transfer's final reply.
        ReplyCase{
            {"150 Here comes the listing.", "945 Transfer complete.", "226 Transfer complete."},
            226,
            {"226 Transfer complete."}},
        ReplyCase{{"000 nothing", "699 beyond", "220 ready"}, 220, {"220 ready"}},
        ReplyCase{{"600-not a block", "230-Welcome", "999 inside the block", "230 Logged in"},
                  230,
                  {"230-Welcome", "999 inside the block", "230 Logged in"}},
        ReplyCase{{"100 lowest", "599 highest"}, 599, {"599 highest"}},
        ReplyCase{{"945 Transfer complete."}, std::nullopt, {}}));

}  // namespace
}  // namespace kovra
