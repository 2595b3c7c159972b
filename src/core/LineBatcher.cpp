/*
 * Collects lines in pending_ and hands them to send_ as one shared, read-only batch once the batch
 * is full or its first line is old enough. SendRest flushes whatever remains.
 */
#include "core/LineBatcher.h"

#include <algorithm>
#include <utility>

namespace kovra {

LineBatcher::LineBatcher(std::function<void(LineBatch)> send, std::size_t maxLines,
                         std::chrono::milliseconds maxDelay)
    : send_(std::move(send)), maxLines_(std::max<std::size_t>(1, maxLines)), maxDelay_(maxDelay) {}

void LineBatcher::Add(std::string line, Clock::time_point now) {
    if (pending_.empty()) {
        firstLine_ = now;
        // The delay is timed from the first line of each batch. Capping the reserve at kMaxLines
        // keeps a very large maxLines from allocating that much up front.
        pending_.reserve(std::min(maxLines_, kMaxLines));
    }
    pending_.push_back(std::move(line));
    SendIfDue(now);
}

bool LineBatcher::Due(Clock::time_point now) const {
    return !pending_.empty() && (pending_.size() >= maxLines_ || now - firstLine_ >= maxDelay_);
}

void LineBatcher::SendIfDue(Clock::time_point now) {
    if (Due(now)) {
        SendRest();
    }
}

void LineBatcher::SendRest() {
    if (pending_.empty()) {
        return;
    }
    auto batch = std::make_shared<const std::vector<std::string>>(std::move(pending_));
    // The moved-from vector is reset explicitly, so the next Add reliably sees it as empty and
    // starts a new batch and its timer.
    pending_ = {};
    ++batchesSent_;
    send_(std::move(batch));
}

}  // namespace kovra
