#pragma once
// The About box: the program's picture, name and version. At start-up it is a splash that
// closes itself after three seconds; from the Help menu it is a dialog the user closes.

#include <QDialog>

namespace kovra::desktop {

class AboutBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kSplashMilliseconds = 3000;

    explicit AboutBox(QWidget* parent = nullptr);
    // A borderless splash owned by no window, closing itself after kSplashMilliseconds. It does
    // not hold up the start: the frame is usable behind it.
    static void ShowSplash();
};

}  // namespace kovra::desktop
