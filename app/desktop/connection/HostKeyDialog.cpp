#include "connection/HostKeyDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kovra::desktop {
namespace {

// Selectable, so that the fingerprint can be copied and compared.
QLabel* Value(const std::string& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

HostKeyDialog::HostKeyDialog(const std::string& server, const std::string& keyType,
                             const std::string& fingerprint, QWidget* parent)
    : QDialog(parent) {
    setObjectName("HostKeyDialog");
    setWindowTitle("Unknown host key");

    auto* heading = new QLabel(
        QString::fromStdString("The host key of " + server +
                               " is not known yet. Connect only if its fingerprint is the one "
                               "the server's owner gave you."),
        this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);

    serverLabel_ = Value(server, this, "Server");
    keyTypeLabel_ = Value(keyType, this, "KeyType");
    fingerprintLabel_ = Value(fingerprint, this, "Fingerprint");
    fingerprintLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* form = new QFormLayout;
    form->addRow("Server:", serverLabel_);
    form->addRow("Key type:", keyTypeLabel_);
    form->addRow("SHA-256 fingerprint:", fingerprintLabel_);

    alwaysTrustBox_ =
        new QCheckBox(QString::fromStdString("Always trust this key for " + server), this);
    alwaysTrustBox_->setObjectName("AlwaysTrust");

    auto* buttons = new QDialogButtonBox(this);
    connectButton_ = buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
    connectButton_->setObjectName("ConnectButton");
    cancelButton_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton_->setObjectName("CancelButton");
    // Enter must not trust a key by accident.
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
    layout->addLayout(form);
    layout->addWidget(alwaysTrustBox_);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

bool HostKeyDialog::AlwaysTrust() const {
    return alwaysTrustBox_->isChecked();
}

}  // namespace kovra::desktop
