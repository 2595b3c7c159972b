// The lists' columns against a real pyftpdlib, read through Qt's accessibility interfaces as a
// screen reader gets them: every cell's text fits its cell whole (a 1 GiB and a 1 TB size, the
// listing's dates, the locale's short date and time in several locales), the widest expected texts
// fit (a 13-digit size, a late date), and a width the user drags a column to is kept in window.ini
// for the next start.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <string>

#include "FrameHarness.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "local/LocalExplorer.h"
#include "local/LocalListModel.h"
#include "shared/ColumnWidths.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::LocalListModel;
using kovra::desktop::MainFrame;
using kovra::desktop::RemoteListModel;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::LocalExplorer;
using kovra::desktop::RemoteListView;
using kovra::test::Widget;

namespace {

constexpr std::uintmax_t kGiB = 1024ull * 1024 * 1024;
constexpr std::uintmax_t kTB = 1000ull * 1000 * 1000 * 1000;  // 13 digits in bytes

// A file of that size that takes no room on disk.
void SparseFile(const fs::path& path, std::uintmax_t size) {
    kt::WriteFile(path, "");
    fs::resize_file(path, size);
}

// Every cell of the view's rows whose text does not fit its cell, as a screen reader reads the
// table: its text and its rectangle. Cells of columns in skip are passed over.
QStringList CellsCutShort(QAbstractItemView& view, const QList<int>& skip, int decorated) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    if (cells == nullptr) {
        return {"no table interface"};
    }
    QStringList cut;
    for (int row = 0; row < cells->rowCount(); ++row) {
        for (int column = 0; column < cells->columnCount(); ++column) {
            if (skip.contains(column)) {
                continue;
            }
            QAccessibleInterface* cell = cells->cellAt(row, column);
            if (cell == nullptr) {
                cut << QString("no cell %1,%2").arg(row).arg(column);
                continue;
            }
            const QString text = cell->text(QAccessible::Name);
            if (!kt::TextFits(view, text, cell->rect().width(), column == decorated)) {
                cut << QString("%1 in %2 px").arg(text).arg(cell->rect().width());
            }
        }
    }
    return cut;
}

// The width of a column as its accessible header cell tells it.
int HeaderWidth(QAbstractItemView& view, int column) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    QAccessibleInterface* header = table->child(column);
    return header != nullptr && header->role() == QAccessible::ColumnHeader ? header->rect().width()
                                                                            : -1;
}

