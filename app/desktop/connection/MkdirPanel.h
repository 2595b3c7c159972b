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

    QLineEdit* mkdir_txt = nullptr;
    QPushButton* create_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

  signals:
    // "Create": the name exactly as typed, the empty text included.
    void createRequested(const QString& name);

  private:
    void Close();
};

}  // namespace kovra::desktop
