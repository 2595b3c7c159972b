/*
 * Records each call a TransferQueue makes to its listener and checks it against a mirror of the
 * row tree, held in rows_ as a map from each parent entry to its ordered children. The constructor
 * copies the whole tree once through Mirror. After that, rows_ changes only in EndInsertRows and
 * EndRemoveRows, so any change the queue makes without telling shows up as a mismatch with
 * queue_.Children. Begin and End allow at most one open call in open_, and each end must repeat
 * its begin's arguments. Tests read results through TakeCalls, Finished and LastLogLineAtEnd, and
 * check the whole tree with ExpectMirrors once no call is open.
 */
#pragma once
// A queue listener that plays the item model a view would sit on: it keeps its own copy of the
// rows, built only from what it is told, and checks every call against the queue as
// QAbstractItemModel requires (a begin while the queue still looks as before, its end once the
// change is in place, rows valid at the time, nothing told about rows that are gone).

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "transfer/TransferQueue.h"

namespace kovra::test {

// One received call, kept so a test can compare the sequence with an expected list. The defaulted
// operator== compares every field, so kind, entry, range and columns must all agree.
struct ModelCall {
    enum Kind { kBeginInsert, kEndInsert, kBeginRemove, kEndRemove, kChanged };
    Kind kind;
    EntryId entry;  // the parent of the rows; the changed entry for kChanged
    int first = 0;
    int count = 0;
    QueueColumns columns{};
    bool operator==(const ModelCall&) const = default;
};

// The four row builders leave columns empty, and Changed leaves first and count at 0, exactly as
// the listener methods record them, so a built call compares equal to a recorded one.
inline ModelCall BeginInsert(EntryId parent, int first, int count) {
    return {ModelCall::kBeginInsert, parent, first, count, {}};
}
inline ModelCall EndInsert(EntryId parent, int first, int count) {
    return {ModelCall::kEndInsert, parent, first, count, {}};
}
inline ModelCall BeginRemove(EntryId parent, int first, int count) {
    return {ModelCall::kBeginRemove, parent, first, count, {}};
}
inline ModelCall EndRemove(EntryId parent, int first, int count) {
    return {ModelCall::kEndRemove, parent, first, count, {}};
}
inline ModelCall Changed(EntryId entry, QueueColumns columns) {
    return {ModelCall::kChanged, entry, 0, 0, columns};
}

// gtest uses this overload when an expectation on calls fails. names is indexed by kind in the
// order of the Kind enum, so a new kind needs its name at the same position.
inline void PrintTo(const ModelCall& c, std::ostream* out) {
    const char* names[] = {"BeginInsert", "EndInsert", "BeginRemove", "EndRemove", "Changed"};
    *out << names[c.kind] << "(" << c.entry;
    if (c.kind == ModelCall::kChanged) {
        for (unsigned col = 0; col < kQueueColumnCount; ++col) {
            if (c.columns.Has(static_cast<QueueColumn>(col))) {
                *out << " col" << col;
            }
        }
    } else {
        *out << ", " << c.first << ", " << c.count;
    }
    *out << ")";
}

class QueueModelChecker final : public TransferQueue::Listener {
  public:
    // Starts from what the queue holds now.
    explicit QueueModelChecker(const TransferQueue& queue) : queue_(queue) { Mirror(kNoEntry); }

    void BeginInsertRows(EntryId parent, int first, int count) override {
        Begin(BeginInsert(parent, first, count));
        // ASSERT returns from the method at once, so for an unknown parent the rows_[parent] below
        // never creates an empty list for it.
        ASSERT_TRUE(Known(parent)) << "rows inserted below an entry the model does not have";
        const auto& rows = rows_[parent];
        EXPECT_GT(count, 0);
        EXPECT_GE(first, 0);
        EXPECT_LE(first, static_cast<int>(rows.size()));
        EXPECT_EQ(queue_.Children(parent), rows) << "the rows changed before the begin";
    }

    void EndInsertRows(EntryId parent, int first, int count) override {
        // End receives the begin it expects, rebuilt from the same arguments, so an end with
        // another parent, first or count fails the match with open_.
        End(EndInsert(parent, first, count), BeginInsert(parent, first, count));
        auto& rows = rows_[parent];
        const auto& now = queue_.Children(parent);
        ASSERT_EQ(now.size(), rows.size() + static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const EntryId id = now[static_cast<std::size_t>(first + i)];
            EXPECT_NE(queue_.Find(id), nullptr);
            EXPECT_TRUE(queue_.Children(id).empty()) << "a new row came with rows below it";
            // Each new id goes in at first + i, splicing the block into the old rows. For example,
            // rows {A,B} with first 1 and count 2 become {A,X,Y,B}, which must equal now.
            rows.insert(rows.begin() + first + i, id);
            // Creates an empty child list for the new row, so Known accepts it in later calls.
            // This is right only because the row was just checked to have no children.
            rows_[id];
        }
        EXPECT_EQ(now, rows) << "the inserted rows are not where they were told to be";
    }

