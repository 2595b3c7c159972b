// A connection window as assistive technology and the keyboard meet it, against a real
// pyftpdlib: the remote list tells of exactly the columns it answers and answers every cell of
// them, new rows as soon as they are announced (no warnings while a screen reader walks it or
// follows a listing, before and after a refresh), its Close Window
// button is reached and pressed through the accessibility interfaces, Ctrl+F4 closes the active
// window, the status bar names the connection once and its state once, and the Logs page opens the
// newest request's node.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <string>

#include "FrameHarness.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "local/LocalExplorer.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::MainFrame;
using kovra::desktop::RemoteListModel;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::LocalExplorer;
using kovra::desktop::RemoteListView;
using kovra::test::MenuEntry;
using kovra::test::Widget;

namespace {

// Qt's warnings while it is alive (the accessibility bridge's complaints among them).
class WarningCatcher {
  public:
    WarningCatcher() : previous_(qInstallMessageHandler(&WarningCatcher::Handle)) {
        Warnings().clear();
    }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    static QStringList& Warnings() {
        static QStringList warnings;
        return warnings;
    }

  private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            Warnings() << text;
        }
    }
    QtMessageHandler previous_;
};

// A screen reader following a listing: told of new rows as soon as they are in the list (as the
// bridge to the accessibility bus is), it asks for their cells at once.
class NewRowReader {
  public:
    explicit NewRowReader(ConnectionWindow& window) : window_(window) {
        // After the view's own handling of the new rows, as Qt tells the bridge.
        connection_ = QObject::connect(
            window.Model(), &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex&, int first, int last) { Read(first, last); });
    }
    ~NewRowReader() { QObject::disconnect(connection_); }
    int answered = 0;
    int unanswered = 0;

  private:
    void Read(int first, int last) {
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(Widget<RemoteListView>(&window_, "remote_list"))
                ->tableInterface();
        for (int row = first; row <= last; ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                ++(table->cellAt(row, column) != nullptr ? answered : unanswered);
            }
        }
    }
    ConnectionWindow& window_;
    QMetaObject::Connection connection_;
};

// Reads every cell of the list as a screen reader does, by row and column and by child, and
// gives what did not answer or answered wrong.
QStringList ReadAllCells(ConnectionWindow& window) {
    QStringList wrong;
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(Widget<RemoteListView>(&window, "remote_list"));
    QAccessibleTableInterface* table = list->tableInterface();
    const QHeaderView* header = Widget<RemoteListView>(&window, "remote_list")->header();
    int shown = 0;
    for (int section = 0; section < header->count(); ++section) {
        shown += header->isSectionHidden(section) ? 0 : 1;
    }
    if (table->columnCount() != shown) {
        wrong << QString("%1 columns told, %2 shown").arg(table->columnCount()).arg(shown);
    }
    if (table->rowCount() != window.Model()->RowCount()) {
        wrong << QString("%1 rows told").arg(table->rowCount());
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            const QModelIndex index = window.Model()->index(row, column);
            const QString expected = column == RemoteListModel::kImageColumn
                                         ? index.data(Qt::AccessibleTextRole).toString()
                                         : index.data().toString();
            if (cell == nullptr || cell->text(QAccessible::Name) != expected ||
                cell->rect().isEmpty()) {
                wrong << QString("cell %1,%2").arg(row).arg(column);
            }
        }
    }
    for (int child = 0; child < list->childCount(); ++child) {
        if (list->child(child) == nullptr) {
            wrong << QString("child %1").arg(child);
        }
    }
    return wrong;
}

