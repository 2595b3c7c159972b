#pragma once
// The question a download asks before it replaces a local file: Yes, No, Yes to All, No to All,
// and Resume when the local copy is shorter than the server's file.

#include <QDialog>
#include <string>

#include "core/WorkerReports.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace kovra::desktop {

class OverwriteDialog : public QDialog {
    Q_OBJECT

  public:
    // name: the file's name; a folder in front of it is not shown. canResume: Resume is offered.
    OverwriteDialog(const std::string& name, QWidget* parent, bool canResume = false);
    // kClosed when closed without a button.
    OverwriteAnswer Answer() const { return answer_; }
    // Shows the question modally over parent and returns the answer. A question asked while
    // another is open opens on top of it and is answered first.
    static OverwriteAnswer Ask(const std::string& name, QWidget* parent, bool canResume = false);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Puts the controls where the form has them, moving them apart only as far as the font needs.
    void PlaceControls();

    OverwriteAnswer answer_ = OverwriteAnswer::kClosed;

    QLabel* questionLabel_ = nullptr;
    QPushButton* yesButton_ = nullptr;
    QPushButton* noButton_ = nullptr;
    QPushButton* yesToAllButton_ = nullptr;
    QPushButton* noToAllButton_ = nullptr;
    QPushButton* resumeButton_ = nullptr;  // only when the local copy can be resumed
};

}  // namespace kovra::desktop