    void BeginRemoveRows(EntryId parent, int first, int count) override {
        Begin(BeginRemove(parent, first, count));
        ASSERT_TRUE(Known(parent)) << "rows removed below an entry the model does not have";
        const auto& rows = rows_[parent];
        EXPECT_GT(count, 0);
        EXPECT_GE(first, 0);
        EXPECT_LE(first + count, static_cast<int>(rows.size()));
        EXPECT_EQ(queue_.Children(parent), rows) << "the rows changed before the begin";
    }

    void EndRemoveRows(EntryId parent, int first, int count) override {
        End(EndRemove(parent, first, count), BeginRemove(parent, first, count));
        auto& rows = rows_[parent];
        ASSERT_LE(first + count, static_cast<int>(rows.size()));
        std::vector<EntryId> gone(rows.begin() + first, rows.begin() + first + count);
        rows.erase(rows.begin() + first, rows.begin() + first + count);
        // Walks the removed rows and everything below them depth first, dropping each from rows_,
        // so Known no longer accepts any entry of a removed subtree.
        while (!gone.empty()) {
            const EntryId id = gone.back();
            gone.pop_back();
            EXPECT_EQ(queue_.Find(id), nullptr) << "a removed row is still in the queue";
            const auto& below = rows_[id];
            gone.insert(gone.end(), below.begin(), below.end());
            rows_.erase(id);
        }
        EXPECT_EQ(queue_.Children(parent), rows) << "other rows moved in the removal";
    }

    void DataChanged(EntryId entry, QueueColumns columns) override {
        calls_.push_back(Changed(entry, columns));
        EXPECT_FALSE(open_) << "data changed between a begin and its end";
        EXPECT_TRUE(entry != kNoEntry && Known(entry)) << "told about a row the model lacks";
        EXPECT_NE(queue_.Find(entry), nullptr);
        EXPECT_FALSE(columns.Empty());
    }

    // Stores the last line of the newest log at the moment of the event, so a test can later
    // confirm the connection was already closed and logged. The string is empty when there is no
    // log or the newest log has no lines.
    void RequestFinished(const RequestOutcome& finished) override {
        finished_.push_back(finished);
        // The last word of the run: the connection is closed and logged by now.
        const auto logs = queue_.Logs();
        lastLogLineAtEnd_.push_back(logs.empty() || queue_.LogLines(logs.back()).empty()
                                        ? std::string()
                                        : queue_.LogLines(logs.back()).back());
    }

    // The calls told since the last TakeCalls(), request-finished events aside.
    std::vector<ModelCall> TakeCalls() {
        std::vector<ModelCall> taken;
        taken.swap(calls_);
        return taken;
    }
    const std::vector<RequestOutcome>& Finished() const { return finished_; }
    const std::vector<std::string>& LastLogLineAtEnd() const { return lastLogLineAtEnd_; }

    // The model's rows are the queue's, everywhere.
    void ExpectMirrors() const {
        EXPECT_FALSE(open_);
        // Counting visited ids and comparing the count with rows_.size() catches entries left in
        // rows_ that no parent reaches.
        std::size_t seen = 0;
        std::vector<EntryId> pending{kNoEntry};
        while (!pending.empty()) {
            const EntryId id = pending.back();
            pending.pop_back();
            auto it = rows_.find(id);
            ASSERT_NE(it, rows_.end()) << id;
            EXPECT_EQ(queue_.Children(id), it->second) << id;
            ++seen;
            pending.insert(pending.end(), it->second.begin(), it->second.end());
        }
        EXPECT_EQ(seen, rows_.size()) << "the model holds rows outside its tree";
    }

  private:
    bool Known(EntryId id) const { return rows_.count(id) != 0; }

    // Gives every entry, leaves included, its own key, so Known holds for each of them.
    void Mirror(EntryId id) {
        rows_[id] = queue_.Children(id);
        for (EntryId child : queue_.Children(id)) {
            Mirror(child);
        }
    }

    void Begin(const ModelCall& call) {
        calls_.push_back(call);
        EXPECT_FALSE(open_) << "a begin inside another";
        open_ = call;
    }

    void End(const ModelCall& call, const ModelCall& begin) {
        calls_.push_back(call);
        // open_ holds the whole begin, so one comparison checks kind, parent, first and count. An
        // end with nothing open also fails, because open_ is empty.
        EXPECT_EQ(open_, std::optional<ModelCall>(begin)) << "an end that does not match its begin";
        open_.reset();
    }

    // A reference, so the queue must outlive the checker.
    const TransferQueue& queue_;
    std::map<EntryId, std::vector<EntryId>> rows_;  // kNoEntry holds the top level
    std::optional<ModelCall> open_;
    std::vector<ModelCall> calls_;
    std::vector<RequestOutcome> finished_;
    std::vector<std::string> lastLogLineAtEnd_;
};

}  // namespace kovra::test
