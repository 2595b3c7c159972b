#pragma once
// A worker's thread: it keeps its owner alive until the work has returned, so whoever made the
// worker may let go at any time, and anyone may ask whether it still runs or wait for its end.

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kovra::platform {

class OwnedThread {
  public:
    // owner is the object this thread belongs to; it stays alive until body has returned.
    void Start(std::shared_ptr<const void> owner, std::function<void()> body) {
        running_ = true;
        std::thread([this, owner = std::move(owner), body = std::move(body)] {
            body();
            // OpenSSL's state for this thread (its random generator) goes now, while the library
            // is surely up: left to the thread's end, it may come after the program's exit has
            // taken the library down, and stay behind.
            OPENSSL_thread_stop();
            {
                std::lock_guard lock(mutex_);
                finished_ = true;
                running_ = false;
            }
            finishedChanged_.notify_all();
        }).detach();
    }
    bool Running() const { return running_; }
    // False when the time-out passed first.
    bool WaitFinished(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return finishedChanged_.wait_for(lock, timeout, [&] { return finished_; });
    }

  private:
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
};

}  // namespace kovra::platform
