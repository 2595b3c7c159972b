// The first start as a new user meets it, on the screen the test runs on (CTest runs it on a
// 1280x900 screen and on a 1920x1080 one): the frame takes four fifths of
// the screen's available width and height, centred, with every control of the quick-connect bar in
// sight; the first connection window opens maximised with at least 15 rows and every column in
// sight, and comes back from maximised at a size that still shows 15 rows, as does a window opened
// beside it.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "FrameHarness.h"
#include "WindowSizes.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "frame/QuickConnectBar.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::MainFrame;
namespace kt = kovra::test;
using kovra::desktop::QuickConnectBar;
using kovra::desktop::RemoteListView;
using kovra::test::Widget;

namespace {

QMdiSubWindow* SubOf(MainFrame& frame, ConnectionWindow* window) {
    for (QMdiSubWindow* sub : Widget<QMdiArea>(&frame, "mdiArea")->subWindowList()) {
        if (sub->widget() == window) {
            return sub;
        }
    }
    return nullptr;
}

// Rows the list shows whole, counted down its viewport.
int WholeRows(const ConnectionWindow& window) {
    const QTreeView& list = *Widget<RemoteListView>(&window, "remote_list");
    const int height = list.viewport()->height();
    int rows = 0;
    for (int row = 0; row < window.Model()->RowCount(); ++row) {
        const QRect cell = list.visualRect(window.Model()->index(row, 1));
        if (cell.top() >= 0 && cell.bottom() < height) {
            ++rows;
        }
    }
    return rows;
}

// The columns' widths added up, and the room the viewport gives them.
bool ColumnsInSight(const ConnectionWindow& window) {
    const QHeaderView& header = *Widget<RemoteListView>(&window, "remote_list")->header();
    int total = 0;
    for (int column = 0; column < header.count(); ++column) {
        total += header.isSectionHidden(column) ? 0 : header.sectionSize(column);
    }
    return total <= Widget<RemoteListView>(&window, "remote_list")->viewport()->width();
}

}  // namespace

class FirstStartTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        server_ = kt::StartPyFtpd();
        for (int i = 0; i < 40; ++i) {
            kt::WriteFile(server_->Root() / ("file" + std::to_string(i) + ".txt"), "x");
        }
        frame_ = std::make_unique<kt::FrameHarness>();
    }
    void cleanup() {
        frame_.reset();
        server_.reset();
    }

    void frameTakesFourFifthsOfTheScreenCentred() {
        MainFrame& frame = frame_->Frame();
        const QRect available = frame.screen()->availableGeometry();
        const QSize size(available.width() * 4 / 5, available.height() * 4 / 5);
        QCOMPARE(frame.size(), size);
        QCOMPARE(frame.geometry().center(), available.center());
        kovra::desktop::QuickConnectBar* bar = Widget<QuickConnectBar>(&frame, "ToolBar3");
        for (QWidget* control : std::initializer_list<QWidget*>{
                 Widget<QComboBox>(bar, "HostName_cmbo"), Widget<QLineEdit>(bar, "UserName"),
                 Widget<QLineEdit>(bar, "Password_txt"), Widget<QLineEdit>(bar, "port"),
                 Widget<QComboBox>(bar, "Encryption_cmbo"),
                 Widget<QToolButton>(bar, "ToolButton20"),
                 Widget<QToolButton>(bar, "ToolButton21")}) {
            QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
        }
    }

    void firstConnectionWindowOpensMaximisedWithFifteenRows() {
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        MainFrame& frame = frame_->Frame();
        QVERIFY(SubOf(frame, window)->isMaximized());
        QVERIFY2(WholeRows(*window) >= kovra::desktop::kFirstListRows,
                 qPrintable(QString::number(WholeRows(*window))));
        QVERIFY(ColumnsInSight(*window));
    }

    // Back from maximised, the first window keeps room for 15 rows; a window opened beside it
    // opens as large.
    void windowsBesideEachOtherShowFifteenRows() {
        ConnectionWindow* first = frame_->QuickConnectTo(*server_);
        QVERIFY(first != nullptr);
        MainFrame& frame = frame_->Frame();
        SubOf(frame, first)->showNormal();
        // The window lays itself out anew (its tab strip goes) once the event has been handled.
        QVERIFY2(kt::WaitFor([&] {
                     return !SubOf(frame, first)->isMaximized() &&
                            WholeRows(*first) >= kovra::desktop::kFirstListRows;
                 }),
                 qPrintable(QString::number(WholeRows(*first))));

        ConnectionWindow* second = frame_->QuickConnectTo(*server_);
        QVERIFY(second != nullptr && second != first);
        QMdiSubWindow* sub = SubOf(frame, second);
        QVERIFY(!sub->isMaximized());
        QVERIFY(Widget<QMdiArea>(&frame, "mdiArea")->viewport()->rect().contains(sub->geometry()));
        QVERIFY2(WholeRows(*second) >= kovra::desktop::kFirstListRows,
                 qPrintable(QString::number(WholeRows(*second))));
        QVERIFY(ColumnsInSight(*second));
    }

  private:
    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(FirstStartTest)
#include "FirstStartTest.moc"
