#pragma once
// The message queue of one worker thread: any thread posts, the owning thread waits and takes.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace kovra::platform {

template <typename T>
class ThreadQueue {
  public:
    // Accepted unless the queue has been closed (its thread has ended for good).
    bool Post(T item) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return false;
            }
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
        return true;
    }

    // Waits until an item is there or the time-out passes. Marks the taker as idle while it waits.
    std::optional<T> Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ++waiters_;
        changed_.notify_all();
        changed_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
        --waiters_;
        return PopLocked();
    }

    std::optional<T> TryTake() {
        std::lock_guard lock(mutex_);
        return PopLocked();
    }

    // Takes the first queued item that matches, leaving all others in order.
    std::optional<T> TakeFirst(const std::function<bool(const T&)>& matches) {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (matches(*it)) {
                T item = std::move(*it);
                items_.erase(it);
                return item;
            }
        }
        return std::nullopt;
    }

    // True once the queue is empty and its taker is waiting in Wait: everything posted so far has
    // been handled. Returns false when the time-out passes first.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return closed_ || takerGone_ || (items_.empty() && waiters_ > 0);
        });
    }

    // The taking thread has ended for good: idle waits end, posts are still accepted.
    void EndTaker() {
        {
            std::lock_guard lock(mutex_);
            takerGone_ = true;
        }
        changed_.notify_all();
    }

    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        changed_.notify_all();
    }

    bool Closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

  private:
    std::optional<T> PopLocked() {
        if (items_.empty()) {
            return std::nullopt;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    int waiters_ = 0;
    bool closed_ = false;
    bool takerGone_ = false;
};

}  // namespace kovra::platform
