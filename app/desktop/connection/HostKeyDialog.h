#pragma once
// The question a connection asks when an SSH server shows a host key that nobody has trusted yet:
// the server, the key's type and its SHA-256 fingerprint, which the person can compare with the
// one the server's owner gives out. Connect trusts the key for this connection; with "Always
// trust" also from now on. Cancel (the default, also for Enter and Escape) connects nowhere.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;

namespace kovra::desktop {

class HostKeyDialog : public QDialog {
    Q_OBJECT

  public:
    // server: "host:port"; keyType: "ssh-ed25519"; fingerprint: "SHA256:...".
    HostKeyDialog(const std::string& server, const std::string& keyType,
                  const std::string& fingerprint, QWidget* parent);

    bool AlwaysTrust() const;

  private:
    QLabel* serverLabel_ = nullptr;
    QLabel* keyTypeLabel_ = nullptr;
    QLabel* fingerprintLabel_ = nullptr;
    QCheckBox* alwaysTrustBox_ = nullptr;
};

}  // namespace kovra::desktop
