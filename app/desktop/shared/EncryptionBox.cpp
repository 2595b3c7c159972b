/*
 * A combo box listing kEncryptionEntries in order, so a row's index equals its Encryption value.
 * FollowProtocol turns the box off when encryption does not apply to the protocol. paintEvent
 * draws ShownText in place of the current entry, cut to the field's width.
 */
#include "shared/EncryptionBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "EncryptionChoice.h"
#include "ProtocolChoice.h"

namespace kovra::desktop {

EncryptionBox::EncryptionBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    for (const char* entry : kEncryptionEntries) {
        addItem(entry);
    }
}

void EncryptionBox::FollowProtocol(Protocol protocol) {
    // Only the flag and the enabled state change; the current index stays, keeping the FTP choice.
    ssh_ = !EncryptionApplies(protocol);
    setEnabled(!ssh_);
    setAccessibleDescription(ssh_ ? kSshEncryptionText : "");
    // Repaints at once so the label switches between the entry and the SSH text.
    update();
}

QString EncryptionBox::ShownText() const {
    return ssh_ ? QString(kSshEncryptionText) : currentText();
}

void EncryptionBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The frame and arrow are drawn first; the label is drawn separately so its text can be
    // replaced and elided.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(ShownText(), Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace kovra::desktop
