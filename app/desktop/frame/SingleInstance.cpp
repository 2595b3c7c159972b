#include "frame/SingleInstance.h"

#include <QLocalSocket>
#include <QMetaMethod>
#include <QThread>
#include <iostream>

namespace kovra::desktop {
namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : socketPath_(folder + "/" + name + ".socket"), lock_(folder + "/" + name + ".lock") {
    lock_.setStaleLockTime(0);  // a lock is stale only when its process is gone
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Read only a short request; anything else on the socket is not ours to answer.
                const QByteArray request = peer->read(64);
                // "shown" only when a frame is there to come forward: before the frame exists (or
                // when it could not be made) the asker must not believe it was shown.
                const bool frameListens =
                    isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::showRequested));
                if (request == kShowRequest && frameListens) {
                    emit showRequested();
                    peer->write(kShownAnswer);
                    peer->flush();
                }
                peer->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::BecomeFirst() {
    if (!lock_.tryLock(0)) {
        return false;
    }
    // The lock is ours, so a socket file left behind by a crashed run is stale.
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        // Still the first, but later starts cannot reach it: they wait and end without a frame.
        std::cerr << "Cannot listen on " << socketPath_.toStdString() << ": "
                  << server_.errorString().toStdString() << std::endl;
    }
    return true;
}

bool SingleInstance::AskFirstToShow(int timeoutMs) {
    // The first process may still be starting: try again for a while.
    constexpr int kPauseMs = 100;
    for (int waited = 0; waited < timeoutMs; waited += kPauseMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(kPauseMs)) {
            socket.write(kShowRequest);
            socket.flush();
            if (socket.waitForReadyRead(timeoutMs)) {
                return socket.read(64) == kShownAnswer;
            }
            return false;
        }
        QThread::msleep(kPauseMs);
    }
    return false;
}

}  // namespace kovra::desktop
