#pragma once
// Gathers the items of a listing into batches, so that a window takes a large folder in a few
// calls instead of one blocking call per item, while a slow server's items still show soon.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kovra {

template <typename T>
class Batcher {
  public:
    using Clock = std::chrono::steady_clock;
    using Batch = std::shared_ptr<const std::vector<T>>;
    static constexpr std::size_t kMaxItems = 2000;
    static constexpr std::chrono::milliseconds kMaxDelay{50};

    // send receives every batch, in order, never an empty one. A batch is due when it holds
    // maxItems items, or when maxDelay has passed since its first item.
    explicit Batcher(std::function<void(Batch)> send, std::size_t maxItems = kMaxItems,
                     std::chrono::milliseconds maxDelay = kMaxDelay)
        : send_(std::move(send)),
          maxItems_(std::max<std::size_t>(1, maxItems)),
          maxDelay_(maxDelay) {}

    // Adds one item and sends the batch when that makes it due.
    void Add(T item, Clock::time_point now = Clock::now()) {
        if (pending_.empty()) {
            first_ = now;
            pending_.reserve(std::min(maxItems_, kMaxItems));
        }
        pending_.push_back(std::move(item));
        SendIfDue(now);
    }
    // Sends the batch when it is due; for a reader that waits for data with items in hand.
    void SendIfDue(Clock::time_point now = Clock::now()) {
        if (!pending_.empty() && (pending_.size() >= maxItems_ || now - first_ >= maxDelay_)) {
            SendRest();
        }
    }
    // Sends whatever is left: the end of the listing.
    void SendRest() {
        if (pending_.empty()) {
            return;
        }
        auto batch = std::make_shared<const std::vector<T>>(std::move(pending_));
        pending_ = {};
        ++batchesSent_;
        send_(std::move(batch));
    }

    std::size_t Pending() const { return pending_.size(); }
    std::size_t BatchesSent() const { return batchesSent_; }

  private:
    std::function<void(Batch)> send_;
    const std::size_t maxItems_;
    const std::chrono::milliseconds maxDelay_;
    std::vector<T> pending_;
    Clock::time_point first_{};
    std::size_t batchesSent_ = 0;
};

}  // namespace kovra
