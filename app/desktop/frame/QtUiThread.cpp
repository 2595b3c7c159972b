/*
 * Runs queued functions on the thread that owns context_, and tells whether the caller is already
 * on that thread.
 */
#include "frame/QtUiThread.h"

#include <QThread>

namespace kovra::desktop {

QtUiThread::QtUiThread() = default;

void QtUiThread::RunAsync(std::function<void()> fn) {
    QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

bool QtUiThread::IsUiThread() const {
    return QThread::currentThread() == context_.thread();
}

}  // namespace kovra::desktop
