#pragma once
// The requests that have not ended, as queue.dat keeps them for the next start: a request is kept
// from when it is started (or shown again as interrupted) until its worker tells its end or its
// row goes from the queue. It stands between the queue and the next listener, passing everything
// on, and says when the list should be written: after each change, at most once per interval.
// Once the program closes (Hold), the ends that closing causes keep their requests.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ForwardingListener.h"
#include "settings/QueueStore.h"
#include "transfer/TransferQueue.h"

namespace kovra::desktop {

using SteadyTime = std::chrono::steady_clock::time_point;

class PendingTransfers final : public ForwardingListener {
  public:
    // queue.dat is written at most this often.
    static constexpr std::chrono::milliseconds kWriteInterval{1000};

    explicit PendingTransfers(const TransferQueue& queue) : queue_(queue) {}

    // Told after every change that is to be written (on the user-interface thread, possibly from
    // inside a queue report: a write belongs to a later turn of the event loop).
    void SetOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

    // Keeps the request of that queue entry. stored: it was read from queue.dat as it is, so the
    // file needs no new write for it.
    void Keep(EntryId request, PendingRequest pending, bool stored = false);
    // The request is no longer kept.
    void Drop(EntryId request);
    const PendingRequest* Find(EntryId request) const;
    std::size_t Count() const { return kept_.size(); }
    // The kept requests by entry, in the order they were started.
    std::vector<EntryId> Entries() const;
    // The kept requests, in the order they were started, as queue.dat stores them.
    std::vector<PendingRequest> Requests() const;

    // The program closes: from now on a request stays kept whether its worker ends stopped or
    // failed (closing shuts its connections); only one that ends done is dropped.
    void Hold() { held_ = true; }
    bool Held() const { return held_; }

    // Something changed since the list was last written.
    bool Changed() const { return changed_; }
    // How long until a write is allowed: zero when it is allowed at now.
    std::chrono::milliseconds WaitBeforeWrite(SteadyTime now) const;
    // The list to write at now, marking it written; nothing when nothing changed or the last
    // write was less than kWriteInterval ago.
    std::optional<std::vector<PendingRequest>> TakeWrite(SteadyTime now);
    // The list to write now whatever the interval (closing), marking it written.
    std::vector<PendingRequest> TakeWriteNow(SteadyTime now);

    // ForwardingListener
    void BeginRemoveRows(EntryId parent, int first, int count) override;
    void DataChanged(EntryId entry, QueueColumns columns) override;
    void RequestFinished(const RequestOutcome& finished) override;

  private:
    void MarkChanged();

    const TransferQueue& queue_;
    std::function<void()> onChanged_;
    std::map<EntryId, PendingRequest> kept_;  // entries grow with time: the map keeps their order
    bool held_ = false;
    bool changed_ = false;
    std::optional<SteadyTime> lastWrite_;
};

// A request row the program ended before it did, with no worker: it can be resumed or discarded.
bool Interrupted(const TransferQueue& queue, EntryId entry);

// A kept request as a request row in state kInterrupted, with a row per top-level item (in state
// kInterrupted as well) and their sizes; no worker and no log. A download's file row shows how
// far its partial file ("NAME.part") got. Returns the request's entry.
EntryId AddInterruptedRequest(TransferQueue& queue, const PendingRequest& pending);

}  // namespace kovra::desktop
