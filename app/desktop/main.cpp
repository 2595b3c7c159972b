// kovra-ftp: the desktop client.

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Version.h"
#include "frame/ClientStart.h"
#include "frame/FrameImages.h"
#include "frame/QuitSignals.h"
#include "frame/SingleInstance.h"
#include "platform/PrivateFolder.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it needs no display (packaging checks, scripts).
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::cout << "kovra-ftp " << kovra::kVersionText << std::endl;
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("kovra-ftp");
    QApplication::setApplicationDisplayName("Kovra Ftp Client");
    QApplication::setDesktopFileName("kovra-ftp");
    QApplication::setWindowIcon(kovra::desktop::ApplicationIcon());

    // From here on a signal ends the program as a user's close would: the frame closes, or the
    // start-up's error box is answered and the start fails.
    std::unique_ptr<kovra::desktop::MainFrame> frame;
    kovra::desktop::QuitSignals quitSignals([&frame] {
        if (frame) {
            // A question still open (a download asking to overwrite) is answered by its closing:
            // the workers are told to stop first, so none takes that as a yes. The frame closes
            // once the questions' own loops have ended, since closing waits for the workers.
            frame->StopWorkers();
        }
        for (int open = 0; open < 64; ++open) {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr || !box->close()) {
                break;
            }
        }
        if (frame) {
            QTimer::singleShot(0, frame.get(), &QWidget::close);
        }
    });

    // The lock and socket live where only this user can put files: in a shared folder another
    // user could plant them first and keep the program from starting.
    std::vector<std::string> notes;
    const kovra::Result<std::filesystem::path> lockFolder =
        kovra::platform::DefaultLockFolder(notes);
    for (const std::string& note : notes) {
        std::cerr << note << std::endl;
    }
    std::optional<kovra::desktop::SingleInstance> instance;
    if (lockFolder.Ok()) {
        instance.emplace("KovraFTP", QString::fromStdString(lockFolder.value.string()));
    } else {
        // Without a private folder there is no lock to share; this start runs on its own.
        std::cerr << "Kovra FTP cannot check whether it is already running: "
                  << lockFolder.status.FullText() << std::endl;
    }
    if (instance && !instance->BecomeFirst()) {
        // Another frame runs for this user: it comes forward, and this start ends.
        if (!instance->AskFirstToShow()) {
            std::cerr << "Kovra FTP is already running but did not show its window." << std::endl;
            return 1;
        }
        return 0;
    }
    const auto paths = kovra::desktop::DefaultStartPaths();
    if (!paths) {
        return 1;
    }
    frame = kovra::desktop::StartFrame(*paths, true);
    if (!frame) {
        return 1;
    }
    if (instance) {
        QObject::connect(&*instance, &kovra::desktop::SingleInstance::showRequested, frame.get(),
                         &kovra::desktop::MainFrame::ShowInFront);
    }
    frame->show();
    return QApplication::exec();
}
