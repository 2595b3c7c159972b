// kovra-ftp-screenshots: drives the frame against a real pyftpdlib serving a small tree and saves
// pictures of it: the first start with its first connection, three connection windows maximised
// (tab strip) and tiled, the permissions panel, the About box, the transfer queue with a running, a
// finished and a failed download, the queue with a skipped request, the question before a local
// file is replaced, the transfer log, both lists showing what an upload and a download brought, the
// site manager, the Site Properties dialog and the Global Options dialog, the question about a
// self-signed certificate and the connection it lets through. Run by scripts/screenshots under
// Xvfb; usage: kovra-ftp-screenshots FOLDER

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

#include "FrameHarness.h"
#include "ScreenshotMain.h"
#include "connection/CertificateDialog.h"
#include "connection/ChmodPanel.h"
#include "connection/RemoteListModel.h"
#include "frame/FrameImages.h"
#include "frame/GlobalOptionsDialog.h"
#include "frame/QuickConnectBar.h"
#include "frame/WindowMenu.h"
#include "local/LocalExplorer.h"
#include "queue/OverwriteDialog.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"
#include "settings/SiteStore.h"
#include "sites/SiteManager.h"
#include "sites/SitePropertiesDialog.h"
#include "support/TestCertificate.h"

namespace {

namespace fs = std::filesystem;
using kovra::desktop::ChmodPanel;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::LocalExplorer;
using kovra::desktop::MainFrame;
using kovra::desktop::QueueModel;
using kovra::desktop::QueueView;
using kovra::desktop::QuickConnectBar;
using kovra::desktop::SiteManager;
using kovra::test::Widget;

constexpr int kSettleMs = 400;  // lets late paints (icons, fonts) land before a picture

// A file of the given size whose bytes do not compress to nothing.
void WriteFile(const fs::path& path, std::size_t size, int ageDays, unsigned seed) {
    fs::create_directories(path.parent_path());
    std::mt19937 random(seed);
    std::ofstream out(path, std::ios::binary);
    std::string block(4096, '\0');
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (char& c : block) {
            c = static_cast<char>('a' + random() % 26);
        }
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    out.close();
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * ageDays));
}