// The first interface below root (depth first) with that role and name; item views' cells are
// passed over.
QAccessibleInterface* Find(QAccessibleInterface* root, QAccessible::Role role,
                           const QString& name) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child == nullptr) {
            continue;
        }
        if (child->role() == role && child->text(QAccessible::Name) == name) {
            return child;
        }
        if (child->tableInterface() == nullptr) {
            if (QAccessibleInterface* found = Find(child, role, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

QMdiSubWindow* SubOf(MainFrame& frame, ConnectionWindow* window) {
    for (QMdiSubWindow* sub : Widget<QMdiArea>(&frame, "mdiArea")->subWindowList()) {
        if (sub->widget() == window) {
            return sub;
        }
    }
    return nullptr;
}

}  // namespace

class ReadingAndClosingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QAccessible::setActive(true); }
    void init() {
        server_ = kt::StartPyFtpd();
        fs::create_directories(server_->Root() / "docs");
        for (int i = 0; i < 30; ++i) {
            kt::WriteFile(server_->Root() / ("file" + std::to_string(i) + ".txt"), "x");
        }
        temp_ = std::make_unique<kt::TempDir>();
        fs::create_directories(temp_->Path() / "local");
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", temp_->Path() / "local");
        frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data");
    }
    void cleanup() {
        frame_.reset();
        temp_.reset();
        server_.reset();
    }

    void remoteListAnnouncesWhatItAnswers() {
        WarningCatcher warnings;
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        // A reader listens from here on (the offscreen platform has none of its own).
        Widget<RemoteListView>(window, "remote_list")->readerListening = [] { return true; };
        NewRowReader reader(*window);
        QStringList wrong = ReadAllCells(*window);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));

        // Again after F5 has listed the folder anew, and after a change of folder.
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_F5);
        QVERIFY(frame_->WaitForListing(*window));
        wrong = ReadAllCells(*window);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
        kt::DoubleClickRow(*window, "docs");
        QVERIFY(kt::WaitFor(
            [&] { return Widget<QLineEdit>(window, "remote_dir")->text() == "/docs"; }));
        QVERIFY(frame_->WaitForListing(*window));
        wrong = ReadAllCells(*window);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));

        // The root listed again (31 rows) and docs (none): each new row was read as it came.
        QCOMPARE(reader.unanswered, 0);
        QCOMPARE(reader.answered, 31 * RemoteListModel::kColumnCount);
        QStringList bridge;
        for (const QString& text : WarningCatcher::Warnings()) {
            if (text.contains("invalid", Qt::CaseInsensitive) || text.contains("Accessible")) {
                bridge << text;
            }
        }
        QVERIFY2(bridge.isEmpty(), qPrintable(bridge.join("\n")));
    }

    // The title bar's close button is drawn by the window area; this one is a control of the
    // window, with a name and a press action.
    void closeButtonIsReachedThroughAccessibility() {
        ConnectionWindow* first = frame_->QuickConnectTo(*server_);
        ConnectionWindow* second = frame_->QuickConnectTo(*server_);
        QVERIFY(first != nullptr && second != nullptr);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(second);
        QAccessibleInterface* button = Find(window, QAccessible::Button, "Close Window");
        QVERIFY(button != nullptr);
        QCOMPARE(button->object(), Widget<QToolButton>(second, "close_btn"));
        QAccessibleActionInterface* actions = button->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        MainFrame& frame = frame_->Frame();
        QVERIFY(kt::WaitFor([&] { return frame.ConnectionWindows().size() == 1; }));
        QCOMPARE(frame.ConnectionWindows().front().window, first);
        QCOMPARE(Widget<QMdiArea>(&frame, "mdiArea")->subWindowList().size(), 1);
    }

    // Ctrl+F4 closes the active connection window, from its list or from anywhere in the frame.
    void ctrlF4ClosesTheActiveWindow() {
        MainFrame& frame = frame_->Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        ConnectionWindow* first = frame_->QuickConnectTo(*server_);
        ConnectionWindow* second = frame_->QuickConnectTo(*server_);
        ConnectionWindow* third = frame_->QuickConnectTo(*server_);
        QVERIFY(first && second && third);
        QCOMPARE(frame.ActiveConnection(), third);
        Widget<RemoteListView>(third, "remote_list")->setFocus();
        QTest::keyClick(Widget<RemoteListView>(third, "remote_list"), Qt::Key_F4,
                        Qt::ControlModifier);
        QVERIFY(kt::WaitFor([&] { return frame.ConnectionWindows().size() == 2; }));
        QVERIFY(SubOf(frame, third) == nullptr);

        frame.BringToFront(first);
        QCOMPARE(frame.ActiveConnection(), first);
        QWidget* local = Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView();
        local->setFocus();
        QTest::keyClick(local, Qt::Key_F4, Qt::ControlModifier);
        QVERIFY(kt::WaitFor([&] { return frame.ConnectionWindows().size() == 1; }));
        QCOMPARE(frame.ConnectionWindows().front().window, second);
    }

    // One panel names the connection, one tells its state.
    void statusBarTellsEachThingOnce() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        const auto texts = [&] {
            QStringList shown;
            for (const char* name : {"FailurePanel", "ConnectionPanel", "StatePanel"}) {
                shown << Widget<QLabel>(window, name)->text();
            }
            return shown;
        };
        const QString account = QString::fromStdString(server_->User() + "@" + server_->Host() +
                                                       ":" + std::to_string(server_->Port()));
        QCOMPARE(texts(), QStringList({"", account, "Connected"}));
        QTest::mouseClick(Widget<QToolButton>(window, "disconnect_btn"), Qt::LeftButton);
        QVERIFY(kt::WaitFor([&] { return !window->Connected(); }));
        QVERIFY(kt::WaitFor([&] { return texts() == QStringList({"", account, "Disconnected"}); }));
    }

    // Each new request's log node opens; the one opened before closes again.
    void logsPageOpensTheNewestRequest() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        MainFrame& frame = frame_->Frame();
        QTreeView& logs = *Widget<QTreeView>(&frame, "TreeView3");
        for (int request = 1; request <= 2; ++request) {
            kt::ClickRow(*window, QString("file%1.txt").arg(request));
            QAction* download =
                MenuEntry(Widget<QMenu>(window, "RemoteFolderPopupMenu1"), "Download");
            QVERIFY(download != nullptr);
            download->trigger();
            QVERIFY(kt::WaitForRequests(frame.Queue(), static_cast<std::size_t>(request)));
            QVERIFY(kt::WaitFor([&] { return logs.model()->rowCount() == request; }));
            const QModelIndex newest = logs.model()->index(request - 1, 0);
            QVERIFY(logs.isExpanded(newest));
            QVERIFY(logs.model()->rowCount(newest) > 0);
            if (request > 1) {
                QVERIFY(!logs.isExpanded(logs.model()->index(request - 2, 0)));
            }
        }
    }

  private:
    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(ReadingAndClosingTest)
#include "ReadingAndClosingTest.moc"
