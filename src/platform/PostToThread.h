#pragma once
// Posting to a worker's queue when the worker may not have started taking yet.

#include <chrono>
#include <thread>

#include "platform/ThreadQueue.h"

namespace kovra::platform {

struct PostRetry {
    int attempts = 20;
    std::chrono::milliseconds pause{500};
};

// Posts to the queue, retrying as PostRetry says (sleeping after every failed attempt). True at
// the first accepted post.
template <typename T>
bool PostToThread(ThreadQueue<T>& queue, const T& item, PostRetry retry = {}) {
    for (int attempt = 0; attempt < retry.attempts; ++attempt) {
        if (queue.Post(item)) {
            return true;
        }
        std::this_thread::sleep_for(retry.pause);
    }
    return false;
}

}  // namespace kovra::platform
