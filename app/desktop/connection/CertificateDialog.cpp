/*
 * A modal question shown when a server's certificate fails to verify. It lists the reason, the
 * subject, the issuer, the validity dates and the SHA-256 fingerprint in selectable labels, with a
 * box for trusting the certificate from now on. The heading, the value labels and the button row
 * come from the TrustQuestion helpers. After exec returns, the caller reads AlwaysTrust to learn
 * whether the box was ticked.
 */
#include "connection/CertificateDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "connection/TrustQuestion.h"

namespace kovra::desktop {
namespace {

// Selectable, so that a fingerprint can be copied and compared; long names wrap.
QLabel* Value(const std::string& text, QWidget* parent, const char* name) {
    QLabel* label = SelectableValue(text, parent, name);
    label->setWordWrap(true);
    return label;
}

// The fingerprint in two lines of 16 bytes: long enough to compare, short enough not to wrap.
std::string TwoLines(const std::string& fingerprint) {
    // 16 bytes of "AB:" take 48 characters.
    constexpr std::size_t kHalf = 16 * 3;  // "AB:" per byte
    // A fingerprint of up to 48 characters is short enough for one line and is returned unchanged.
    if (fingerprint.size() <= kHalf) {
        return fingerprint;
    }
    // Example: 32 bytes written as "AB:" without the last colon make 95 characters. The first 47
    // characters (16 bytes, without the colon after the 16th) go on the first line, and the 47
    // characters from position 48 go on the second.
    return fingerprint.substr(0, kHalf - 1) + "\n" + fingerprint.substr(kHalf);
}

// The reason alone: the fingerprint that the logged text ends with is shown below it.
std::string Reason(const std::string& problem) {
    const std::size_t at = problem.find(": SHA-256 ");
    // Example: "reason: SHA-256 AB:..." becomes "reason.". Text without that marker is shown
    // whole.
    return at == std::string::npos ? problem : problem.substr(0, at) + ".";
}

}  // namespace

CertificateDialog::CertificateDialog(const std::string& server,
                                     const platform::CertificateInfo& certificate,
                                     const std::string& problem, QWidget* parent)
    : QDialog(parent) {
    setObjectName("CertificateDialog");
    setWindowTitle("Unknown certificate");

    // Names the server with its port, so the person knows which owner to ask for the fingerprint.
    QHBoxLayout* heading = WarningHeading(
        this, QString::fromStdString("The certificate of " + server +
                                     " could not be verified. Connect only if its fingerprint is "
                                     "the one the server's owner gave you."));
    problemLabel_ = Value(Reason(problem), this, "Problem");

    subjectLabel_ = Value(certificate.subject, this, "Subject");
    issuerLabel_ = Value(certificate.issuer, this, "Issuer");
    validFromLabel_ = Value(certificate.notBefore, this, "ValidFrom");
    validUntilLabel_ = Value(certificate.notAfter, this, "ValidUntil");
    fingerprintLabel_ = Value(TwoLines(certificate.sha256), this, "Fingerprint");
    // Value turned wrapping on; turning it off keeps exactly the split that TwoLines made.
    fingerprintLabel_->setWordWrap(false);
    // A fixed-width font lines the bytes of the two lines up in columns, which makes them easier
    // to compare.
    fingerprintLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* form = new QFormLayout;
    form->addRow("Subject:", subjectLabel_);
    form->addRow("Issuer:", issuerLabel_);
    form->addRow("Valid from:", validFromLabel_);
    form->addRow("Valid until:", validUntilLabel_);
    form->addRow("SHA-256 fingerprint:", fingerprintLabel_);

    alwaysTrustBox_ =
        new QCheckBox(QString::fromStdString("Always trust this certificate for " + server), this);
    alwaysTrustBox_->setObjectName("AlwaysTrust");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addWidget(problemLabel_);
    layout->addLayout(form);
    layout->addWidget(alwaysTrustBox_);
    layout->addWidget(ConnectOrCancel(this));
    // Wide enough that the heading and the long names wrap less.
    setMinimumWidth(520);
}

// Read after exec returns and before the dialog is deleted.
bool CertificateDialog::AlwaysTrust() const {
    return alwaysTrustBox_->isChecked();
}

}  // namespace kovra::desktop
