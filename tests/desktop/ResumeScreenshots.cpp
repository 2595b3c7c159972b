// Pictures of resuming, for the documentation (run by scripts/screenshots beside the tour): the
// overwrite question with Resume, the question at a start after transfers were cut off, and the
// queue's interrupted rows with their popup menu's Resume and Discard; and two files of one
// request running at once.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <iostream>

#include "FrameHarness.h"
#include "ScreenshotMain.h"
#include "frame/FrameImages.h"
#include "frame/GlobalOptionsDialog.h"
#include "queue/OverwriteDialog.h"
#include "queue/QueueView.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::MainFrame;
using kovra::desktop::QueueView;
using kovra::test::Widget;
namespace fs = std::filesystem;
namespace kt = kovra::test;

namespace {

constexpr int kSettleMs = 400;

void DownloadRow(ConnectionWindow& window, const QString& name) {
    kt::ClickRow(window, name);
    QAction* entry = kt::MenuEntry(Widget<QMenu>(&window, "RemoteFolderPopupMenu1"), "Download");
    if (entry == nullptr) {
        throw std::runtime_error("no Download in the remote list's menu");
    }
    entry->trigger();
}

// Saves the next modal window of type T once it shows, then clicks its button of that name.
template <class T>
void SaveModalThenClick(const QString& file, const char* button, bool* done) {
    QTimer::singleShot(50, [file, button, done] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible()) {
            SaveModalThenClick<T>(file, button, done);
            return;
        }
        try {
            if (!QTest::qWaitForWindowExposed(modal)) {
                throw std::runtime_error("the window was not shown");
            }
            kt::SaveSettled(modal, file, kSettleMs);
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
        }
        QTest::mouseClick(Widget<QAbstractButton>(modal, button), Qt::LeftButton);
        *done = true;
    });
}

void Tour(const QString& folder) {
    auto slow = kt::StartPyFtpd({"--throttle", "40000"});
    const std::string iso(1'600'000, 'k');
    kt::WriteFile(slow->Root() / "kovra-ftp-1.2-beta.iso", iso);
    kt::WriteFile(slow->Root() / "kovra-ftp-1.1.tar.xz", std::string(900'000, 'x'));
    fs::create_directories(slow->Root() / "release");
    for (const char* name : {"manual.pdf", "sources.tar.xz", "notes.txt"}) {
        kt::WriteFile(slow->Root() / "release" / name, std::string(700'000, 'r'));
    }
    kt::TempDir temp;
    const fs::path data = temp.Path() / "data";
    const fs::path keys = temp.Path() / "keys";
    const fs::path local = temp.Path() / "Downloads";
    fs::create_directories(local);
    kt::WriteDefaultLocalFolder(data, local);
    {
        kt::FrameHarness first(data, keys);
        first.Frame().move(20, 20);
        first.Frame().resize(1100, 750);
        ConnectionWindow* window = first.QuickConnectTo(*slow);
        if (window == nullptr) {
            throw std::runtime_error("no connection to the server");
        }
        // The overwrite question for a local copy that is shorter than the server's file.
        kt::WriteFile(local / "kovra-ftp-1.1.tar.xz", std::string(300'000, 'x'));
        bool answered = false;
        SaveModalThenClick<kovra::desktop::OverwriteDialog>(folder + "/overwrite-resume.png",
                                                            "BitBtn5", &answered);
        DownloadRow(*window, "kovra-ftp-1.1.tar.xz");
        if (!kt::WaitFor([&] { return answered; }, 30000)) {
            throw std::runtime_error("the overwrite question did not open");
        }
        DownloadRow(*window, "kovra-ftp-1.2-beta.iso");
        kt::WaitFor([&] { return fs::exists(local / "kovra-ftp-1.2-beta.iso.part"); }, 30000);
        QTest::qWait(3000);
    }
    // The next start: the question, then the rows kept for later.
    bool asked = false;
    SaveModalThenClick<QMessageBox>(folder + "/interrupted-question.png", "LaterButton", &asked);
    kt::FrameHarness next(data, keys);
    MainFrame& frame = next.Frame();
    frame.move(20, 20);
    frame.resize(1100, 750);
    if (!kt::WaitFor([&] { return asked; }, 30000)) {
        throw std::runtime_error("the start did not ask about the interrupted transfers");
    }
    Widget<QSplitter>(&frame, "bottomSplitter")->setSizes({330, 320});
    auto* view = Widget<QueueView>(&frame, "TreeView1");
    view->expandAll();
    view->header()->resizeSection(0, 230);
    view->header()->resizeSection(static_cast<int>(kovra::QueueColumn::kLocalPath), 320);
    const QModelIndex row = view->model()->index(0, 0);
    view->setCurrentIndex(row);
    kt::SaveSettled(&frame, folder + "/queue-interrupted.png");
    // Its popup menu, open over the row.
    QMenu* menu = Widget<QMenu>(view, "PopupMenu1");
    menu->popup(view->viewport()->mapToGlobal(view->visualRect(row).center()));
    if (!QTest::qWaitForWindowExposed(menu)) {
        throw std::runtime_error("the popup menu was not shown");
    }
    // The menu is a window of its own: the screen's pixels where the frame stands show both.
    QTest::qWait(kSettleMs);
    QPixmap area;
    if (QGuiApplication::platformName() == "xcb" && frame.screen() != nullptr) {
        const QRect shown = frame.frameGeometry();
        area = frame.screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
    }
    const QString file = folder + "/queue-interrupted-menu.png";
    if (area.isNull() ? !menu->grab().save(file) : !area.save(file)) {
        throw std::runtime_error("cannot save " + file.toStdString());
    }
    std::cout << file.toStdString() << std::endl;
    menu->close();

    // The Global Options' Transfer page with its retries.
    kovra::desktop::GlobalOptionsDialog options(data, &frame);
    auto* pages = Widget<QTreeWidget>(&options, "TreeView1");
    pages->setCurrentItem(pages->topLevelItem(2));
    options.show();
    if (!QTest::qWaitForWindowExposed(&options)) {
        throw std::runtime_error("the Global Options were not shown");
    }
    kt::SaveSettled(&options, folder + "/global-options-transfer.png");
    options.reject();

    // Two files of one request on their way at once, the third waiting.
    ConnectionWindow* window = next.QuickConnectTo(*slow);
    if (window == nullptr) {
        throw std::runtime_error("no connection to the server");
    }
    view->setCurrentIndex({});
    Widget<QAction>(view, "ClearAll1")->trigger();
    DownloadRow(*window, "release");
    QTest::qWait(2500);
    view->expandAll();
    kt::SaveSettled(&frame, folder + "/queue-parallel.png");
}

}  // namespace

int main(int argc, char** argv) {
    return kovra::test::RunScreenshotTour(argc, argv, "kovra-ftp-resume-screenshots", Tour);
}