// A site as people keep them: a few folders, a release archive, documents and pictures.
void MakeTree(const fs::path& root) {
    for (const char* folder :
         {"backups", "htdocs/images", "logs", "releases/1.0", "releases/1.1"}) {
        fs::create_directories(root / folder);
    }
    WriteFile(root / "README.md", 1'240, 3, 1);
    WriteFile(root / "changelog.txt", 12'873, 9, 2);
    WriteFile(root / "kovra-ftp-1.1.tar.gz", 2'351'104, 1, 3);
    WriteFile(root / "backup 2024-05.zip", 812'544, 40, 4);
    WriteFile(root / "notes on the server.txt", 3'310, 15, 5);
    WriteFile(root / "deploy.sh", 742, 2, 6);
    fs::permissions(root / "deploy.sh", fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    WriteFile(root / "htdocs/index.html", 5'120, 7, 7);
    WriteFile(root / "htdocs/images/logo.png", 48'211, 30, 8);
    WriteFile(root / "htdocs/images/header photo.jpg", 384'902, 30, 9);
    WriteFile(root / "logs/access.log", 1'048'576, 0, 10);
    WriteFile(root / "releases/1.0/kovra-ftp-1.0.tar.gz", 2'104'320, 120, 11);
    WriteFile(root / "releases/1.1/kovra-ftp-1.1.tar.gz", 2'351'104, 1, 12);
}

// The files of the local folder the frame starts in.
void MakeLocalTree(const fs::path& root) {
    fs::create_directories(root / "Projects");
    fs::create_directories(root / "Pictures");
    WriteFile(root / "report.pdf", 220'160, 4, 20);
    WriteFile(root / "upload list.txt", 412, 1, 21);
}

void Settle() {
    QApplication::processEvents();
    QTest::qWait(kSettleMs);
}

// The window's picture once it has settled.
void Save(QWidget* window, const QString& file) {
    Settle();
    kovra::test::SavePicture(window, file);
}

// The tour stops at the first thing it cannot find, saying what.
template <class T>
T* Found(T* found, const QString& what) {
    if (found == nullptr) {
        throw std::runtime_error("no " + what.toStdString());
    }
    return found;
}

// Chooses the menu's entry of that text.
void Choose(QMenu* menu, const QString& text) {
    Found(kovra::test::MenuEntry(menu, text), "menu entry " + text)->trigger();
}

ConnectionWindow* Connect(kovra::test::FrameHarness& harness, const kovra::test::FtpServer& server,
                          const std::string& host) {
    auto& frame = harness.Frame();
    const std::size_t before = frame.ConnectionWindows().size();
    harness.TypeQuickConnect(host, server.User(), server.Password(), std::to_string(server.Port()));
    if (frame.ConnectionWindows().size() != before + 1) {
        throw std::runtime_error("no connection window opened for " + host);
    }
    ConnectionWindow* window = harness.LastWindow();
    if (!harness.WaitForListing(*window)) {
        throw std::runtime_error("no listing from " + host);
    }
    return window;
}

void OpenFolder(kovra::test::FrameHarness& harness, ConnectionWindow& window, const QString& name) {
    const QString before = Widget<QLineEdit>(&window, "remote_dir")->text();
    kovra::test::DoubleClickRow(window, name);
    if (!kovra::test::WaitFor(
            [&] { return Widget<QLineEdit>(&window, "remote_dir")->text() != before; }) ||
        !harness.WaitForListing(window)) {
        throw std::runtime_error("could not open " + name.toStdString());
    }
}

QMdiSubWindow* SubWindowOf(MainFrame& frame, ConnectionWindow* window) {
    for (QMdiSubWindow* sub : Widget<QMdiArea>(&frame, "mdiArea")->subWindowList()) {
        if (sub->widget() == window) {
            return sub;
        }
    }
    throw std::runtime_error("the window is not in the frame");
}

// Every window's worker idle with its listing shown, so that a picture shows no half-filled list.
void WaitForListings(kovra::test::FrameHarness& harness) {
    for (const auto& entry : harness.Frame().ConnectionWindows()) {
        if (!harness.WaitForListing(*entry.window)) {
            throw std::runtime_error("a window did not finish its listing");
        }
    }
}

// Starts a download of the row as the user does: the window in front, the row clicked, then the
// toolbar's Download button.
void DownloadRow(MainFrame& frame, ConnectionWindow& window, const QString& name) {
    frame.BringToFront(&window);
    Settle();
    kovra::test::ClickRow(window, name);
    Widget<QAction>(&frame, "UploadToolButton")->trigger();  // hint "Download"
}

// Waits until the queue holds n requests and the last one has ended.
void WaitForEndedRequests(MainFrame& frame, std::size_t n) {
    const kovra::TransferQueue& queue = frame.Queue();
    const bool ended = kovra::test::WaitFor(
        [&] {
            const auto& requests = queue.Children(kovra::kNoEntry);
            return requests.size() == n && !queue.WorkerRunning(requests.back()) &&
                   queue.Find(requests.back())->state != kovra::EntryState::kRunning;
        },
        60000);
    if (!ended) {
        throw std::runtime_error("request " + std::to_string(n) + " did not end");
    }
    // What the view shows catches up once the repaint interval has passed.
    QTest::qWait(2 * QueueModel::kRepaintIntervalMs);
}

// 5: the "Queue" page with a finished, a failed and a running download, their entries expanded.
// The running one comes from a throttled server, so that its bar stops part of the way.
void QueueShot(kovra::test::FrameHarness& harness, const kovra::test::FtpServer& server,
               const kovra::test::FtpServer& slowServer, ConnectionWindow& first,
               ConnectionWindow& third, const QString& folder) {
    MainFrame& frame = harness.Frame();
    QueueView& view = *Widget<QueueView>(&frame, "TreeView1");
    const QAbstractItemModel& m = *view.model();

    DownloadRow(frame, third, "1.0");
    WaitForEndedRequests(frame, 1);
    // The server lists a link to nothing but refuses to send it: the request ends with a failed
    // file beside a finished one.
    fs::create_symlink("/var/log/kovra/rotated.log", server.Root() / "logs" / "previous.log");
    DownloadRow(frame, first, "logs");
    WaitForEndedRequests(frame, 2);

    ConnectionWindow* slow = Connect(harness, slowServer, "localhost");
    DownloadRow(frame, *slow, "kovra-ftp-1.2-beta.iso");
    const bool halfWay = kovra::test::WaitFor(
        [&] {
            if (m.rowCount() != 3 || m.rowCount(m.index(2, 0)) != 1) {
                return false;
            }
            const QModelIndex file = m.index(0, 2, m.index(2, 0));
            return file.data(QueueModel::kBarPercentRole).toInt() >= 45 &&
                   !m.index(2, QueueModel::kRateColumn).data().toString().isEmpty();
        },
        60000);
    if (!halfWay) {
        throw std::runtime_error("the throttled download did not get half-way");
    }
    view.expandAll();
    // Names and local paths widened as a user drags the header, so that the files' names show.
    view.header()->resizeSection(0, 230);
    view.header()->resizeSection(static_cast<int>(kovra::QueueColumn::kLocalPath), 320);
    // The running request selected: the status bar tells its rate and time left.
    const QModelIndex running = m.index(2, 0);
    view.scrollTo(running);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(running).center());
    Save(&frame, folder + "/queue.png");
}

// 6: the question a download asks before it replaces a local file, taken from inside its modal
// loop and answered "No".
void OverwriteShot(MainFrame& frame, ConnectionWindow& first, const fs::path& local,
                   const QString& folder) {
    WriteFile(local / "changelog.txt", 9'876, 2, 30);
    bool answered = false;
    std::string failure;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog =
            qobject_cast<kovra::desktop::OverwriteDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll.stop();
        try {
            if (!QTest::qWaitForWindowExposed(dialog)) {
                throw std::runtime_error("the question was not shown");
            }
            Save(dialog, folder + "/overwrite.png");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        QTest::mouseClick(Widget<QPushButton>(dialog, "BitBtn2"), Qt::LeftButton);
        answered = true;
    });
    poll.start();
    DownloadRow(frame, first, "changelog.txt");
    if (!kovra::test::WaitFor([&] { return answered; }, 30000)) {
        throw std::runtime_error("the overwrite question did not open");
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    WaitForEndedRequests(frame, 4);
}

// 6b: the queue again once the question was answered "No": that request moved nothing and ended
// skipped. Nothing is selected, so the status bar tells what the running requests do together.
void SkippedShot(MainFrame& frame, const QString& folder) {
    QueueView& view = *Widget<QueueView>(&frame, "TreeView1");
    const QAbstractItemModel& m = *view.model();
    view.clearSelection();
    view.expand(m.index(m.rowCount() - 1, 0));
    view.scrollToBottom();
    QTest::qWait(2 * QueueModel::kRepaintIntervalMs);
    Save(&frame, folder + "/queue-skipped.png");
}

// 7: the "Logs" page, the failed request's lines open down to the server's refusal.
void LogShot(MainFrame& frame, const QString& folder) {
    QTabBar* tabs = Widget<QTabWidget>(&frame, "Panel2")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    if (Widget<QTabWidget>(&frame, "Panel2")->currentIndex() != 1) {
        throw std::runtime_error("the Logs page did not open");
    }
    QTreeView& logs = *Widget<QTreeView>(&frame, "TreeView3");
    const QAbstractItemModel& m = *logs.model();
    const QModelIndex failed = m.index(1, 0);
    logs.expand(failed);
    // Down to the refusal, with the later requests' nodes below it.
    logs.scrollToBottom();
    Save(&frame, folder + "/transfer-log.png");
}

// 8: an upload from the local list and a download from the remote one: each list shows the new
// file without a refresh, selected.
void TransferredShot(MainFrame& frame, ConnectionWindow& first, const QString& folder) {
    frame.BringToFront(&first);
    SubWindowOf(frame, &first)->showMaximized();
    const std::size_t before = frame.Queue().Children(kovra::kNoEntry).size();
    kovra::test::ClickLocalRow(frame, "report.pdf");
    Choose(Widget<QMenu>(Widget<LocalExplorer>(&frame, "LocalDrives"), "LocalFolderPopupMenu1"),
           "Upload");
    WaitForEndedRequests(frame, before + 1);
    DownloadRow(frame, first, "deploy.sh");
    WaitForEndedRequests(frame, before + 2);
    const bool shown = kovra::test::WaitFor([&] {
        return kovra::test::RowOf(first, "report.pdf") >= 0 &&
               kovra::test::LocalRowOf(frame, "deploy.sh") >= 0 && first.Idle();
    });
    if (!shown) {
        throw std::runtime_error("the lists did not show the transferred files");
    }
    kovra::test::ClickRow(first, "report.pdf");
    kovra::test::ClickLocalRow(frame, "deploy.sh");
    Widget<QTabWidget>(&frame, "Panel2")->setCurrentIndex(0);  // the Queue page
    Widget<QueueView>(&frame, "TreeView1")->scrollToBottom();
    Save(&frame, folder + "/lists-after-transfer.png");
}

// Runs act on the modal dialog of that class that trigger opens, from inside its loop; act must
// close it.
template <typename Dialog>
void WithModal(const std::function<void()>& trigger, const std::function<void(Dialog&)>& act) {
    bool done = false;
    std::string failure;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll.stop();
        try {
            if (!QTest::qWaitForWindowExposed(dialog)) {
                throw std::runtime_error(dialog->windowTitle().toStdString() + " was not shown");
            }
            act(*dialog);
        } catch (const std::exception& e) {
            failure = e.what();
            dialog->reject();
        }
        done = true;
    });
    poll.start();
    trigger();
    if (!kovra::test::WaitFor([&] { return done; }, 10000)) {
        throw std::runtime_error("a dialog did not open");
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

// 9: the "Site Manager" page with a few sites, the Site Properties dialog on each of its tabs
// and the Global Options dialog.
void SiteShots(MainFrame& frame, const kovra::test::FtpServer& server, const fs::path& keys,
               const fs::path& local, const QString& folder) {
    const kovra::ExchangeKey key = kovra::GetExchangeKey(kovra::InitKeyStore(keys).value).value;
    struct Sample {
        const char* label;
        const char* host;
        const char* user;
    };
    for (const Sample& sample : {Sample{"Company web site", "ftp.example.com", "webmaster"},
                                 Sample{"Build server", "builds.example.org", "ci"},
                                 Sample{"Local test server", "127.0.0.1", "tester"}}) {
        kovra::SiteValues values;
        values.label = sample.label;
        values.host = sample.host;
        values.username = sample.user;
        values.password = "secret";
        values.port = std::to_string(server.Port());
        values.comments = "Deploys go here.\nAsk before deleting anything.";
        values.connection = kovra::ConnectionChoice::kPassive;
        values.defaultRemoteFolder = "/htdocs";
        values.defaultLocalFolder = local.string();
        const kovra::Status added = kovra::AppendSite(frame.DataFolder(), values, key);
        if (!added.Ok()) {
            throw std::runtime_error(added.FullText());
        }
    }
    Widget<QAction>(&frame, "ToolButton8")->trigger();
    kovra::desktop::SiteManager& sites = *Widget<SiteManager>(&frame, "SiteManager");
    sites.LoadSiteTree();
    sites.SelectSite(0);
    Save(&frame, folder + "/site-manager.png");

    WithModal<kovra::desktop::SitePropertiesDialog>(
        [&] { sites.EditSelected(); },
        [&](kovra::desktop::SitePropertiesDialog& dialog) {
            const char* names[] = {"site-general.png", "site-type.png", "site-actions.png"};
            for (int tab = 0; tab < 3; ++tab) {
                Widget<QTabWidget>(&dialog, "PageControl1")->setCurrentIndex(tab);
                Save(&dialog, folder + "/" + names[tab]);
            }
            dialog.reject();
        });
    WithModal<kovra::desktop::GlobalOptionsDialog>(
        [&] { frame.findChild<QAction*>("GlobalOptions1")->trigger(); },
        [&](kovra::desktop::GlobalOptionsDialog& dialog) {
            Save(&dialog, folder + "/global-options.png");
            dialog.reject();
        });
}

// 10: the question about a self-signed certificate, then the connection it lets through, with the
// lock in its status bar.
void CertificateShots(kovra::test::FrameHarness& harness, const QString& folder) {
    kovra::test::TempDir temp;
    const kovra::test::TestCertificate certificate =
        kovra::test::MakeSelfSignedCertificate(temp.Path(), "server", "ftp.example.com");
    auto server =
        kovra::test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                  certificate.key.string(), "--tls-required"});
    MakeTree(server->Root());
    // Through the bar, with the encryption chosen (typing the host would refill the bar from the
    // history's plain entry for it).
    kovra::desktop::QuickConnectBar& bar = *Widget<QuickConnectBar>(&harness.Frame(), "ToolBar3");
    bar.ShowConnection({server->Host(), server->User(), server->Password(),
                        std::to_string(server->Port()), kovra::Encryption::kExplicitRequired});
    WithModal<kovra::desktop::CertificateDialog>(
        [&] { Widget<QToolButton>(&bar, "ToolButton20")->click(); },
        [&](kovra::desktop::CertificateDialog& dialog) {
            Save(&dialog, folder + "/certificate.png");
            dialog.accept();
        });
    ConnectionWindow* window = harness.LastWindow();
    if (window == nullptr || !harness.WaitForListing(*window)) {
        throw std::runtime_error("the TLS connection did not list its folder");
    }
    harness.Frame().BringToFront(window);
    SubWindowOf(harness.Frame(), window)->showMaximized();
    WaitForListings(harness);
    Save(&harness.Frame(), folder + "/tls-connection.png");
}

void Tour(const QString& folder) {
    auto server = kovra::test::StartPyFtpd();
    MakeTree(server->Root());

    kovra::test::TempDir temp;
    const fs::path local = temp.Path() / "Documents";
    MakeLocalTree(local);
    kovra::test::WriteDefaultLocalFolder(temp.Path() / "data", local);
    kovra::test::FrameHarness harness(temp.Path() / "data");
    MainFrame& frame = harness.Frame();
    // Without a window manager nothing activates the frame, and the window area only switches its
    // active window while the frame is active.
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame)) {
        std::cerr << "warning: the frame did not become active" << std::endl;
    }
    Settle();

    // 0: the first start, at the size and place the frame takes by itself, with its first
    // connection.
    std::string failure;
    ConnectionWindow* first = harness.QuickConnectTo(*server, &failure);
    if (first == nullptr) {
        throw std::runtime_error(failure);
    }
    Save(&frame, folder + "/first-start.png");
    frame.move(20, 20);
    frame.resize(1100, 750);
    Settle();
    ConnectionWindow* second = Connect(harness, *server, "localhost");
    OpenFolder(harness, *second, "htdocs");
    ConnectionWindow* third = Connect(harness, *server, server->Host());
    OpenFolder(harness, *third, "releases");

    // 1: the active window maximised, its tab strip naming all three.
    frame.BringToFront(first);
    QMdiSubWindow* sub = SubWindowOf(frame, first);
    sub->showMaximized();
    if (!kovra::test::WaitFor([&] { return Widget<QTabBar>(first, "TabSet1")->isVisible(); },
                              5000)) {
        std::cerr << "warning: the maximised window shows no tab strip" << std::endl;
    }
    WaitForListings(harness);
    Save(&frame, folder + "/frame-maximised.png");

    // The local list in details view, its pane widened so every column shows.
    const QList<int> paneSizes = Widget<QSplitter>(&frame, "leftSplitter")->sizes();
    Widget<QSplitter>(&frame, "leftSplitter")->setSizes({460, 640});
    Settle();
    WaitForListings(harness);
    Save(&frame, folder + "/local-details.png");
    Widget<QSplitter>(&frame, "leftSplitter")->setSizes(paneSizes);
    Settle();

    // 2: the three side by side, from the Window menu.
    Choose(Widget<QMenu>(&frame, "WindowMenu"), "Tile &Vertically");
    WaitForListings(harness);
    Save(&frame, folder + "/frame-tiled.png");

    // 3: the permissions panel for a folder row, opened from the list's menu.
    frame.BringToFront(third);
    SubWindowOf(frame, third)->showMaximized();
    Settle();
    kovra::test::ClickRow(*third, "1.1");
    Choose(Widget<QMenu>(third, "RemoteFolderPopupMenu1"), "Permissions");
    if (!kovra::test::WaitFor([&] { return Widget<ChmodPanel>(third, "chmod")->isVisible(); },
                              5000)) {
        throw std::runtime_error("the permissions panel did not open");
    }
    WaitForListings(harness);
    Save(&frame, folder + "/chmod-panel.png");
    QTest::mouseClick(Widget<QPushButton>(Widget<ChmodPanel>(third, "chmod"), "chmodcancel_btn"),
                      Qt::LeftButton);

    // 4: the About box from the Help menu; it is modal, so its picture is taken from inside.
    bool saved = false;
    std::string aboutFailure;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || box->objectName() != "AboutBox") {
            kovra::test::WaitFor(
                [&] {
                    box = QApplication::activeModalWidget();
                    return box != nullptr && box->objectName() == "AboutBox";
                },
                10000);
        }
        auto* dialog = qobject_cast<QDialog*>(box);
        if (dialog == nullptr || dialog->objectName() != "AboutBox") {
            aboutFailure = "the About box did not open";
            return;
        }
        try {
            if (!QTest::qWaitForWindowExposed(box)) {
                throw std::runtime_error("the About box was not shown");
            }
            Save(box, folder + "/about.png");
            saved = true;
        } catch (const std::exception& e) {
            aboutFailure = e.what();
        }
        dialog->accept();
    });
    Choose(Found(kovra::test::MenuBarMenu(frame, "&Help"), "menu &Help"), "&About...");
    if (!saved) {
        throw std::runtime_error(aboutFailure);
    }

    // The transfer pictures: the bottom pane made tall enough for three expanded requests.
    auto slowServer = kovra::test::StartPyFtpd({"--throttle", "40000"});
    WriteFile(slowServer->Root() / "kovra-ftp-1.2-beta.iso", 1'600'000, 0, 40);
    WriteFile(slowServer->Root() / "SHA256SUMS", 180, 0, 41);
    fs::create_directories(slowServer->Root() / "nightly");
    Widget<QSplitter>(&frame, "bottomSplitter")->setSizes({330, 320});
    QueueShot(harness, *server, *slowServer, *first, *third, folder);
    OverwriteShot(frame, *first, local, folder);
    SkippedShot(frame, folder);
    LogShot(frame, folder);
    Widget<QAction>(&frame, "StopAll1")->trigger();
    TransferredShot(frame, *first, folder);
    SiteShots(frame, *server, harness.KeyFolder(), local, folder);
    CertificateShots(harness, folder);
    harness.Close();
}

}  // namespace

int main(int argc, char** argv) {
    return kovra::test::RunScreenshotTour(argc, argv, "kovra-ftp-screenshots", Tour);
}
