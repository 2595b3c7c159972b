/*
 * Builds widgets for the trust dialogs: a selectable plain-text value label, a warning icon beside
 * wrapped text, and a Connect/Cancel box wired to the dialog's accept and reject.
 */
#include "connection/TrustQuestion.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kovra::desktop {

QLabel* SelectableValue(const std::string& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Plain text, so a value containing markup characters is shown exactly as given.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* WarningHeading(QWidget* parent, const QString& text) {
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    auto* icon = new QLabel(parent);
    icon->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(heading, 1);
    return top;
}

QDialogButtonBox* ConnectOrCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* connectButton = buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
    connectButton->setObjectName("ConnectButton");
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName("CancelButton");
    // Connect never becomes the default when focused and Cancel is the default, so Enter rejects.
    connectButton->setAutoDefault(false);
    cancelButton->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace kovra::desktop