// Drags the right edge of the column's header by dx, as a user widens it.
void DragColumnEdge(QHeaderView& header, int column, int dx) {
    const int edge = header.sectionViewportPosition(column) + header.sectionSize(column) - 1;
    const QPoint from(edge, header.height() / 2);
    const QPoint to(edge + dx, header.height() / 2);
    QTest::mousePress(header.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(header.viewport(), from + QPoint(dx / 2, 0));
    QTest::mouseMove(header.viewport(), to);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

const int kRemoteName = RemoteListModel::kNameColumn;
const int kRemoteSize = RemoteListModel::kSizeColumn;
const int kRemoteModified = RemoteListModel::kModifiedColumn;

}  // namespace

class ColumnWidthsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QAccessible::setActive(true); }
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", local_);
    }
    void cleanup() {
        frame_.reset();
        temp_.reset();
        QLocale::setDefault(QLocale::c());
    }

    void remoteColumnsFitTheirTexts() {
        auto server = kt::StartPyFtpd();
        SparseFile(server->Root() / "disk.img", kGiB);
        SparseFile(server->Root() / "archive.tar", kTB);
        kt::WriteFile(server->Root() / "notes on the server.txt", "n");
        fs::create_directories(server->Root() / "releases");
        Start();
        ConnectionWindow* window = frame_->QuickConnectTo(*server);
        QVERIFY(window != nullptr);
        kovra::desktop::RemoteListView& list = *Widget<RemoteListView>(window, "remote_list");
        QCOMPARE(kt::RowOf(*window, "disk.img") >= 0, true);
        QCOMPARE(
            window->Model()->index(kt::RowOf(*window, "disk.img"), kRemoteSize).data().toString(),
            QString("1048576 KB"));

        // The image column shows a picture, its text is for assistive technology only.
        const QStringList cut = CellsCutShort(list, {RemoteListModel::kImageColumn}, kRemoteName);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        QVERIFY(kt::TextFits(list, "9999999999999 KB", HeaderWidth(list, kRemoteSize)));
        for (const QString& date : {QString("Sep 28 20:58"), QString("May 28 2028")}) {
            QVERIFY2(kt::TextFits(list, date, HeaderWidth(list, kRemoteModified)),
                     qPrintable(date));
        }
    }

    void localColumnsFitTheirTexts_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
    }

    // The Modified column holds the locale's short date and time, the Size column 13 digits.
    void localColumnsFitTheirTexts() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        SparseFile(local_ / "disk.img", kGiB);
        SparseFile(local_ / "archive.tar", kTB);
        kt::WriteFile(local_ / "notes.txt", "n");
        const auto late = fs::file_time_type::clock::now() - std::chrono::hours(24 * 80);
        fs::last_write_time(local_ / "notes.txt", late);
        Start();
        QTreeView& details = *Widget<QTreeView>(
            Widget<LocalExplorer>(&frame_->Frame(), "LocalDrives"), "local_list_details");
        QCOMPARE(kt::LocalRowNames(frame_->Frame()).size(), 3);
        const QStringList cut = CellsCutShort(details, {}, LocalListModel::kName);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        QVERIFY(
            kt::TextFits(details, "9999999999999 KB", HeaderWidth(details, LocalListModel::kSize)));
        const QString lateText = kovra::desktop::LocalModifiedText(kt::LateDate());
        QCOMPARE(lateText, locale.toString(kt::LateDate(), QLocale::ShortFormat));
        QVERIFY2(kt::TextFits(details, lateText, HeaderWidth(details, LocalListModel::kModified)),
                 qPrintable(lateText));
    }

    // A column the user drags wider keeps its width in window.ini: the next start's lists take
    // it, local and remote alike; the other columns keep their first widths.
    void widthsTheUserSetAreRemembered() {
        auto server = kt::StartPyFtpd();
        kt::WriteFile(server->Root() / "a.txt", "a");
        kt::WriteFile(local_ / "b.txt", "b");
        int remoteSize = 0;
        int remoteModified = 0;
        int localModified = 0;
        int localSize = 0;
        {
            Start();
            ConnectionWindow* window = frame_->QuickConnectTo(*server);
            QVERIFY(window != nullptr);
            QHeaderView& remote = *Widget<RemoteListView>(window, "remote_list")->header();
            const int before = remote.sectionSize(kRemoteSize);
            DragColumnEdge(remote, kRemoteSize, 60);
            remoteSize = remote.sectionSize(kRemoteSize);
            QCOMPARE(remoteSize, before + 60);
            remoteModified = remote.sectionSize(kRemoteModified);

            QHeaderView& local =
                *Widget<QTreeView>(Widget<LocalExplorer>(&frame_->Frame(), "LocalDrives"),
                                   "local_list_details")
                     ->header();
            DragColumnEdge(local, LocalListModel::kModified, 40);
            localModified = local.sectionSize(LocalListModel::kModified);
            localSize = local.sectionSize(LocalListModel::kSize);
            frame_->Close();
        }
        const std::string layout = kt::ReadFile(temp_->Path() / "data" / "window.ini");
        QVERIFY2(
            layout.find("remoteColumns=0 0 " + std::to_string(remoteSize)) != std::string::npos,
            layout.c_str());
        QVERIFY2(
            layout.find("localColumns=0 0 " + std::to_string(localModified)) != std::string::npos,
            layout.c_str());

        Start();
        ConnectionWindow* window = frame_->QuickConnectTo(*server);
        QVERIFY(window != nullptr);
        QHeaderView& remote = *Widget<RemoteListView>(window, "remote_list")->header();
        QCOMPARE(remote.sectionSize(kRemoteSize), remoteSize);
        QCOMPARE(remote.sectionSize(kRemoteModified), remoteModified);
        QHeaderView& local =
            *Widget<QTreeView>(Widget<LocalExplorer>(&frame_->Frame(), "LocalDrives"),
                               "local_list_details")
                 ->header();
        QCOMPARE(local.sectionSize(LocalListModel::kModified), localModified);
        QCOMPARE(local.sectionSize(LocalListModel::kSize), localSize);
    }

  private:
    void Start() { frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data"); }

    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(ColumnWidthsTest)
#include "ColumnWidthsTest.moc"
