// The queue and log panes against a real pyftpdlib, through the real widgets: the entries of a
// download and an upload of a tree (nesting, images, sizes, percentages, a file the server refuses
// with its reason), the log tree's lines, Stop Transfer during a throttled transfer, the rules of
// the context menu's Clear and Clear All, the rate column and status bar, and the progress bar's
// pixels. Qt's model tester watches the queue model while rows come and go.

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FrameHarness.h"
#include "ProgressBarRule.h"
#include "queue/ProgressDelegate.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::QueueModel;
using kovra::desktop::QueueView;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::test::Widget;

namespace {

void WriteFile(const fs::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'k');
}

// One row of the queue view as the user sees it.
struct Row {
    QString name;
    QString size;
    QString percent;
    QString localPath;
    int stateImage = -2;
    int normalImage = -2;
    int direction = -2;
    int barPercent = -2;
    QString tooltip;
};

Row ReadRow(const QModelIndex& name) {
    const QAbstractItemModel* m = name.model();
    auto at = [&](int column) { return m->index(name.row(), column, name.parent()); };
    Row row;
    row.name = name.data().toString();
    row.size = at(1).data().toString();
    row.percent = at(2).data().toString();
    row.localPath = at(3).data().toString();
    row.stateImage = name.data(QueueModel::kStateImageRole).toInt();
    row.normalImage = name.data(QueueModel::kNormalImageRole).toInt();
    row.direction = at(4).data(QueueModel::kDirectionImageRole).toInt();
    row.barPercent = at(2).data(QueueModel::kBarPercentRole).toInt();
    row.tooltip = name.data(Qt::ToolTipRole).toString();
    return row;
}

QModelIndex Child(const QAbstractItemModel& m, const QModelIndex& parent, const QString& name) {
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (i.data().toString() == name) {
            return i;
        }
    }
    return {};
}

QStringList Names(const QAbstractItemModel& m, const QModelIndex& parent) {
    QStringList names;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        names << m.index(r, 0, parent).data().toString();
    }
    return names;
}

// The lines of a request's node in the logs tree.
QStringList LogLines(QTreeView& tree, int request) {
    const QAbstractItemModel& m = *tree.model();
    const QModelIndex node = m.index(request, 0);
    QStringList lines;
    for (int r = 0; r < m.rowCount(node); ++r) {
        lines << m.index(r, 0, node).data().toString();
    }
    return lines;
}

void ClickEntry(QueueView& view, const QModelIndex& index,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
}

// Expands a request as the user does: select it, then the right arrow key.
void Expand(QueueView& view, const QModelIndex& index) {
    ClickEntry(view, index);
    QTest::keyClick(&view, Qt::Key_Right);
}

struct MenuShown {
    bool stopTransfer, stopAll, clear, clearAll;
    bool operator==(const MenuShown&) const = default;
};

MenuShown OpenMenu(QueueView& view) {
    emit Widget<QMenu>(&view, "PopupMenu1")->aboutToShow();
    return {Widget<QAction>(&view, "StopTransfer1")->isEnabled(),
            Widget<QAction>(&view, "StopAll1")->isEnabled(),
            Widget<QAction>(&view, "Clear1")->isEnabled(),
            Widget<QAction>(&view, "ClearAll1")->isEnabled()};
}

char* Describe(const MenuShown& m) {
    return QTest::toString(QString("stop %1 stopAll %2 clear %3 clearAll %4")
                               .arg(m.stopTransfer)
                               .arg(m.stopAll)
                               .arg(m.clear)
                               .arg(m.clearAll));
}

}  // namespace

namespace QTest {
template <>
char* toString(const MenuShown& m) {
    return Describe(m);
}
}  // namespace QTest

class QueueViewTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
    }
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // A remote tree downloaded: the request holds the folder, the folder its files and subfolder,
    // each with its images, size and percentage; the link that leads nowhere is refused by the
    // server and shows the red cross with the reason; the log tree holds the worker's lines.
    void downloadOfATree() {
        server_ = kt::StartPyFtpd();
        const fs::path tree = server_->Root() / "tree";
        fs::create_directories(tree / "sub");
        WriteFile(tree / "empty.txt", 0);
        WriteFile(tree / "exact.bin", 1024);
        WriteFile(tree / "data.bin", 3000);
        WriteFile(tree / "sub" / "inner.bin", 5000);
        fs::create_symlink("/nowhere/at/all", tree / "broken");
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        QAbstractItemModelTester tester(Widget<QueueView>(&frame_->Frame(), "TreeView1")->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        kt::ClickRow(*window, "tree");
        Widget<QAction>(&frame_->Frame(), "UploadToolButton")->trigger();  // hint "Download"
        QVERIFY(WaitForRequests(1));

        QueueView& view = *Widget<QueueView>(&frame_->Frame(), "TreeView1");
        const QAbstractItemModel& m = *view.model();
        QCOMPARE(m.rowCount(), 1);
        const QModelIndex request = m.index(0, 0);
        const Row r = ReadRow(request);
        QCOMPARE(r.name, QString("127.0.0.1"));
        QCOMPARE(r.stateImage, 5);  // a part failed
        QCOMPARE(r.normalImage, 6);
        QCOMPARE(r.direction, 19);
        QCOMPARE(r.localPath, QString());
        QCOMPARE(r.size, QString("8 KB"));  // 1024 + 3000 + 5000 and the link's listed size
        QCOMPARE(Names(m, request), QStringList({"tree"}));

        const QModelIndex folder = Child(m, request, "tree");
        const Row f = ReadRow(folder);
        QCOMPARE(f.normalImage, 7);
        QCOMPARE(f.direction, 19);
        QCOMPARE(f.localPath, QString::fromStdString((local_ / "tree").string()));
        QStringList names = Names(m, folder);
        names.sort();
        QCOMPARE(names, QStringList({"broken", "data.bin", "empty.txt", "exact.bin", "sub"}));

        const Row empty = ReadRow(Child(m, folder, "empty.txt"));
        QCOMPARE(empty.size, QString("0 b"));
        QCOMPARE(empty.stateImage, 17);
        QCOMPARE(empty.normalImage, -1);
        QCOMPARE(empty.barPercent, 0);  // an empty file draws an empty bar
        QCOMPARE(empty.localPath, QString::fromStdString((local_ / "tree" / "empty.txt").string()));
        const Row exact = ReadRow(Child(m, folder, "exact.bin"));
        QCOMPARE(exact.size, QString("1024 b"));
        QCOMPARE(exact.percent, QString("100%"));
        QCOMPARE(exact.barPercent, 100);
        QCOMPARE(exact.stateImage, 17);
        QCOMPARE(ReadRow(Child(m, folder, "data.bin")).size, QString("2 KB"));
        const QModelIndex sub = Child(m, folder, "sub");
        QCOMPARE(Names(m, sub), QStringList({"inner.bin"}));
        const Row subRow = ReadRow(sub);
        QCOMPARE(subRow.size, QString("4 KB"));
        QCOMPARE(subRow.percent, QString("100%"));
        QCOMPARE(subRow.stateImage, 17);
        QCOMPARE(ReadRow(Child(m, sub, "inner.bin")).localPath,
                 QString::fromStdString((local_ / "tree" / "sub" / "inner.bin").string()));

        const Row broken = ReadRow(Child(m, folder, "broken"));
        QCOMPARE(broken.stateImage, 5);
        QVERIFY2(broken.tooltip.contains("/tree/broken"), qPrintable(broken.tooltip));
        QVERIFY(!fs::exists(local_ / "tree" / "broken"));
        QCOMPARE(fs::file_size(local_ / "tree" / "sub" / "inner.bin"), 5000u);

        // Folder and request percentages are bytes over sizes; the refused link holds them back.
        QVERIFY(r.percent != "100%");
        QVERIFY(r.percent.endsWith("%"));

        QTreeView& logs = *Widget<QTreeView>(&frame_->Frame(), "TreeView3");
        QCOMPARE(logs.model()->rowCount(), 1);
        QCOMPARE(logs.model()->index(0, 0).data().toString(), QString("127.0.0.1"));
        const QStringList lines = LogLines(logs, 0);
        QVERIFY2(!lines.isEmpty(), "no log lines");
        QCOMPARE(lines.first(), QString("Trying to connect with 127.0.0.1"));
        QVERIFY(lines.contains("Connection Established"));
        const qsizetype exactLine = lines.indexOf("RETR /tree/exact.bin");
        QVERIFY2(exactLine >= 0, qPrintable(lines.join('\n')));
        const qsizetype brokenLine = lines.indexOf("RETR /tree/broken");
        QVERIFY2(brokenLine >= 0, qPrintable(lines.join('\n')));
        QVERIFY(lines.indexOf(QRegularExpression("^550 .*"), brokenLine) > brokenLine);
        QVERIFY(lines.indexOf("RETR /tree/sub/inner.bin") > 0);

        // A finished request shows its average rate.
        const QString rate = m.index(0, QueueModel::kRateColumn).data().toString();
        QVERIFY2(QRegularExpression("^[0-9.]+ [KMG]?B/s$").match(rate).hasMatch(),
                 qPrintable(rate));
    }

    // A local tree uploaded: up-arrows, the same nesting, and a file the server cannot store (a
    // folder of that name stands in its place) with the red cross.
    void uploadOfATree() {
        server_ = kt::StartPyFtpd();
        fs::create_directories(local_ / "up" / "inner");
        WriteFile(local_ / "up" / "empty.txt", 0);
        WriteFile(local_ / "up" / "a.bin", 2048);
        WriteFile(local_ / "up" / "clash", 10);
        WriteFile(local_ / "up" / "inner" / "b.bin", 1025);
        fs::create_directories(server_->Root() / "up" / "clash");
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        QAbstractItemModelTester tester(Widget<QueueView>(&frame_->Frame(), "TreeView1")->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        kt::ClickLocalRow(frame_->Frame(), "up");
        Widget<QAction>(&frame_->Frame(), "DownloadToolButton")->trigger();  // hint "Upload"
        QVERIFY(WaitForRequests(1));

        const QAbstractItemModel& m = *Widget<QueueView>(&frame_->Frame(), "TreeView1")->model();
        const QModelIndex request = m.index(0, 0);
        const Row r = ReadRow(request);
        QCOMPARE(r.stateImage, 5);
        QCOMPARE(r.direction, 20);
        QCOMPARE(r.size, QString("3 KB"));
        const QModelIndex folder = Child(m, request, "up");
        QVERIFY(folder.isValid());
        QCOMPARE(ReadRow(folder).direction, 20);
        QCOMPARE(ReadRow(folder).normalImage, 7);
        const Row a = ReadRow(Child(m, folder, "a.bin"));
        QCOMPARE(a.size, QString("2 KB"));
        QCOMPARE(a.percent, QString("100%"));
        QCOMPARE(a.stateImage, 17);
        QCOMPARE(a.direction, 20);
        QCOMPARE(ReadRow(Child(m, folder, "empty.txt")).size, QString("0 b"));
        QCOMPARE(ReadRow(Child(m, folder, "empty.txt")).stateImage, 17);
        const QModelIndex inner = Child(m, folder, "inner");
        QCOMPARE(ReadRow(Child(m, inner, "b.bin")).size, QString("1 KB"));
        QCOMPARE(ReadRow(inner).percent, QString("100%"));
        const Row clash = ReadRow(Child(m, folder, "clash"));
        QCOMPARE(clash.stateImage, 5);
        QVERIFY2(!clash.tooltip.isEmpty(), "no reason");
        QCOMPARE(fs::file_size(server_->Root() / "up" / "a.bin"), 2048u);
        QVERIFY(fs::is_directory(server_->Root() / "up" / "clash"));

        const QStringList lines = LogLines(*Widget<QTreeView>(&frame_->Frame(), "TreeView3"), 0);
        const qsizetype stor = lines.indexOf("STOR /up/clash");
        QVERIFY2(stor >= 0, qPrintable(lines.join('\n')));
        QVERIFY(lines.indexOf(QRegularExpression("^5[0-9][0-9] .*"), stor) > stor);
        QVERIFY(lines.contains("STOR /up/inner/b.bin"));
    }

    // A throttled download: while it runs the request shows its arrow and the file its clock,
    // the rate column and the status bar tell the rate; Stop Transfer on the file entry stops
    // the request with ABOR, and the request keeps its arrow. Then the menu's rules for Clear and
    // Clear All with a finished and a running request.
    void stopAndClear() {
        server_ = kt::StartPyFtpd({"--throttle", "40000"});
        WriteFile(server_->Root() / "big.bin", 4'000'000);
        WriteFile(server_->Root() / "small.txt", 100);
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        QueueView& view = *Widget<QueueView>(&frame, "TreeView1");
        // Every insertion and removal below (Clear, Clear All) is checked as it happens.
        QAbstractItemModelTester tester(view.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QAbstractItemModel& m = *view.model();
        QCOMPARE(OpenMenu(view), (MenuShown{false, true, false, true}));  // empty queue

        kt::ClickRow(*window, "small.txt");
        Widget<QAction>(&frame, "UploadToolButton")->trigger();
        QVERIFY(WaitForRequests(1));
        kt::ClickRow(*window, "big.bin");
        Widget<QAction>(&frame, "UploadToolButton")->trigger();
        QVERIFY(kt::WaitFor([&] { return m.rowCount() == 2 && m.rowCount(m.index(1, 0)) == 1; }));
        const QModelIndex running = m.index(1, 0);
        const QModelIndex big = m.index(0, 0, running);
        QVERIFY(kt::WaitFor([&] {
            return ReadRow(running).stateImage == 19 && ReadRow(big).percent != "0%" &&
                   !m.index(1, QueueModel::kRateColumn).data().toString().isEmpty();
        }));
        QCOMPARE(ReadRow(big).stateImage, 16);
        QVERIFY2(QRegularExpression("^[0-9.]+ [KMG]?B/s, [0-9:]+ left$")
                     .match(m.index(1, QueueModel::kRateColumn).data().toString())
                     .hasMatch(),
                 qPrintable(m.index(1, QueueModel::kRateColumn).data().toString()));

        // Nothing selected: only the two "All" entries.
        QCOMPARE(OpenMenu(view), (MenuShown{false, true, false, true}));
        // The finished request: Clear; the running one: Stop Transfer.
        ClickEntry(view, m.index(0, 0));
        QCOMPARE(OpenMenu(view), (MenuShown{false, true, true, true}));
        Expand(view, running);
        ClickEntry(view, big);
        QCOMPARE(OpenMenu(view), (MenuShown{true, true, false, true}));
        QVERIFY(kt::WaitFor(
            [&] { return Widget<QLabel>(&frame, "RatePanel")->text().startsWith("Rate: "); }));
        QVERIFY(Widget<QLabel>(&frame, "TimeLeftPanel")->text().startsWith("Time left: "));

        // Clear All leaves the running request; Clear on a running entry does nothing.
        Widget<QAction>(&view, "Clear1")->trigger();
        QCOMPARE(m.rowCount(running), 1);
        Widget<QAction>(&view, "ClearAll1")->trigger();
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(ReadRow(m.index(0, 0)).name, QString("127.0.0.1"));
        const QModelIndex stillRunning = m.index(0, 0);
        QCOMPARE(m.rowCount(stillRunning), 1);

        // Stop Transfer on the file entry stops the whole request.
        ClickEntry(view, m.index(0, 0, stillRunning));
        QCOMPARE(OpenMenu(view), (MenuShown{true, true, false, true}));
        Widget<QAction>(&view, "StopTransfer1")->trigger();
        QVERIFY(WaitForRequests(1));
        QCOMPARE(ReadRow(m.index(0, 0)).stateImage, 19);  // a stopped request keeps its arrow
        QCOMPARE(ReadRow(m.index(0, 0, m.index(0, 0))).stateImage, 17);
        QVERIFY(ReadRow(m.index(0, 0, m.index(0, 0))).percent != "100%");
        // A stopped download keeps what arrived under the part name only.
        QVERIFY(!fs::exists(local_ / "big.bin"));
        QVERIFY(fs::file_size(local_ / "big.bin.part") < 4'000'000u);
        // The cleared request took its log with it; the stopped one's is the only one left.
        QCOMPARE(Widget<QTreeView>(&frame, "TreeView3")->model()->rowCount(), 1);
        const QStringList lines = LogLines(*Widget<QTreeView>(&frame, "TreeView3"), 0);
        QVERIFY2(lines.contains("ABOR"), qPrintable(lines.join('\n')));

        // Ended: Clear, not Stop; clearing the file leaves the request.
        ClickEntry(view, m.index(0, 0, m.index(0, 0)));
        QCOMPARE(OpenMenu(view), (MenuShown{false, true, true, true}));
        Widget<QAction>(&view, "Clear1")->trigger();
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.rowCount(m.index(0, 0)), 0);
        Widget<QAction>(&view, "ClearAll1")->trigger();
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(OpenMenu(view), (MenuShown{false, true, false, true}));
        QCOMPARE(Widget<QTreeView>(&frame, "TreeView3")->model()->rowCount(), 0);
    }

    // Files that are there already, and the overwrite question's answers: a request that moved
    // nothing ends skipped (its own image and "Skipped"), one that moved some names the skipped
    // files beside its rate; a screen reader reads each state in words.
    void skippedFiles_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("stateImage");
        QTest::addColumn<QString>("column");  // the request's rate column, as a pattern
        QTest::addColumn<QString>("spoken");  // the request's state for a screen reader
        QTest::addColumn<QStringList>("files");
        QTest::newRow("No to All") << QStringList{"BitBtn4"} << 22 << "^Skipped$"
                                   << "Skipped" << QStringList{"Skipped", "Skipped", "Skipped"};
        QTest::newRow("No, then Yes to All")
            << QStringList{"BitBtn2", "BitBtn3"} << 17 << "^2 done, 1 skipped, [0-9.]+ [KMG]?B/s$"
            << "Done" << QStringList{"Skipped", "Done", "Done"};
    }
    void skippedFiles() {
        QFETCH(QStringList, answers);
        QFETCH(int, stateImage);
        QFETCH(QString, column);
        QFETCH(QString, spoken);
        QFETCH(QStringList, files);
        server_ = kt::StartPyFtpd();
        const QStringList names = {"a.txt", "b.txt", "c.txt"};
        for (const QString& name : names) {
            WriteFile(server_->Root() / name.toStdString(), 2000);
            WriteFile(local_ / name.toStdString(), 10);
        }
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        kt::ClickRow(*window, "a.txt");
        kt::ClickRow(*window, "b.txt", Qt::ControlModifier);
        kt::ClickRow(*window, "c.txt", Qt::ControlModifier);
        {
            kt::DialogAnswers given(answers);
            Widget<QAction>(&frame, "UploadToolButton")->trigger();  // hint "Download"
            QVERIFY(given.Wait());
            QVERIFY(WaitForRequests(1));
        }
        const QAbstractItemModel& m = *Widget<QueueView>(&frame, "TreeView1")->model();
        const QModelIndex request = m.index(0, 0);
        QCOMPARE(ReadRow(request).stateImage, stateImage);
        const QString text = m.index(0, QueueModel::kRateColumn).data().toString();
        QVERIFY2(QRegularExpression(column).match(text).hasMatch(), qPrintable(text));
        // Nothing moved for a skipped file: the status bar tells no rate of a skipped request.
        ClickEntry(*Widget<QueueView>(&frame, "TreeView1"), request);
        if (stateImage == 22) {
            QCOMPARE(Widget<QLabel>(&frame, "RatePanel")->text(), QString());
        } else {
            QVERIFY(Widget<QLabel>(&frame, "RatePanel")->text().startsWith("Rate: "));
        }

        // What a screen reader gets: the view's cells through Qt's accessibility interfaces.
        Expand(*Widget<QueueView>(&frame, "TreeView1"), request);
        QAccessibleInterface* tree =
            QAccessible::queryAccessibleInterface(Widget<QueueView>(&frame, "TreeView1"));
        QVERIFY(tree != nullptr && tree->tableInterface() != nullptr);
        QAccessibleInterface* requestCell = tree->tableInterface()->cellAt(0, 0);
        QVERIFY(requestCell != nullptr);
        QCOMPARE(requestCell->text(QAccessible::Name), QString("127.0.0.1"));
        QCOMPARE(requestCell->text(QAccessible::Description), spoken);
        QStringList heard;
        for (int row = 1; row <= names.size(); ++row) {
            QAccessibleInterface* cell = tree->tableInterface()->cellAt(row, 0);
            QVERIFY(cell != nullptr);
            QCOMPARE(cell->text(QAccessible::Name), names[row - 1]);
            heard << cell->text(QAccessible::Description);
            QAccessibleInterface* direction = tree->tableInterface()->cellAt(row, 4);
            QCOMPARE(direction->text(QAccessible::Name), QString("Download"));
        }
        QCOMPARE(heard, files);
        for (int i = 0; i < names.size(); ++i) {
            const std::string name = names[i].toStdString();
            QCOMPARE(fs::file_size(local_ / name), files[i] == "Skipped" ? 10u : 2000u);
        }
    }

    // While requests run and none is selected, the status bar tells what they do together; a
    // selected entry's request has it to itself; with nothing running it is empty again.
    void statusBarTotals() {
        server_ = kt::StartPyFtpd({"--throttle", "40000"});
        WriteFile(server_->Root() / "one.bin", 3'000'000);
        WriteFile(server_->Root() / "two.bin", 3'000'000);
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kovra::desktop::MainFrame& frame = frame_->Frame();
        const QAbstractItemModel& m = *Widget<QueueView>(&frame, "TreeView1")->model();
        for (const char* name : {"one.bin", "two.bin"}) {
            kt::ClickRow(*window, name);
            Widget<QAction>(&frame, "UploadToolButton")->trigger();
        }
        QVERIFY(kt::WaitFor([&] { return m.rowCount() == 2; }));
        QVERIFY(Widget<QueueView>(&frame, "TreeView1")->selectionModel()->selectedRows().isEmpty());
        const QRegularExpression total("^Total rate: ([0-9.]+) ([KMG]?)B/s$");
        QVERIFY2(kt::WaitFor([&] {
                     return total.match(Widget<QLabel>(&frame, "RatePanel")->text()).hasMatch() &&
                            Widget<QLabel>(&frame, "TimeLeftPanel")
                                ->text()
                                .startsWith("Total time left: ") &&
                            !m.index(0, QueueModel::kRateColumn).data().toString().isEmpty() &&
                            !m.index(1, QueueModel::kRateColumn).data().toString().isEmpty();
                 }),
                 qPrintable(Widget<QLabel>(&frame, "RatePanel")->text()));
        QVERIFY(QRegularExpression("^Total time left: [0-9]+:[0-9]{2}$")
                    .match(Widget<QLabel>(&frame, "TimeLeftPanel")->text())
                    .hasMatch());
        // The total is both requests' rates together, not one of them.
        const auto bytes = [](const QString& text) {
            const QRegularExpressionMatch match =
                QRegularExpression("([0-9.]+) ([KMG]?)B/s").match(text);
            const QString unit = match.captured(2);
            const double scale = unit == "K" ? 1024 : unit == "M" ? 1024 * 1024 : 1;
            return match.captured(1).toDouble() * scale;
        };
        const double sum = bytes(m.index(0, QueueModel::kRateColumn).data().toString()) +
                           bytes(m.index(1, QueueModel::kRateColumn).data().toString());
        const double shown = bytes(Widget<QLabel>(&frame, "RatePanel")->text());
        QVERIFY2(shown > 0.5 * sum && shown < 1.5 * sum,
                 qPrintable(QString("%1 against %2").arg(shown).arg(sum)));
        QVERIFY(shown > 1.2 * bytes(m.index(0, QueueModel::kRateColumn).data().toString()));

        ClickEntry(*Widget<QueueView>(&frame, "TreeView1"), m.index(1, 0));
        QVERIFY(kt::WaitFor(
            [&] { return Widget<QLabel>(&frame, "RatePanel")->text().startsWith("Rate: "); }));
        Widget<QueueView>(&frame, "TreeView1")->clearSelection();
        QVERIFY(kt::WaitFor([&] {
            return Widget<QLabel>(&frame, "RatePanel")->text().startsWith("Total rate: ");
        }));
        Widget<QAction>(&frame, "StopAll1")->trigger();
        QVERIFY(WaitForRequests(2));
        QVERIFY(kt::WaitFor([&] {
            return Widget<QLabel>(&frame, "RatePanel")->text().isEmpty() &&
                   Widget<QLabel>(&frame, "TimeLeftPanel")->text().isEmpty();
        }));
    }

    // Every column header has a name for a screen reader (the queue's first caption is empty on
    // screen; the log and site trees hide theirs), and so have the status bar's fields.
    void accessibleNames() {
        kt::FrameHarness harness;
        kovra::desktop::MainFrame& frame = harness.Frame();
        const auto headers = [](QWidget* view) {
            QStringList names;
            QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
            for (int i = 0; tree != nullptr && i < tree->childCount(); ++i) {
                QAccessibleInterface* child = tree->child(i);
                if (child != nullptr && child->role() == QAccessible::ColumnHeader) {
                    names << child->text(QAccessible::Name);
                }
            }
            return names;
        };
        QCOMPARE(headers(Widget<QueueView>(&frame, "TreeView1")),
                 QStringList({"Name", "Size", "Progress", "Local Path", "Direction", "Rate"}));
        QCOMPARE(headers(Widget<QTreeView>(&frame, "TreeView3")), QStringList({"Transfer Log"}));
        auto* sites = frame.findChild<QTreeView*>("TreeView2");
        QVERIFY(sites != nullptr);
        QCOMPARE(headers(sites), QStringList({"Sites"}));
        QStringList fields;
        for (const char* name : {"RatePanel", "TimeLeftPanel", "StatusPanel"}) {
            QLabel* panel = Widget<QLabel>(&frame, name);
            fields << QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name);
        }
        QCOMPARE(fields, QStringList({"Rate", "Time Left", "Status"}));

        // Nothing in the frame without a name where a screen reader stops: buttons, grips and
        // handles; and the local list there once, whichever view shows it.
        QStringList unnamed;
        QStringList localLists;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node == nullptr) {
                return;
            }
            const QAccessible::Role role = node->role();
            const QString name = node->text(QAccessible::Name);
            if (name.isEmpty() &&
                (role == QAccessible::Grip || role == QAccessible::ButtonMenu ||
                 role == QAccessible::PushButton || role == QAccessible::ColumnHeader)) {
                QObject* o = node->object();
                unnamed << (o != nullptr ? o->objectName() : QString::number(role));
            }
            if (name == "Local Directories") {
                localLists << node->object()->metaObject()->className();
            }
            if (role == QAccessible::Tree || role == QAccessible::List ||
                role == QAccessible::Table) {
                // Rows are not walked: their names are the entries'.
                for (int i = 0; i < node->childCount(); ++i) {
                    QAccessibleInterface* child = node->child(i);
                    if (child != nullptr && child->role() == QAccessible::ColumnHeader) {
                        walk(child);
                    }
                }
                return;
            }
            for (int i = 0; i < node->childCount(); ++i) {
                walk(node->child(i));
            }
        };
        walk(QAccessible::queryAccessibleInterface(&frame));
        QCOMPARE(unnamed, QStringList());
        QCOMPARE(localLists.size(), 1);
    }

    // A busy request's many changes reach the view as one change per entry once the repaint
    // interval has passed; a request's new state reaches it at once.
    void repaintsAreCollected() {
        kovra::TransferQueue queue;
        QueueModel model(queue);
        const kovra::EntryId request = queue.AddRequest("host", false, nullptr);
        const kovra::EntryId file = queue.AddFile(request, "f.bin", "", 100000);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        for (int i = 1; i <= 1000; ++i) {
            queue.SetProgress(file, i % 101);
            queue.AddBytes(request, 100);
        }
        QCOMPARE(changed.count(), 0);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 2);  // the file and the request, once each
        QStringList rows;
        for (const QList<QVariant>& signal : changed) {
            const auto left = signal[0].value<QModelIndex>();
            const auto right = signal[1].value<QModelIndex>();
            QCOMPARE(left.row(), right.row());
            QVERIFY(left.column() <= 2 && right.column() >= 2);
            rows << left.siblingAtColumn(0).data().toString();
        }
        rows.sort();
        QCOMPARE(rows, QStringList({"f.bin", "host"}));
        QCOMPARE(model.index(0, 2, model.index(0, 0)).data().toString(),
                 QString("91%"));  // 1000 % 101
        changed.clear();
        // A file's new state comes with the next repaint (a request of 10 000 files would repaint
        // 20 000 times); a request's comes at once.
        queue.SetState(file, kovra::EntryState::kDone);
        QCOMPARE(changed.count(), 0);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().data(QueueModel::kStateImageRole).toInt(), 17);
        changed.clear();
        queue.SetState(request, kovra::EntryState::kFailed, "refused");
        QVERIFY(changed.count() >= 1);
        QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), QString("refused"));
        QCOMPARE(model.index(0, 0).data(QueueModel::kStateImageRole).toInt(), 5);
    }

    // The delegate's bar, rendered into an image, matches the pixel rule column by column; the
    // rest of the cell keeps its background.
    void progressBarPixels() {
        const struct {
            int width;
            int percent;
        } cases[] = {{102, 0}, {102, 1}, {102, 50}, {102, 100}, {300, 100}, {57, 33}};
        const int height = 20;
        for (const auto& c : cases) {
            QStandardItemModel model(1, 3);
            model.setData(model.index(0, 2), c.percent, QueueModel::kBarPercentRole);
            QImage image(c.width, height, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                QStyleOptionViewItem option;
                option.rect = QRect(0, 0, c.width, height);
                option.state = QStyle::State_Enabled;
                option.palette.setColor(QPalette::Base, Qt::white);
                kovra::desktop::ProgressDelegate delegate;
                delegate.paint(&painter, option, model.index(0, 2));
            }
            const kovra::desktop::BarArea area = kovra::desktop::ProgressBarArea(c.width, height);
            int painted = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    QColor expected = Qt::white;
                    const bool inside =
                        x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                    if (inside) {
                        if (auto colour = kovra::desktop::ProgressBarColumn(area.Width(), c.percent,
                                                                            x - area.left)) {
                            expected = QColor(colour->red, colour->green, colour->blue);
                            ++painted;
                        }
                    }
                    const QColor got = image.pixelColor(x, y);
                    if (got != expected) {
                        QFAIL(qPrintable(QString("width %1, %2%: pixel (%3, %4) is %5, not %6")
                                             .arg(c.width)
                                             .arg(c.percent)
                                             .arg(x)
                                             .arg(y)
                                             .arg(got.name(), expected.name())));
                    }
                }
            }
            const int fill = kovra::desktop::ProgressBarFill(area.Width(), c.percent);
            QCOMPARE(painted, std::max(fill, 2) * area.Height());
        }
        // The edge cases named for the bar: 1% of 100 columns is one column; at 100% the last
        // column is black and the one left of it full green.
        QCOMPARE(kovra::desktop::ProgressBarFill(100, 1), 1);
        QCOMPARE(kovra::desktop::ProgressBarColumn(100, 100, 99)->green, 0);
        QCOMPARE(kovra::desktop::ProgressBarColumn(100, 100, 98)->green, 255);
    }

  private:
    ConnectionWindow* Connect() {
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", local_);
        frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data");
        return frame_->QuickConnectTo(*server_);
    }

    // n requests in the queue, each ended.
    bool WaitForRequests(int n) {
        const bool ended =
            kt::WaitForRequests(frame_->Frame().Queue(), static_cast<std::size_t>(n), 60000);
        // What the view shows has caught up once the repaint interval passed.
        QTest::qWait(2 * QueueModel::kRepaintIntervalMs);
        return ended;
    }

    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(QueueViewTest)
#include "QueueViewTest.moc"
