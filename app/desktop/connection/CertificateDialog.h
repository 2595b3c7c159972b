#pragma once
// The question a connection asks when the server's certificate does not verify and nobody has
// trusted it yet: who the certificate names, who signed it, how long it is valid and its SHA-256
// fingerprint, which the person can compare with the one the server's owner gives out. Connect
// trusts it for this connection; with "Always trust" also from now on. Cancel (the default)
// connects nowhere.

#include <QDialog>
#include <string>

#include "platform/CertificateInfo.h"

class QCheckBox;
class QLabel;

namespace kovra::desktop {

class CertificateDialog : public QDialog {
    Q_OBJECT

  public:
    // problem: why the certificate is not trusted, as the connection logged it.
    CertificateDialog(const std::string& server, const platform::CertificateInfo& certificate,
                      const std::string& problem, QWidget* parent);

    bool AlwaysTrust() const;

  private:
    QLabel* problemLabel_ = nullptr;
    QLabel* subjectLabel_ = nullptr;
    QLabel* issuerLabel_ = nullptr;
    QLabel* validFromLabel_ = nullptr;
    QLabel* validUntilLabel_ = nullptr;
    QLabel* fingerprintLabel_ = nullptr;
    QCheckBox* alwaysTrustBox_ = nullptr;
};

}  // namespace kovra::desktop
