#include "connection/CertificateDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kovra::desktop {
namespace {

// Selectable, so that a fingerprint can be copied and compared.
QLabel* Value(const std::string& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The fingerprint in two lines of 16 bytes: long enough to compare, short enough not to wrap.
std::string TwoLines(const std::string& fingerprint) {
    constexpr std::size_t kHalf = 16 * 3;  // "AB:" per byte
    if (fingerprint.size() <= kHalf) {
        return fingerprint;
    }
    return fingerprint.substr(0, kHalf - 1) + "\n" + fingerprint.substr(kHalf);
}

// The reason alone: the fingerprint that the logged text ends with is shown below it.
std::string Reason(const std::string& problem) {
    const std::size_t at = problem.find(": SHA-256 ");
    return at == std::string::npos ? problem : problem.substr(0, at) + ".";
}

}  // namespace

CertificateDialog::CertificateDialog(const std::string& server,
                                     const platform::CertificateInfo& certificate,
                                     const std::string& problem, QWidget* parent)
    : QDialog(parent) {
    setObjectName("CertificateDialog");
    setWindowTitle("Unknown certificate");

    auto* heading = new QLabel(
        QString::fromStdString("The certificate of " + server +
                               " could not be verified. Connect only if its fingerprint is the "
                               "one the server's owner gave you."),
        this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    problemLabel_ = Value(Reason(problem), this, "Problem");

    subjectLabel_ = Value(certificate.subject, this, "Subject");
    issuerLabel_ = Value(certificate.issuer, this, "Issuer");
    validFromLabel_ = Value(certificate.notBefore, this, "ValidFrom");
    validUntilLabel_ = Value(certificate.notAfter, this, "ValidUntil");
    fingerprintLabel_ = Value(TwoLines(certificate.sha256), this, "Fingerprint");
    fingerprintLabel_->setWordWrap(false);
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

    auto* buttons = new QDialogButtonBox(this);
    connectButton_ = buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
    connectButton_->setObjectName("ConnectButton");
    cancelButton_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton_->setObjectName("CancelButton");
    // Enter must not trust a certificate by accident.
    connectButton_->setAutoDefault(false);
    cancelButton_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(heading, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(problemLabel_);
    layout->addLayout(form);
    layout->addWidget(alwaysTrustBox_);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

bool CertificateDialog::AlwaysTrust() const {
    return alwaysTrustBox_->isChecked();
}

}  // namespace kovra::desktop
