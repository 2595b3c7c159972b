#pragma once
// For the window tests that connect over SFTP: OpenSSH's sshd on loopback (a test run that must
// use its servers fails without it, any other skips), a data folder whose quick connections start
// in the server's folder, and a hand that answers the host-key question.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "FrameHarness.h"
#include "connection/HostKeyDialog.h"
#include "settings/GlobalOptions.h"
#include "support/SshServer.h"

namespace kovra::test {

// Why the suite's sshd is missing, as the test reports it: a failure when the servers must run
// (call QFAIL), a skip otherwise (call QSKIP).
inline QString NoSshd(const std::string& whyNot) {
    return QString::fromStdString("sshd cannot run here: " + whyNot);
}

// gc.dat in dataFolder with quick connections starting in remoteFolder.
inline void WriteDefaultRemoteFolder(const std::filesystem::path& dataFolder,
                                     const std::filesystem::path& remoteFolder) {
    std::filesystem::create_directories(dataFolder);
    GlobalOptions options;
    options.defaultRemoteFolder = remoteFolder.string();
    options.connection = ConnectionChoice::kPassive;
    options.transfer = TransferChoice::kBinary;
    const Status saved = SaveOptions(dataFolder, options);
    if (!saved.Ok()) {
        throw std::runtime_error("gc.dat: " + saved.FullText());
    }
}

// Answers every host-key question that opens with the same gesture and keeps what the last one
// showed.
class HostKeyAnswers : public QObject {
  public:
    enum class Answer { kCancel, kConnect, kAlwaysTrust };
    explicit HostKeyAnswers(Answer answer) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, &HostKeyAnswers::Poll);
        timer_.start(20);
    }
    int Count() const { return count_; }
    QString Caption() const { return caption_; }
    QString Server() const { return server_; }
    QString KeyType() const { return keyType_; }
    QString Fingerprint() const { return fingerprint_; }
    QString AlwaysText() const { return alwaysText_; }
    bool FingerprintSelectable() const { return selectable_; }

  private:
    void Poll() {
        auto* dialog = qobject_cast<desktop::HostKeyDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog == last_) {
            return;
        }
        last_ = dialog;
        ++count_;
        caption_ = dialog->windowTitle();
        server_ = Widget<QLabel>(dialog, "Server")->text();
        keyType_ = Widget<QLabel>(dialog, "KeyType")->text();
        auto* fingerprint = Widget<QLabel>(dialog, "Fingerprint");
        fingerprint_ = fingerprint->text();
        selectable_ = fingerprint->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        auto* always = Widget<QCheckBox>(dialog, "AlwaysTrust");
        alwaysText_ = always->text();
        if (answer_ == Answer::kAlwaysTrust) {
            QTest::mouseClick(always, Qt::LeftButton, {}, QPoint(4, always->height() / 2));
        }
        QTest::mouseClick(answer_ == Answer::kCancel ? Widget<QPushButton>(dialog, "CancelButton")
                                                     : Widget<QPushButton>(dialog, "ConnectButton"),
                          Qt::LeftButton);
    }

    Answer answer_;
    QTimer timer_;
    QPointer<desktop::HostKeyDialog> last_;
    int count_ = 0;
    QString caption_;
    QString server_;
    QString keyType_;
    QString fingerprint_;
    QString alwaysText_;
    bool selectable_ = false;
};

}  // namespace kovra::test
