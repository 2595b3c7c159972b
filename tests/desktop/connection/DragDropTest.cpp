// Drags between the local list and a connection window's remote list, against a real pyftpdlib:
// local rows dropped on the remote list upload, remote rows dropped on the local list download into
// its folder, files dropped from another program (file URLs) upload, and each list refuses what it
// must not take. The drags are the lists' own drag data, sent as drag events to the viewports.

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "FrameHarness.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "local/LocalExplorer.h"
#include "local/LocalListModel.h"
#include "shared/DragFormats.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::kLocalRowsFormat;
using kovra::desktop::kRemoteRowsFormat;
using kovra::desktop::LocalExplorer;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::desktop::RemoteListView;
using kovra::test::DragAndDrop;
using kovra::test::MenuEntry;
using kovra::test::ReadFile;
using kovra::test::SendDrag;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

// Bytes that are not the same in every block, so a misplaced block shows.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned value = seed;
    for (char& byte : bytes) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

// True when the list refuses the data as a drag enters, and, past an enter it took (with data it
// takes: Qt hands moves and the drop to the widget that took the enter), as it moves and drops.
bool Refused(QWidget* viewport, const QMimeData* data, const QMimeData* taken) {
    const bool enter = SendDrag(viewport, QEvent::DragEnter, data, true);
    if (!SendDrag(viewport, QEvent::DragEnter, taken, false)) {
        return false;  // the list took nothing: the rest says nothing
    }
    const bool move = SendDrag(viewport, QEvent::DragMove, data, true);
    const bool drop = SendDrag(viewport, QEvent::Drop, data, true);
    return !enter && !move && !drop;
}

// The drag data of the rows selected in the local list, as the list starts a drag with it.
std::unique_ptr<QMimeData> LocalDrag(LocalExplorer& explorer) {
    return std::unique_ptr<QMimeData>(
        explorer.Model()->mimeData(explorer.ShownView()->selectionModel()->selectedIndexes()));
}

std::unique_ptr<QMimeData> RemoteDrag(ConnectionWindow& window) {
    return std::unique_ptr<QMimeData>(window.Model()->mimeData(
        Widget<RemoteListView>(&window, "remote_list")->selectionModel()->selectedIndexes()));
}

int CountLines(const ConnectionWindow& window, const QString& line) {
    int count = 0;
    for (const kt::LogLine& entry : kt::LogLines(window)) {
        count += entry.text == line ? 1 : 0;
    }
    return count;
}

const QString kUploadLine = " Upload thread started ...";

}  // namespace

class DragDropTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        server_ = kt::StartPyFtpd();
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_ / "tree" / "sub");
        WriteFile(local_ / "big.bin", Pattern(300000, 1));
        WriteFile(local_ / "tree" / "a.txt", "alpha");
        WriteFile(local_ / "tree" / "sub" / "b.bin", Pattern(70000, 2));
        WriteFile(local_ / "stay.txt", "not selected");
        WriteFile(server_->Root() / "remote.bin", Pattern(200000, 3));
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", local_);
        frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data");
    }
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // Selected local rows, a file and a folder with its contents, arrive byte for byte.
    void localRowsDroppedOnRemoteListUpload() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        kt::ClickLocalRow(frame, "big.bin");
        kt::ClickLocalRow(frame, "tree", Qt::ControlModifier);
        std::unique_ptr<QMimeData> drag = LocalDrag(*Widget<LocalExplorer>(&frame, "LocalDrives"));
        QVERIFY(drag != nullptr);
        QVERIFY(drag->hasFormat(kLocalRowsFormat));
        QVERIFY(!drag->hasFormat(kRemoteRowsFormat));
        QList<QUrl> urls = drag->urls();
        std::sort(urls.begin(), urls.end(),
                  [](const QUrl& a, const QUrl& b) { return a.toString() < b.toString(); });
        QCOMPARE(
            urls,
            QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString((local_ / "big.bin").string())),
                         QUrl::fromLocalFile(QString::fromStdString((local_ / "tree").string()))}));

        QCOMPARE(DragAndDrop(Widget<RemoteListView>(window, "remote_list")->viewport(), drag.get()),
                 true);
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        const fs::path root = server_->Root();
        QCOMPARE(ReadFile(root / "big.bin"), ReadFile(local_ / "big.bin"));
        QCOMPARE(ReadFile(root / "tree" / "a.txt"), std::string("alpha"));
        QCOMPARE(ReadFile(root / "tree" / "sub" / "b.bin"), Pattern(70000, 2));
        QVERIFY(!fs::exists(root / "stay.txt"));
        QCOMPARE(CountLines(*window, kUploadLine), 1);
    }

    // The local popup's "Upload" sends the selected rows to the active connection window, without
    // a log line.
    void popupUploadGoesToTheActiveWindow() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        QCOMPARE(frame.ActiveConnection(), window);
        kt::ClickLocalRow(frame, "big.bin");
        QMenu* popup =
            Widget<QMenu>(Widget<LocalExplorer>(&frame, "LocalDrives"), "LocalFolderPopupMenu1");
        QAction* upload = MenuEntry(popup, "Upload");
        QVERIFY(upload != nullptr && upload->isEnabled());
        upload->trigger();
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(ReadFile(server_->Root() / "big.bin"), Pattern(300000, 1));
        QVERIFY(!fs::exists(server_->Root() / "tree"));
        QCOMPARE(CountLines(*window, kUploadLine), 0);
    }

    // A remote row dropped on the local list is downloaded into the folder it shows, by the window
    // the row came from.
    void remoteRowDroppedOnLocalListDownloads() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        kt::DoubleClickLocalRow(frame, "tree");
        QCOMPARE(frame.CurrentLocalFolder(), (local_ / "tree").string());
        kt::ClickRow(*window, "remote.bin");
        std::unique_ptr<QMimeData> drag = RemoteDrag(*window);
        QVERIFY(drag != nullptr);

        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
        QCOMPARE(DragAndDrop(explorer.ShownView()->viewport(), drag.get()), true);
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(ReadFile(local_ / "tree" / "remote.bin"), Pattern(200000, 3));
        QVERIFY(!fs::exists(local_ / "remote.bin"));
    }

    // Files from a file manager come as file URLs; they upload as local rows do.
    void filesFromAnotherProgramUpload() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        const fs::path outside = temp_->Path() / "outside";
        fs::create_directories(outside / "folder");
        WriteFile(outside / "ext.bin", Pattern(150000, 4));
        WriteFile(outside / "folder" / "in.txt", "inside");
        QMimeData drag;
        drag.setUrls({QUrl::fromLocalFile(QString::fromStdString((outside / "ext.bin").string())),
                      QUrl::fromLocalFile(QString::fromStdString((outside / "folder").string()))});
        QCOMPARE(DragAndDrop(Widget<RemoteListView>(window, "remote_list")->viewport(), &drag),
                 true);
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(ReadFile(server_->Root() / "ext.bin"), Pattern(150000, 4));
        QCOMPARE(ReadFile(server_->Root() / "folder" / "in.txt"), std::string("inside"));
        QCOMPARE(CountLines(*window, kUploadLine), 1);
    }

    // A file manager names a file that is not UTF-8 by its percent-encoded bytes: that very file
    // goes, under that very name, and never a look-alike whose name a lossy decoding would give.
    void aNameThatIsNotUtf8UploadsUnderItsBytes() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        const fs::path outside = temp_->Path() / "outside";
        const std::string latin1 = "caf\xE9.bin";
        const std::string lookAlike = "caf\xEF\xBF\xBD.bin";  // with U+FFFD in its place
        fs::create_directories(outside);
        WriteFile(outside / latin1, Pattern(1000, 5));
        WriteFile(outside / lookAlike, "decoy");
        std::string uri = "file://";
        for (const unsigned char c : (outside / latin1).string()) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
                uri += static_cast<char>(c);
            } else {
                char escape[4];
                std::snprintf(escape, sizeof escape, "%%%02X", c);
                uri += escape;
            }
        }
        QMimeData drag;
        drag.setData("text/uri-list", QByteArray::fromStdString(uri + "\r\n"));
        QCOMPARE(DragAndDrop(Widget<RemoteListView>(window, "remote_list")->viewport(), &drag),
                 true);
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(ReadFile(server_->Root() / latin1), Pattern(1000, 5));
        QVERIFY(!fs::exists(server_->Root() / lookAlike));
    }

    // The remote list refuses rows of any remote list (with or without URLs) and URLs that are
    // not all local files; the local list takes only remote rows.
    void listsRefuseWhatTheyMustNotTake() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        ConnectionWindow* other = frame_->QuickConnectTo(*server_);
        QVERIFY(other != nullptr && other != window);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        const QUrl file =
            QUrl::fromLocalFile(QString::fromStdString((local_ / "big.bin").string()));

        kt::ClickRow(*other, "remote.bin");
        std::unique_ptr<QMimeData> otherRows = RemoteDrag(*other);
        QVERIFY(otherRows != nullptr);
        QMimeData rowsWithUrls;
        rowsWithUrls.setData(kRemoteRowsFormat, otherRows->data(kRemoteRowsFormat));
        rowsWithUrls.setUrls({file});
        QMimeData mixedUrls;
        mixedUrls.setUrls({file, QUrl("https://example.org/file.bin")});
        QMimeData noUrls;
        noUrls.setText("big.bin");
        const QMimeData* refusedByRemote[] = {otherRows.get(), &rowsWithUrls, &mixedUrls, &noUrls};
        QMimeData localRowsTaken;
        localRowsTaken.setData(kLocalRowsFormat, {});
        for (const QMimeData* data : refusedByRemote) {
            QVERIFY(Refused(Widget<RemoteListView>(window, "remote_list")->viewport(), data,
                            &localRowsTaken));
        }

        kt::ClickLocalRow(frame, "big.bin");
        std::unique_ptr<QMimeData> localRows =
            LocalDrag(*Widget<LocalExplorer>(&frame, "LocalDrives"));
        QVERIFY(localRows != nullptr);
        QMimeData urlsOnly;
        urlsOnly.setUrls({file});
        QWidget* localViewport =
            Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView()->viewport();
        const QMimeData* refusedByLocal[] = {localRows.get(), &urlsOnly};
        for (const QMimeData* data : refusedByLocal) {
            QVERIFY(Refused(localViewport, data, otherRows.get()));
        }
        QCoreApplication::processEvents();
        QVERIFY(frame.Queue().Children(kovra::kNoEntry).empty());
        QCOMPARE(CountLines(*window, kUploadLine), 0);
        QVERIFY(!fs::exists(server_->Root() / "big.bin"));
    }

  private:
    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(DragDropTest)
#include "DragDropTest.moc"
