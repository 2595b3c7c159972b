#pragma once
// The floating new-folder panel over the remote list: a name box and "Create" / "Cancel".

#include <QFrame>

class QLineEdit;
class QPushButton;

namespace kovra::desktop {

class MkdirPanel : public QFrame {
    Q_OBJECT

  public:
    explicit MkdirPanel(QWidget* parent);
    // Empties the box and shows the panel with the box focused.
    void Open();

  signals:
    // "Create": the name exactly as typed, the empty text included.
    void createRequested(const QString& name);

  private:
    void Close();

    QLineEdit* nameBox_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace kovra::desktop
