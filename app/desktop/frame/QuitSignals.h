#pragma once
// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in the terminal) close the frame as a user
// would: connections are closed, the layout is saved and the single-instance lock is let go. The
// signal handler only writes a byte to a pipe; the GUI thread reads it and quits.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kovra::desktop {

class QuitSignals : public QObject {
    Q_OBJECT

  public:
    // onQuit runs on the GUI thread after one of the signals arrived.
    explicit QuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~QuitSignals() override;

  private:
    std::function<void()> onQuit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kovra::desktop
