/*
 * Runs queued functions one at a time on a thread of its own. RunAsync appends under the mutex and
 * wakes Loop, which takes one job and runs it with the lock released. The destructor sets
 * stopping_ and joins. Loop returns only once the queue is empty, so jobs queued before
 * destruction still run.
 */
#include "platform/PlainUiThread.h"

#include <future>

namespace kovra::platform {

PlainUiThread::PlainUiThread() : thread_([this] { Loop(); }) {}

PlainUiThread::~PlainUiThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PlainUiThread::RunAsync(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
    }
    changed_.notify_all();
}

bool PlainUiThread::IsUiThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void PlainUiThread::RunSync(const std::function<void()>& fn) {
    // On the thread itself fn runs at once; queuing it and waiting would wait on the very thread
    // that has to run it.
    if (IsUiThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    RunAsync([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void PlainUiThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;  // stopping, and everything queued has run
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace kovra::platform
