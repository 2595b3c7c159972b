/*
 * Retries queue.Post up to retry.attempts times, sleeping after each refusal; zero attempts posts
 * nothing and gives false.
 */
#include "core/Messages.h"

#include <thread>

namespace kovra {

bool PostToThread(WorkerQueue& queue, Message message, PostRetry retry) {
    for (int attempt = 0; attempt < retry.attempts; ++attempt) {
        if (queue.Post(message)) {
            return true;
        }
        std::this_thread::sleep_for(retry.pause);
    }
    return false;
}

}  // namespace kovra
