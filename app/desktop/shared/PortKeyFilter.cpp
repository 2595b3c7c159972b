/*
 * An event filter, owned by its port box, that drops printable characters PortKeyAccepted rejects.
 */
#include "shared/PortKeyFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "QuickConnectCheck.h"

namespace kovra::desktop {

void PortKeyFilter::Install(QLineEdit* box) {
    box->installEventFilter(new PortKeyFilter(box));
}

bool PortKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shortcut =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = key->text();
        if (!shortcut && !text.isEmpty()) {
            const char32_t typed = text.toUcs4().value(0);
            // Control characters below 32, such as Backspace, Tab and Enter, always pass;
            // returning true drops the key before the box sees it.
            if (!PortKeyAccepted(typed) && typed >= 32) {
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kovra::desktop
