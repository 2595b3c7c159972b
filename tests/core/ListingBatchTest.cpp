// Listing lines reach the window in batches: a large folder from pyftpdlib and vsftpd in both
// modes arrives whole, in order and in few calls; a server that pauses still has its earlier
// lines shown before the listing ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ScriptedSupport.h"
#include "WorkerHarness.h"
#include "core/ListingParser.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using test::Received;
using test::ScriptStep;
using test::Seen;
using test::ServerAndMode;
using test::WorkerHarness;
using namespace test::scripted;

constexpr int kEntries = 10000;

std::string EntryName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "entry-%05d", i);
    return name;
}

// The names of the entries that the lines list, in order: what the window receives.
std::vector<std::string> NamesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const auto& line : lines) {
        auto entry = ParseListingLine(line);
        EXPECT_TRUE(entry) << line;
        if (entry) {
            names.push_back(entry->name);
        }
    }
    return names;
}

// The index of the last Seen::kListStart.
std::size_t LastListStart(const std::vector<Received>& all) {
    std::size_t start = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == Seen::kListStart) {
            start = i;
        }
    }
    return start;
}

class LargeFolderListing : public ::testing::TestWithParam<ServerAndMode> {
  protected:
    void SetUp() override {
        std::string why;
        server_ = test::StartNamed(GetParam().server, &why);
        if (!server_) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << GetParam().server << " cannot run here: " << why;
            }
            GTEST_SKIP() << GetParam().server << " cannot run here: " << why;
        }
        for (int i = 0; i < kEntries; ++i) {
            test::WriteFile(server_->Root() / EntryName(i), "");
        }
        test::HandOver(server_->Root());
    }

    std::unique_ptr<test::FtpServer> server_;
};

TEST_P(LargeFolderListing, ArrivesWholeAndInOrderInFewBatches) {
    WorkerHarness h;
    h.Connect(server_->Host(), server_->Port(), server_->User(), server_->Password(),
              GetParam().mode);
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    h.Post(request::AskFolder{});
    ASSERT_TRUE(h.Settle());
    const int batchesBefore = h.ListBatches();
    const auto posted = std::chrono::steady_clock::now();
    h.Post(request::ListFolder{});
    ASSERT_TRUE(h.Settle(120s));
    const auto took = std::chrono::steady_clock::now() - posted;
    const int batches = h.ListBatches() - batchesBefore;

    auto all = h.All();
    const std::size_t start = LastListStart(all);
    ASSERT_LT(start, all.size());
    std::vector<std::string> names;
    std::size_t lastLine = start;
    std::size_t done = all.size();
    for (std::size_t i = start + 1; i < all.size(); ++i) {
        if (all[i].id == Seen::kListLine) {
            names.push_back(all[i].entry.name);
            lastLine = i;
        } else if (all[i].id == Seen::kDone && done == all.size() && all[i].outcome &&
                   all[i].outcome->operation == Operation::kList) {
            done = i;
        } else if (all[i].id == Seen::kLog) {
            EXPECT_EQ(all[i].text.rfind("The listing is incomplete", 0), std::string::npos);
        }
    }
    // Both servers send their listing sorted by name, so the order they sent is the names' order.
    std::vector<std::string> expected;
    for (int i = 0; i < kEntries; ++i) {
        expected.push_back(EntryName(i));
    }
    EXPECT_EQ(names, expected);
    ASSERT_LT(done, all.size());
    EXPECT_LT(lastLine, done);  // every row before the outcome
    ASSERT_TRUE(all[done].outcome);
    EXPECT_TRUE(all[done].outcome->ok);

    // At most 2000 lines to a batch; a smaller one only after 50 ms of its own, so the count is
    // bounded by the size and the time the listing took.
    RecordProperty("batches", batches);
    RecordProperty("milliseconds", static_cast<int>(took / 1ms));
    const int full = (kEntries + 1999) / 2000;
    const auto bound = full + 1 + static_cast<int>(took / 50ms);
    EXPECT_GE(batches, full);
    EXPECT_LE(batches, bound) << "listing took " << (took / 1ms) << " ms";
    EXPECT_LE(batches, 48) << "listing took " << (took / 1ms) << " ms";
}

