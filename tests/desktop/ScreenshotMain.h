#pragma once
// The start the screenshot programs share: the folder to write into as the one argument, the
// application's names and icon as the client sets them, and a tour that fails as exit status 1.

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "frame/FrameImages.h"

namespace kovra::test {

// The window's picture: what the X server shows when there is one (so the pixels are those a user
// sees), otherwise the widget painted into a pixmap; its name and size go to stdout.
inline void SavePicture(QWidget* window, const QString& file) {
    QPixmap picture;
    if (QGuiApplication::platformName() == "xcb" && window->screen() != nullptr) {
        picture = window->screen()->grabWindow(window->winId());
    }
    if (picture.isNull()) {
        picture = window->grab();
    }
    if (picture.isNull() || !picture.save(file)) {
        throw std::runtime_error("cannot save " + file.toStdString());
    }
    std::cout << file.toStdString() << " (" << picture.width() << "x" << picture.height() << ")"
              << std::endl;
}

// The window's picture once pending events have run and it has settled.
inline void SaveSettled(QWidget* window, const QString& file, int settleMs = 400) {
    QApplication::processEvents();
    QTest::qWait(settleMs);
    SavePicture(window, file);
}

template <typename Tour>
int RunScreenshotTour(int argc, char** argv, const char* program, Tour tour) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kovra-ftp");
    QApplication::setApplicationDisplayName("Kovra Ftp Client");
    QApplication::setWindowIcon(desktop::ApplicationIcon());
    if (argc != 2) {
        std::cerr << "usage: " << program << " FOLDER" << std::endl;
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::cerr << "cannot create " << argv[1] << std::endl;
        return 1;
    }
    try {
        tour(folder);
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace kovra::test
