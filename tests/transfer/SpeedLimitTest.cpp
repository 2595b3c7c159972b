// The program's speed caps: rates written as curl takes them, transfers held to the cap over their
// whole run, one cap shared by every transfer of a direction, and a cap changed while a transfer
// runs.

#include <gtest/gtest.h>

#include <thread>

#include "TransferHarness.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"
#include "transfer/RateLimit.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::RouteTo;
using test::TransferHarness;
using test::WriteFile;

constexpr std::int64_t kMiB = 1 << 20;

TEST(SpeedLimit, RatesAreWrittenAsCurlTakesThem) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"0", 0},
        {"1000", 1000},
        {"500K", 500 * 1024},
        {"500k", 500 * 1024},
        {"2M", 2 * kMiB},
        {"1G", 1024 * kMiB},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"2MB", std::nullopt},
        {"1.5M", std::nullopt},
        {"-1", std::nullopt},
        {"2T", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9999999999999G", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseRate(c.text), c.bytes) << c.text;
    }
}

TransferOptions Capped(const std::shared_ptr<SpeedLimits>& limits) {
    TransferOptions options;
    options.limits = limits;
    return options;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct CapCase {
    bool upload;
    std::int64_t cap;  // bytes a second
};

class CappedTransfer : public ::testing::TestWithParam<CapCase> {};

// Three seconds' worth at the cap takes three seconds from the first byte, within 5 %.
TEST_P(CappedTransfer, ATransferKeepsToTheCapOverItsWholeRun) {
    const CapCase c = GetParam();
    const std::string data = test::RandomBytes(static_cast<std::size_t>(3 * c.cap), 7);
    auto server = test::StartPyFtpd();
    test::TempDir local;
    const fs::path source = (c.upload ? local.Path() : server->Root()) / "capped.bin";
    const fs::path target = (c.upload ? server->Root() : local.Path()) / "capped.bin";
    WriteFile(source, data);
    auto limits = std::make_shared<SpeedLimits>();
    (c.upload ? limits->upload : limits->download).Set(c.cap);
    TransferHarness h;
    const auto row = test::SelectedRow("capped.bin", false, static_cast<std::int64_t>(data.size()),
                                       c.upload ? source.string() : "");
    auto started = h.Start(c.upload, {row}, RouteTo(*server, local.Path()), Capped(limits));
    // The clock starts with the first bytes: how long the login takes is not the cap's doing.
    while (h.Entry(started.entry).progress == 0 && !started.worker->WaitFinished(0ms)) {
        std::this_thread::sleep_for(5ms);
    }
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.Finish(started));
    const double seconds = Seconds(begin);
    EXPECT_TRUE(ReadFile(target) == data) << "not byte-identical";
    const double rate = static_cast<double>(data.size()) / seconds;
    EXPECT_GT(rate, 0.95 * static_cast<double>(c.cap)) << seconds << " s";
    EXPECT_LT(rate, 1.05 * static_cast<double>(c.cap)) << seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(SpeedLimit, CappedTransfer,
                         ::testing::Values(CapCase{false, kMiB}, CapCase{false, 5 * kMiB},
                                           CapCase{true, 5 * kMiB}),
                         [](const auto& info) {
                             return std::string(info.param.upload ? "Upload" : "Download") +
                                    std::to_string(info.param.cap / kMiB) + "MiB";
                         });

// Two downloads at once share the one cap: together they move what one alone would.
TEST(SpeedLimit, TransfersRunningAtOnceShareTheCap) {
    const std::int64_t cap = 2 * kMiB;
    auto server = test::StartPyFtpd();
    const std::string first = test::RandomBytes(static_cast<std::size_t>(3 * kMiB), 1);
    const std::string second = test::RandomBytes(static_cast<std::size_t>(3 * kMiB), 2);
    WriteFile(server->Root() / "first.bin", first);
    WriteFile(server->Root() / "second.bin", second);
    auto limits = std::make_shared<SpeedLimits>();
    limits->download.Set(cap);
    test::TempDir local;
    TransferHarness h;
    const auto begin = std::chrono::steady_clock::now();
    auto a = h.Start(false, {test::SelectedRow("first.bin", false, 3 * kMiB)},
                     RouteTo(*server, local.Path()), Capped(limits));
    auto b = h.Start(false, {test::SelectedRow("second.bin", false, 3 * kMiB)},
                     RouteTo(*server, local.Path()), Capped(limits));
    ASSERT_TRUE(h.Finish(a));
    ASSERT_TRUE(h.Finish(b));
    const double rate = static_cast<double>(6 * kMiB) / Seconds(begin);
    EXPECT_GT(rate, 0.95 * static_cast<double>(cap));
    EXPECT_LT(rate, 1.05 * static_cast<double>(cap));
    EXPECT_TRUE(ReadFile(local.Path() / "first.bin") == first);
    EXPECT_TRUE(ReadFile(local.Path() / "second.bin") == second);
}

// A cap lifted while the file moves: the rest goes at full speed, instead of the 30 s the first
// cap would take.
TEST(SpeedLimit, ACapChangedWhileATransferRunsTakesHoldAtOnce) {
    auto server = test::StartPyFtpd();
    const std::string data = test::RandomBytes(static_cast<std::size_t>(30 * kMiB), 3);
    WriteFile(server->Root() / "big.bin", data);
    auto limits = std::make_shared<SpeedLimits>();
    limits->download.Set(kMiB);
    test::TempDir local;
    TransferHarness h;
    const auto begin = std::chrono::steady_clock::now();
    auto started = h.Start(false, {test::SelectedRow("big.bin", false, 30 * kMiB)},
                           RouteTo(*server, local.Path()), Capped(limits));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(started.worker->WaitFinished(0ms)) << "the cap held nothing back";
    limits->download.Set(0);
    ASSERT_TRUE(h.Finish(started));
    EXPECT_LT(Seconds(begin), 15.0);
    EXPECT_TRUE(ReadFile(local.Path() / "big.bin") == data);
}

}  // namespace
}  // namespace kovra
