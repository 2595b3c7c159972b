#pragma once
// A user-interface thread without widgets: one thread that runs queued functions in order.
// Used by the command-line front end and by the engine tests.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/UiThread.h"

namespace kovra::platform {

class PlainUiThread final : public UiThread {
  public:
    PlainUiThread();
    ~PlainUiThread() override;
    PlainUiThread(const PlainUiThread&) = delete;
    PlainUiThread& operator=(const PlainUiThread&) = delete;

    void RunAsync(std::function<void()> fn) override;
    bool IsUiThread() const override;

    // Runs fn on the thread and waits for it (for callers that are not workers, such as tests).
    void RunSync(const std::function<void()>& fn);

  private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kovra::platform
