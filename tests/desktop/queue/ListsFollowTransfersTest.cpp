// The lists follow the transfers, against a real pyftpdlib: an upload dropped on a connection
// window shows in every window of that server and folder without F5, a download dropped on the
// local list shows there, a folder of 1000 files fills the local list that shows it, and a long
// request shows its files while it runs. Each list keeps its selection and the row at its top.

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>

#include "FrameHarness.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "local/LocalExplorer.h"
#include "local/LocalListModel.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::LocalExplorer;
using kovra::desktop::MainFrame;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::RemoteListView;
using kovra::test::DragAndDrop;
using kovra::test::Widget;

namespace {

// Waits with the event loop running as the program's does: woken by each event, not polling
// between sleeps, so that a worker's calls to the window thread (several per file) are answered
// at once and a folder of 1000 files goes as fast as it does for the user.
bool WaitInEventLoop(const std::function<bool()>& ready, int timeoutMs) {
    if (ready()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready()) {
            loop.quit();
        }
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return ready();
}

// The drag data of the rows selected in a list, as the list starts a drag with it.
std::unique_ptr<QMimeData> DragOf(QAbstractItemView& view) {
    return std::unique_ptr<QMimeData>(
        view.model()->mimeData(view.selectionModel()->selectedIndexes()));
}

// The names of the selected rows, in row order, and of the row at the list's top.
QStringList SelectedNames(const QAbstractItemView& view, int nameColumn) {
    QModelIndexList rows = view.selectionModel()->selectedRows(nameColumn);
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (const QModelIndex& index : rows) {
        names << index.data().toString();
    }
    return names;
}

QString TopName(const QAbstractItemView& view, int nameColumn) {
    const QModelIndex top = view.indexAt(QPoint(1, 1));
    return top.sibling(top.row(), nameColumn).data().toString();
}

// Lines of a connection's log that start with the text.
int CountLines(const ConnectionWindow& window, const QString& start) {
    int count = 0;
    for (const kt::LogLine& line : kt::LogLines(window)) {
        count += line.text.startsWith(start) ? 1 : 0;
    }
    return count;
}

// Scrolls the list so that the row of that name is at its top.
void ScrollToTop(QAbstractItemView& view, int nameColumn, const QString& name) {
    const QModelIndexList found = view.model()->match(view.model()->index(0, nameColumn),
                                                      Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (!found.isEmpty()) {
        view.scrollTo(found.front(), QAbstractItemView::PositionAtTop);
    }
}

const int kRemoteName = kovra::desktop::RemoteListModel::kNameColumn;
const int kLocalName = kovra::desktop::LocalListModel::kName;

}  // namespace

class ListsFollowTransfersTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", local_);
    }
    void cleanup() {
        frame_.reset();
        temp_.reset();
    }

    // Every window of the server that shows the folder the upload went into lists it again
    // (the one it was dropped on keeping its selection and its top row); a window of the same
    // server in another folder does not.
    void remoteListsGainTheUploadedFile() {
        auto server = kt::StartPyFtpd();
        fs::create_directories(server->Root() / "pub");
        for (int i = 0; i < 120; ++i) {
            kt::WriteFile(server->Root() / "pub" /
                              QString("file%1.txt").arg(i, 3, 10, QChar('0')).toStdString(),
                          "x");
        }
        kt::WriteFile(local_ / "new.bin", std::string(70000, 'n'));
        Start();
        ConnectionWindow* elsewhere = frame_->QuickConnectTo(*server);
        ConnectionWindow* other = frame_->QuickConnectTo(*server);
        ConnectionWindow* window = frame_->QuickConnectTo(*server);
        QVERIFY(elsewhere && other && window);
        for (ConnectionWindow* w : {other, window}) {
            kt::DoubleClickRow(*w, "pub");
            QVERIFY(
                kt::WaitFor([&] { return Widget<QLineEdit>(w, "remote_dir")->text() == "/pub"; }));
            QVERIFY(frame_->WaitForListing(*w));
        }
        MainFrame& frame = frame_->Frame();
        frame.BringToFront(window);
        kt::ClickRow(*window, "file040.txt");
        kt::ClickRow(*window, "file045.txt", Qt::ControlModifier);
        ScrollToTop(*Widget<RemoteListView>(window, "remote_list"), kRemoteName, "file030.txt");
        QCOMPARE(TopName(*Widget<RemoteListView>(window, "remote_list"), kRemoteName),
                 QString("file030.txt"));
        const int listsElsewhere = CountLines(*elsewhere, "MLSD");
        const int listsOther = CountLines(*other, "MLSD");

        kt::ClickLocalRow(frame, "new.bin");
        std::unique_ptr<QMimeData> drag =
            DragOf(*Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView());
        QVERIFY(DragAndDrop(Widget<RemoteListView>(window, "remote_list")->viewport(), drag.get()));
        QVERIFY(kt::WaitForRequests(frame.Queue(), 1));
        QCOMPARE(kt::LastRequest(frame.Queue()).state, kovra::EntryState::kDone);

        QVERIFY(kt::WaitFor([&] { return kt::RowOf(*window, "new.bin") >= 0; }));
        QVERIFY(kt::WaitFor([&] { return kt::RowOf(*other, "new.bin") >= 0; }));
        QVERIFY(frame_->WaitForListing(*window));
        QCOMPARE(SelectedNames(*Widget<RemoteListView>(window, "remote_list"), kRemoteName),
                 QStringList({"file040.txt", "file045.txt"}));
        QCOMPARE(TopName(*Widget<RemoteListView>(window, "remote_list"), kRemoteName),
                 QString("file030.txt"));
        QCOMPARE(CountLines(*other, "MLSD"), listsOther + 1);
        QVERIFY(frame_->WaitForListing(*elsewhere));
        QCOMPARE(CountLines(*elsewhere, "MLSD"), listsElsewhere);
        QCOMPARE(kt::RowOf(*elsewhere, "new.bin"), -1);
    }

    // A remote row dropped on the local list shows there once it has arrived; the local list
    // keeps its selection and its top row, though the new row comes above it.
    void localListGainsTheDownloadedFile() {
        auto server = kt::StartPyFtpd();
        kt::WriteFile(server->Root() / "a-remote.bin", std::string(90000, 'r'));
        for (int i = 0; i < 120; ++i) {
            kt::WriteFile(local_ / QString("mine%1.txt").arg(i, 3, 10, QChar('0')).toStdString(),
                          "m");
        }
        Start();
        ConnectionWindow* window = frame_->QuickConnectTo(*server);
        QVERIFY(window != nullptr);
        MainFrame& frame = frame_->Frame();
        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
        kt::ClickLocalRow(frame, "mine050.txt");
        kt::ClickLocalRow(frame, "mine052.txt", Qt::ControlModifier);
        ScrollToTop(*explorer.ShownView(), kLocalName, "mine040.txt");
        QCOMPARE(TopName(*explorer.ShownView(), kLocalName), QString("mine040.txt"));

        kt::ClickRow(*window, "a-remote.bin");
        std::unique_ptr<QMimeData> drag = DragOf(*Widget<RemoteListView>(window, "remote_list"));
        QVERIFY(DragAndDrop(explorer.ShownView()->viewport(), drag.get()));
        QVERIFY(kt::WaitForRequests(frame.Queue(), 1));
        QCOMPARE(kt::LastRequest(frame.Queue()).state, kovra::EntryState::kDone);

        QVERIFY(kt::WaitFor([&] { return kt::LocalRowOf(frame, "a-remote.bin") >= 0; }));
        QCOMPARE(SelectedNames(*explorer.ShownView(), kLocalName),
                 QStringList({"mine050.txt", "mine052.txt"}));
        QCOMPARE(TopName(*explorer.ShownView(), kLocalName), QString("mine040.txt"));
        QCOMPARE(explorer.CurrentFolder(), local_.string());
    }

    // The local list shows the folder a download fills, opened while the download runs: once the
    // download has ended it lists all 1000 files.
    void folderOf1000FilesFillsTheLocalList() {
        auto server = kt::StartPyFtpd();
        fs::create_directories(server->Root() / "many");
        for (int i = 0; i < 1000; ++i) {
            kt::WriteFile(server->Root() / "many" / ("f" + std::to_string(i) + ".txt"), "1");
        }
        fs::create_directories(local_ / "many");  // there already: the files go into it
        Start();
        ConnectionWindow* window = frame_->QuickConnectTo(*server);
        QVERIFY(window != nullptr);
        MainFrame& frame = frame_->Frame();
        kt::ClickRow(*window, "many");
        std::unique_ptr<QMimeData> drag = DragOf(*Widget<RemoteListView>(window, "remote_list"));
        QVERIFY(DragAndDrop(Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView()->viewport(),
                            drag.get()));
        QVERIFY(kt::WaitFor([&] { return !frame.Queue().Children(kovra::kNoEntry).empty(); }));
        kt::DoubleClickLocalRow(frame, "many");
        QCOMPARE(Widget<LocalExplorer>(&frame, "LocalDrives")->CurrentFolder(),
                 (local_ / "many").string());
        QVERIFY(kt::LocalRowNames(frame).size() < 1000);

        QVERIFY(WaitInEventLoop(
            [&] {
                const auto& requests = frame.Queue().Children(kovra::kNoEntry);
                return kt::RequestEnded(frame.Queue(), requests.front());
            },
            120000));
        QCOMPARE(kt::LastRequest(frame.Queue()).state, kovra::EntryState::kDone);
        QVERIFY(kt::WaitFor([&] { return kt::LocalRowNames(frame).size() == 1000; }));
    }

    // While a long download runs, the local list shows the files that have arrived so far.
    void longDownloadShowsItsFilesWhileItRuns() {
        auto server = kt::StartPyFtpd({"--throttle", "40000"});
        fs::create_directories(server->Root() / "slow");
        for (int i = 0; i < 6; ++i) {
            kt::WriteFile(server->Root() / "slow" / ("part" + std::to_string(i) + ".bin"),
                          std::string(40000, 's'));
        }
        Start();
        ConnectionWindow* window = frame_->QuickConnectTo(*server);
        QVERIFY(window != nullptr);
        MainFrame& frame = frame_->Frame();
        kt::ClickRow(*window, "slow");
        std::unique_ptr<QMimeData> drag = DragOf(*Widget<RemoteListView>(window, "remote_list"));
        QVERIFY(DragAndDrop(Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView()->viewport(),
                            drag.get()));
        QVERIFY(kt::WaitFor([&] { return kt::LocalRowOf(frame, "slow") >= 0; }));
        kt::DoubleClickLocalRow(frame, "slow");
        QCOMPARE(Widget<LocalExplorer>(&frame, "LocalDrives")->CurrentFolder(),
                 (local_ / "slow").string());
        QVERIFY(kt::WaitFor([&] { return kt::LocalRowOf(frame, "part0.bin") >= 0; }, 60000));
        const kovra::EntryId request = frame.Queue().Children(kovra::kNoEntry).front();
        QVERIFY2(!kt::RequestEnded(frame.Queue(), request), "the download ended before it showed");
        QVERIFY(kt::WaitForRequests(frame.Queue(), 1, 60000));
        QVERIFY(kt::WaitFor([&] { return kt::LocalRowNames(frame).size() == 6; }));
    }

  private:
    void Start() { frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data"); }

    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(ListsFollowTransfersTest)
#include "ListsFollowTransfersTest.moc"
