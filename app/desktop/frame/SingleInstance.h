#pragma once
// One running client per user. The first start holds a lock file and listens on a local socket
// named after the lock; a later start finds the lock held, asks the first over the socket to show
// its frame in front, and ends. A lock left by a crashed run is taken over (the lock file names
// its process, which no longer runs).

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace kovra::desktop {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // name: the lock's name ("KovraFTP"); folder: where the lock and socket live, private to the
    // user (see platform::DefaultLockFolder).
    SingleInstance(const QString& name, const QString& folder);
    ~SingleInstance() override;

    // True when this process is the first: it holds the lock and listens. Otherwise another
    // process runs; AskFirstToShow() then tells it to come forward.
    bool BecomeFirst();
    // True when the first process answered that it showed its frame.
    bool AskFirstToShow(int timeoutMs = 5000);

  signals:
    // A later start asks for the frame. It is told "shown" only while this signal is connected,
    // that is once the frame exists to come forward.
    void showRequested();

  private:
    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace kovra::desktop
