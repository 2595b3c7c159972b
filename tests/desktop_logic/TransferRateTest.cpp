/*
 * Tests TransferRate, which turns samples of seconds and bytes so far into a rate over a sliding
 * window of the given length, keeps a fixed average once Finish is called, and estimates seconds
 * left from a total. It also tests the rate and time texts and TotalOf, which sums the running
 * requests.
 */
#include <gtest/gtest.h>

#include "TransferRate.h"

namespace kovra::desktop {
namespace {

TEST(TransferRate, NothingKnownBeforeTwoSamples) {
    // With no samples, or only one, there is no interval to divide by, so the rate is 0 and no
    // time left is given.
    TransferRate rate;
    EXPECT_FALSE(rate.Started());
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    rate.Sample(10.0, 0);
    EXPECT_TRUE(rate.Started());
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    EXPECT_FALSE(rate.SecondsLeft(1000).has_value());
}

TEST(TransferRate, SteadyTransferGivesItsRateAndTimeLeft) {
    TransferRate rate(5.0);
    for (int i = 0; i <= 20; ++i) {
        rate.Sample(100.0 + i * 0.5, i * 500);  // 1000 bytes per second
    }
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 1000.0);
    // The last sample has 10000 bytes, so a total of 20000 leaves 10000 bytes, which is 10 s at
    // 1000 B/s.
    ASSERT_TRUE(rate.SecondsLeft(20000).has_value());
    EXPECT_DOUBLE_EQ(*rate.SecondsLeft(20000), 10.0);
    EXPECT_DOUBLE_EQ(*rate.SecondsLeft(5000), 0.0);  // past the total: nothing left
}

TEST(TransferRate, OnlyTheLastWindowCounts) {
    TransferRate rate(4.0);
    // Ten seconds at 100 B/s, then four at 1000 B/s: the window holds only the fast part.
    std::int64_t bytes = 0;
    for (int t = 0; t <= 10; ++t) {
        rate.Sample(t, bytes);
        bytes += 100;
    }
    // Undoes the loop's last step, so the fast part starts from 1000 bytes at t = 10. The window
    // from 10 to 14 then gives (5000 - 1000) / 4 = 1000.
    bytes -= 100;
    for (int t = 11; t <= 14; ++t) {
        bytes += 1000;
        rate.Sample(t, bytes);
    }
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 1000.0);
}

TEST(TransferRate, ASingleBurstIsSmoothedOverTheWindow) {
    TransferRate rate(5.0);
    for (int t = 0; t <= 5; ++t) {
        rate.Sample(t, t * 100);
    }
    rate.Sample(5.1, 500 + 1000);  // one big block lands
    // Over 5.1 s from the window's start at 0.1 -> sample at 0: (1500 - 0) / 5.1, not 10000 B/s.
    EXPECT_NEAR(rate.BytesPerSecond(), 1500.0 / 5.1, 1e-9);
}

TEST(TransferRate, FinishedRequestShowsItsAverage) {
    TransferRate rate(2.0);
    rate.Sample(1.0, 0);
    rate.Sample(2.0, 100);
    rate.Sample(3.0, 5000);
    // The average runs from the first sample at 1.0 s to the end at 5.0 s, not over the 2 s
    // window.
    rate.Finish(5.0, 8000);
    EXPECT_TRUE(rate.Finished());
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 2000.0);  // 8000 bytes over 4 s
    EXPECT_FALSE(rate.SecondsLeft(100000).has_value());
    rate.Sample(6.0, 100000);  // after the end: ignored
    // A second Finish does not move the average either.
    rate.Finish(7.0, 100000);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 2000.0);
}

TEST(TransferRate, RequestFinishedAtOnceHasNoRate) {
    TransferRate rate;
    // A finish with no earlier sample has no duration, so there is no rate.
    rate.Finish(3.0, 0);
    EXPECT_TRUE(rate.Finished());
    EXPECT_EQ(rate.BytesPerSecond(), 0);
}

TEST(TransferRate, SampleFromThePastIsIgnored) {
    TransferRate rate(10.0);
    rate.Sample(1.0, 0);
    rate.Sample(3.0, 2000);
    // Its time is before the last sample's, so it is dropped and the rate stays (2000 - 0) / (3 -
    // 1).
    rate.Sample(2.0, 99999);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 1000.0);
}

TEST(TransferRate, Texts) {
    // Below 1024 the rate is shown in whole bytes. From 1024 on it has one decimal in steps of
    // 1024, GB is the largest unit, and negative rates show as 0.
    const std::pair<double, const char*> rates[] = {{0, "0 B/s"},
                                                    {-3, "0 B/s"},
                                                    {512, "512 B/s"},
                                                    {1023.4, "1023 B/s"},
                                                    {1024, "1.0 KB/s"},
                                                    {12.3 * 1024, "12.3 KB/s"},
                                                    {1.5 * 1048576, "1.5 MB/s"},
                                                    {2.0 * 1073741824, "2.0 GB/s"},
                                                    {4096.0 * 1073741824, "4096.0 GB/s"}};
    for (const auto& [value, text] : rates) {
        EXPECT_EQ(RateText(value), text) << value;
    }
    // Fractions of a second count up (4.2 gives 0:05). 3723 s gains an hours field (1:02:03) while
    // 754 s stays minutes and seconds, and negatives show as 0:00.
    const std::pair<double, const char*> times[] = {{0, "0:00"},  {4.2, "0:05"},  {59, "0:59"},
                                                    {60, "1:00"}, {754, "12:34"}, {3723, "1:02:03"},
                                                    {-1, "0:00"}};
    for (const auto& [value, text] : times) {
        EXPECT_EQ(TimeLeftText(value), text) << value;
    }
}

}  // namespace
}  // namespace kovra::desktop

namespace kovra::desktop {
namespace {

TEST(TotalOf, RatesAddUpAndTheTimeLeftIsAllBytesAtTheTotalRate) {
    // Each running entry pairs a rate with the bytes it has left, as the cases show: {1000, 5000}
    // gives 1000 B/s and 5 s.
    struct Case {
        std::vector<RunningRequest> running;
        double rate;
        std::optional<double> left;
    };
    // Time left is all the bytes left over the summed rate, so {0, 4000} with {2000, 0} gives 4000
    // / 2000 = 2 s. With no rate at all there is no time left.
    const Case cases[] = {
        {{}, 0, std::nullopt},
        {{{1000, 5000}}, 1000, 5.0},
        {{{1000, 5000}, {3000, 3000}}, 4000, 2.0},
        // A request whose rate is not known yet still has its bytes to move.
        {{{0, 4000}, {2000, 0}}, 2000, 2.0},
        {{{0, 4000}}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const QueueTotal total = TotalOf(c.running);
        EXPECT_DOUBLE_EQ(total.bytesPerSecond, c.rate);
        EXPECT_EQ(total.secondsLeft, c.left);
    }
}

}  // namespace
}  // namespace kovra::desktop
