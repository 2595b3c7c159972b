#pragma once
// The port boxes' key filter (quick-connect bar, site and options dialogs): a typed character
// stays only when it is a digit, Backspace or Delete. Shortcuts such as Ctrl+V and keys without
// text pass; pasted text is checked where the port is used.

#include <QObject>

class QLineEdit;

namespace kovra::desktop {

class PortKeyFilter : public QObject {
    Q_OBJECT

  public:
    // Filters the box's typed keys; the filter belongs to the box.
    static void Install(QLineEdit* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};

}  // namespace kovra::desktop
