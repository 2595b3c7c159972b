#pragma once
// The one owner of a front end's workers (connection and transfer workers alike), which ends them
// in order when the front end closes: every worker is asked to stop first, then the front end
// lets go of its windows, so that no worker stays blocked in a send to one, then each worker is
// waited for with a bounded time. Only after that may the front end destroy its user-interface
// dispatcher and window targets.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace kovra {

// What the owner needs of a worker.
class StoppableWorker {
  public:
    virtual ~StoppableWorker() = default;
    // From any thread, without waiting: the worker ends soon (stop flag, wake, sockets shut).
    virtual void RequestStop() = 0;
    // False when the time-out passed first.
    virtual bool WaitFinished(std::chrono::milliseconds timeout) = 0;
};

class Workers {
  public:
    Workers() = default;
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Safe from any thread. Workers that have ended are let go of on the way.
    void Add(std::shared_ptr<StoppableWorker> worker);
    void RequestStopAll();
    // Waits for every worker, all within one time-out; true when all have ended. Those that
    // ended are let go of.
    bool WaitAll(std::chrono::milliseconds timeout);
    std::size_t Count() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<StoppableWorker>> workers_;
};

}  // namespace kovra
