#pragma once
// Follows the requests the frame starts, as the queue tells of them, so that the lists can show
// what the requests wrote: at a request's end, and while a long one runs, after an item of it
// ended or it made a folder. It stands between the queue and the queue view's model, passing
// everything the queue tells on to that model first.

#include <functional>
#include <map>
#include <vector>

#include "ForwardingListener.h"
#include "WrittenFolders.h"
#include "transfer/TransferQueue.h"

namespace kovra::desktop {

class TransferFollower final : public ForwardingListener {
  public:
    explicit TransferFollower(const TransferQueue& queue) : queue_(queue) {}

    // Told once a followed request has ended (after the next listener was told).
    void SetOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

    void Follow(EntryId request, RequestPlace place);
    bool Following() const { return !followed_.empty(); }
    // The folders written by each followed request that wrote something since the last look:
    // those that ended, and with running set those still under way too. Ended requests are
    // forgotten.
    std::vector<WrittenFolders> Take(bool running);

    // ForwardingListener
    void EndInsertRows(EntryId parent, int first, int count) override;
    void DataChanged(EntryId entry, QueueColumns columns) override;
    void RequestFinished(const RequestOutcome& finished) override;

  private:
    struct Followed {
        RequestPlace place;
        bool wrote = false;  // since the last look
        bool ended = false;
    };
    void Wrote(EntryId entry);

    const TransferQueue& queue_;
    std::function<void()> onEnded_;
    std::map<EntryId, Followed> followed_;
};

}  // namespace kovra::desktop
