#pragma once
// The question a download asks before it replaces a local file: Yes, No, Yes to All, No to All.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace kovra::desktop {

class OverwriteDialog : public QDialog {
    Q_OBJECT

  public:
    OverwriteDialog(const std::string& name, QWidget* parent);
    // 0 when closed without a button, else 1 Yes, 2 No, 3 Yes to All, 4 No to All.
    int Answer() const { return answer_; }
    // Shows the question modally and returns the answer.
    static int Ask(const std::string& name, QWidget* parent);

    QLabel* Label1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;

  private:
    int answer_ = 0;
};

}  // namespace kovra::desktop
