#pragma once
// The user-interface thread as the engine sees it: something that runs a function there, either
// waiting for it (a synchronous send) or not (a window post). The Qt dispatcher and the plain
// dispatcher of the command-line front end both implement it.

#include <functional>

namespace kovra::platform {

class UiThread {
  public:
    virtual ~UiThread() = default;
    // Queues the function to run on the user-interface thread and returns at once.
    virtual void RunAsync(std::function<void()> fn) = 0;
    // True when called from the user-interface thread itself.
    virtual bool IsUiThread() const = 0;
};

}  // namespace kovra::platform
