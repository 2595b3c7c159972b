// kovra-ftp: the desktop client.

#include <QApplication>
#include <iostream>

#include "ClientStart.h"
#include "FrameImages.h"
#include "QuitSignals.h"
#include "SingleInstance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kovra-ftp");
    QApplication::setApplicationDisplayName("Kovra Ftp Client");
    QApplication::setDesktopFileName("kovra-ftp");
    QApplication::setWindowIcon(kovra::desktop::ApplicationIcon());

    kovra::desktop::SingleInstance instance("KovraFTP", kovra::desktop::SingleInstanceFolder());
    if (!instance.BecomeFirst()) {
        // Another frame runs for this user: it comes forward, and this start ends.
        if (!instance.AskFirstToShow()) {
            std::cerr << "Kovra FTP is already running but did not show its window." << std::endl;
            return 1;
        }
        return 0;
    }
    const auto paths = kovra::desktop::DefaultStartPaths();
    if (!paths) {
        return 1;
    }
    auto frame = kovra::desktop::StartFrame(*paths, true);
    if (!frame) {
        return 1;
    }
    QObject::connect(&instance, &kovra::desktop::SingleInstance::showRequested, frame.get(),
                     &kovra::desktop::MainFrame::ShowInFront);
    kovra::desktop::QuitSignals quitSignals([&frame] { frame->close(); });
    frame->show();
    return QApplication::exec();
}
