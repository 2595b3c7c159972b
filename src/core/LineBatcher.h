#pragma once
// Gathers the lines of a listing into batches, so that a window takes a large folder in a few
// calls instead of one blocking call per line, while a slow server's lines still show soon.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovra {

using LineBatch = std::shared_ptr<const std::vector<std::string>>;

class LineBatcher {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxLines = 2000;
    static constexpr std::chrono::milliseconds kMaxDelay{50};

    // send receives every batch, in order, never an empty one. A batch is due when it holds
    // maxLines lines, or when maxDelay has passed since its first line.
    explicit LineBatcher(std::function<void(LineBatch)> send, std::size_t maxLines = kMaxLines,
                         std::chrono::milliseconds maxDelay = kMaxDelay);

    // Adds one line (an empty one too) and sends the batch when that makes it due.
    void Add(std::string line, Clock::time_point now = Clock::now());
    // Sends the batch when it is due; for a reader that waits for data with lines in hand.
    void SendIfDue(Clock::time_point now = Clock::now());
    // Sends whatever is left: the end of the listing.
    void SendRest();

    std::size_t Pending() const { return pending_.size(); }
    std::size_t BatchesSent() const { return batchesSent_; }

  private:
    bool Due(Clock::time_point now) const;

    std::function<void(LineBatch)> send_;
    const std::size_t maxLines_;
    const std::chrono::milliseconds maxDelay_;
    std::vector<std::string> pending_;
    Clock::time_point firstLine_{};
    std::size_t batchesSent_ = 0;
};

}  // namespace kovra