INSTANTIATE_TEST_SUITE_P(Servers, LargeFolderListing, ::testing::ValuesIn(test::kServersAndModes),
                         [](const auto& info) { return test::ServerAndModeName(info.param); });

std::string RowLine(int i) {
    return "-rw-r--r-- 1 u g 3 Jan 01 00:00 row" + std::to_string(i);
}

TEST(ScriptedListingBatches, LinesBeforeAPauseArriveWithoutWaitingForTheEnd) {
    constexpr std::size_t kBefore = 10;
    constexpr std::size_t kAll = 25;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < kAll; ++i) {
        lines.push_back(RowLine(static_cast<int>(i)));
    }
    DataSide data;
    auto script = Login();
    Append(
        script,
        {{"PASV", {data.Pasv()}},
         {"LIST", {"150 Here it comes"}, 0ms, false, data.Send(lines, kBefore, 6s), {"226 Done"}}});
    test::ScriptedServer server(script);
    ConnectionWorkerOptions options;
    options.data.lineRead = 30s;  // no empty line of silence during the pause
    WorkerHarness h(options);
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    ASSERT_TRUE(h.Settle());
    h.Post(request::ListFolder{});

    // Well inside the pause: a batch held until the end would come only after it.
    ASSERT_TRUE(h.WaitForId(Seen::kListLine, static_cast<int>(kBefore), 4s));
    auto early = h.All();
    EXPECT_EQ(h.Count(Seen::kListLine), static_cast<int>(kBefore));
    EXPECT_TRUE(h.Outcomes(Operation::kList).empty());
    EXPECT_GE(h.ListBatches(), 1);
    const std::size_t start = LastListStart(early);
    ASSERT_LT(start, early.size());
    for (std::size_t i = 0; i < early.size(); ++i) {
        if (early[i].id == Seen::kListLine) {
            EXPECT_GT(i, start) << "a line before Seen::kListStart";
        }
    }

    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    std::vector<std::string> got;
    for (const auto& r : h.All()) {
        if (r.id == Seen::kListLine) {
            got.push_back(r.text);
        }
    }
    EXPECT_EQ(got, NamesOf(lines));
    EXPECT_GE(h.ListBatches(), 2);  // the lines after the pause came in a later batch
    auto outcomes = h.Outcomes(Operation::kList);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].ok);
}

TEST(ScriptedListingBatches, StartComesFirstAndTheOutcomeLast) {
    std::vector<std::string> lines;
    for (int i = 0; i < 4321; ++i) {
        lines.push_back(RowLine(i));
    }
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv()}},
                    {"LIST", {"150 Here it comes"}, 0ms, false, data.Send(lines), {"226 Done"}}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    ASSERT_TRUE(h.LogInScripted(server.Port()));
    h.Post(request::ListFolder{});
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    auto all = h.All();
    const std::size_t start = LastListStart(all);
    ASSERT_LT(start, all.size());
    std::vector<std::string> got;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == Seen::kListLine) {
            EXPECT_GT(i, start);
            got.push_back(all[i].text);
        }
    }
    EXPECT_EQ(got, NamesOf(lines));
    ASSERT_EQ(all.back().id, Seen::kDone);
    ASSERT_TRUE(all.back().outcome);
    EXPECT_EQ(all.back().outcome->operation, Operation::kList);
    // Full batches of 2000, then the rest, or smaller ones when the lines came slowly.
    EXPECT_GE(h.ListBatches(), 3);
    EXPECT_LT(h.ListBatches(), 4321 / 10);
}

}  // namespace
}  // namespace kovra
