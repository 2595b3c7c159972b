/*
 * Builds the question about an unknown SSH host key: a warning heading, a form with the server,
 * the key type and the fingerprint, an "Always trust" box and the buttons from ConnectOrCancel.
 * The caller runs the dialog and reads AlwaysTrust once it has closed.
 */
#include "connection/HostKeyDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "connection/TrustQuestion.h"

namespace kovra::desktop {

HostKeyDialog::HostKeyDialog(const std::string& server, const std::string& keyType,
                             const std::string& fingerprint, QWidget* parent)
    : QDialog(parent) {
    setObjectName("HostKeyDialog");
    setWindowTitle("Unknown host key");

    QHBoxLayout* heading = WarningHeading(
        this, QString::fromStdString("The host key of " + server +
                                     " is not known yet. Connect only if its fingerprint is the "
                                     "one the server's owner gave you."));
    serverLabel_ = SelectableValue(server, this, "Server");
    keyTypeLabel_ = SelectableValue(keyType, this, "KeyType");
    fingerprintLabel_ = SelectableValue(fingerprint, this, "Fingerprint");
    // A fixed-width font keeps every character of the fingerprint the same width, so it can be
    // compared character by character.
    fingerprintLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* form = new QFormLayout;
    form->addRow("Server:", serverLabel_);
    form->addRow("Key type:", keyTypeLabel_);
    form->addRow("SHA-256 fingerprint:", fingerprintLabel_);

    // The checkbox text names the server the lasting trust will apply to.
    alwaysTrustBox_ =
        new QCheckBox(QString::fromStdString("Always trust this key for " + server), this);
    alwaysTrustBox_->setObjectName("AlwaysTrust");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addLayout(form);
    layout->addWidget(alwaysTrustBox_);
    layout->addWidget(ConnectOrCancel(this));
    setMinimumWidth(520);
}

bool HostKeyDialog::AlwaysTrust() const {
    // Reads the box's state at the time of the call, so it means most once the dialog has closed.
    return alwaysTrustBox_->isChecked();
}

}  // namespace kovra::desktop
