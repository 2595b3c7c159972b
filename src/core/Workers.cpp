/*
 * Holds the front end's workers behind one mutex. Add drops finished workers first. RequestStopAll
 * and WaitAll call the workers on a copy taken under the lock, never while holding it. The
 * destructor asks every worker to stop and then waits up to 30 seconds in all.
 */
#include "core/Workers.h"

#include <algorithm>

namespace kovra {

Workers::~Workers() {
    // A front end that forgot its shutdown still ends what it started.
    RequestStopAll();
    WaitAll(std::chrono::seconds(30));
}

void Workers::Add(std::shared_ptr<StoppableWorker> worker) {
    std::lock_guard lock(mutex_);
    // A zero wait only polls, so pruning never blocks Add.
    workers_.erase(
        std::remove_if(workers_.begin(), workers_.end(),
                       [](const auto& w) { return w->WaitFinished(std::chrono::milliseconds(0)); }),
        workers_.end());
    workers_.push_back(std::move(worker));
}

void Workers::RequestStopAll() {
    std::vector<std::shared_ptr<StoppableWorker>> all;
    {
        std::lock_guard lock(mutex_);
        all = workers_;
    }
    for (const auto& worker : all) {
        worker->RequestStop();
    }
}

bool Workers::WaitAll(std::chrono::milliseconds timeout) {
    std::vector<std::shared_ptr<StoppableWorker>> all;
    {
        std::lock_guard lock(mutex_);
        all = workers_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool ended = true;
    for (const auto& worker : all) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // WaitFinished runs before the && so every worker is still waited for after one has timed
        // out, and each gets only what remains of the shared deadline.
        ended = worker->WaitFinished(std::max(left, std::chrono::milliseconds(0))) && ended;
    }
    std::lock_guard lock(mutex_);
    workers_.erase(
        std::remove_if(workers_.begin(), workers_.end(),
                       [](const auto& w) { return w->WaitFinished(std::chrono::milliseconds(0)); }),
        workers_.end());
    return ended;
}

std::size_t Workers::Count() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

}  // namespace kovra
