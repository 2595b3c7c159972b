#pragma once
// The Qt dispatcher of the message layer: a function queued from a worker runs in the GUI thread's
// event loop. WindowTargets builds the blocking send on top of it.

#include <QObject>

#include "platform/UiThread.h"

namespace kovra::desktop {

class QtUiThread final : public platform::UiThread {
  public:
    // Made on the GUI thread; the functions run there.
    QtUiThread();
    void RunAsync(std::function<void()> fn) override;
    bool IsUiThread() const override;

  private:
    QObject context_;  // lives on the GUI thread; queued calls are delivered through it
};

}  // namespace kovra::desktop
