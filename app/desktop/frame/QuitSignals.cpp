/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of onQuit on the GUI thread. The handler writes one
 * byte to a non-blocking pipe; a QSocketNotifier on the read end drains it and runs onQuit. The
 * destructor restores the default handlers before it closes the pipe.
 */
#include "frame/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace kovra::desktop {
namespace {

// The pipe the handler writes to: set once before the handlers are installed, read only after.
int quitPipe[2] = {-1, -1};

// Only calls write(), which may be called from a signal handler; with O_NONBLOCK, a full pipe
// drops the byte instead of blocking the handler.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(quitPipe[1], &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), onQuit_(std::move(onQuit)) {
    // If the pipe cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Reads until the pipe is empty, so several signals that arrive together lead to one
        // onQuit call.
        while (read(quitPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (onQuit_) {
            onQuit_();
        }
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : quitPipe) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

}  // namespace kovra::desktop
