// Batches of listing lines: full batches, the delay after a batch's first line and the rest at
// the end, with the clock given by the test.

#include "core/Batcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kovra {
namespace {

using namespace std::chrono_literals;
using LineBatcher = Batcher<std::string>;
using LineBatch = LineBatcher::Batch;
using Clock = LineBatcher::Clock;

class Batches {
  public:
    LineBatcher::Clock::time_point t0 = Clock::now();
    std::vector<std::vector<std::string>> sent;
    std::function<void(LineBatch)> Sink() {
        return [this](LineBatch batch) {
            ASSERT_TRUE(batch);
            sent.push_back(*batch);
        };
    }
    std::vector<std::string> Joined() const {
        std::vector<std::string> all;
        for (const auto& b : sent) {
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }
};

TEST(LineBatcher, SendsFullBatchesAndTheRestAtTheEndInOrder) {
    Batches b;
    LineBatcher batcher(b.Sink());
    std::vector<std::string> lines;
    for (int i = 0; i < 4500; ++i) {
        lines.push_back("line " + std::to_string(i));
        batcher.Add(lines.back(), b.t0);  // all at once: only the size makes a batch due
    }
    ASSERT_EQ(b.sent.size(), 2u);
    EXPECT_EQ(b.sent[0].size(), 2000u);
    EXPECT_EQ(b.sent[1].size(), 2000u);
    EXPECT_EQ(batcher.Pending(), 500u);
    batcher.SendRest();
    ASSERT_EQ(b.sent.size(), 3u);
    EXPECT_EQ(b.sent[2].size(), 500u);
    EXPECT_EQ(batcher.Pending(), 0u);
    EXPECT_EQ(batcher.BatchesSent(), 3u);
    EXPECT_EQ(b.Joined(), lines);
}

TEST(LineBatcher, ABatchIsDueTheDelayAfterItsFirstLine) {
    Batches b;
    LineBatcher batcher(b.Sink(), 100, 50ms);
    batcher.Add("a", b.t0);
    batcher.Add("b", b.t0 + 30ms);
    batcher.SendIfDue(b.t0 + 49ms);
    EXPECT_TRUE(b.sent.empty());
    batcher.SendIfDue(b.t0 + 50ms);
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0], (std::vector<std::string>{"a", "b"}));

    // The next batch's clock starts at its own first line, not at the last send.
    batcher.Add("c", b.t0 + 200ms);
    batcher.SendIfDue(b.t0 + 249ms);
    EXPECT_EQ(b.sent.size(), 1u);
    batcher.Add("d", b.t0 + 250ms);  // a line that arrives late sends its batch itself
    ASSERT_EQ(b.sent.size(), 2u);
    EXPECT_EQ(b.sent[1], (std::vector<std::string>{"c", "d"}));
}

TEST(LineBatcher, EmptyLinesAreLinesLikeAnyOther) {
    Batches b;
    LineBatcher batcher(b.Sink(), 2, 50ms);
    batcher.Add("", b.t0);
    batcher.Add("x", b.t0);
    batcher.Add("", b.t0);
    batcher.SendRest();
    ASSERT_EQ(b.sent.size(), 2u);
    EXPECT_EQ(b.Joined(), (std::vector<std::string>{"", "x", ""}));
}

TEST(LineBatcher, NothingPendingSendsNothing) {
    Batches b;
    LineBatcher batcher(b.Sink());
    batcher.SendIfDue(b.t0 + 1h);
    batcher.SendRest();
    EXPECT_TRUE(b.sent.empty());
    batcher.Add("only", b.t0);
    batcher.SendRest();
    batcher.SendRest();
    batcher.SendIfDue(b.t0 + 1h);
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(batcher.BatchesSent(), 1u);
}

TEST(LineBatcher, OneLineBatchesWhenTheSizeIsOne) {
    Batches b;
    LineBatcher batcher(b.Sink(), 1, 1h);
    batcher.Add("a", b.t0);
    batcher.Add("b", b.t0);
    EXPECT_EQ(b.sent, (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
}

}  // namespace
}  // namespace kovra
