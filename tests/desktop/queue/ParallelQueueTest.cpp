// Several files of one request at once, as the queue shows them: with "Simultaneous transfers" at
// 2, two files of a throttled folder run side by side, the request's rate adds theirs up, and Stop
// Transfer stops both. The Global Options dialog sets the number and the speed limits.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "FrameHarness.h"
#include "frame/GlobalOptionsDialog.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"
#include "settings/GlobalOptions.h"

using kovra::EntryState;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::GlobalOptionsDialog;
using kovra::desktop::QueueModel;
using kovra::desktop::QueueView;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::test::ChooseDownload;
using kovra::test::MenuBarMenu;
using kovra::test::MenuEntry;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

// Each data connection moves this many bytes a second.
constexpr int kThrottle = 262144;

// The rate column's text in bytes a second ("512.0 KB/s, 0:04 left"); 0 when it tells none.
double RateOf(const QString& text) {
    // The pattern reads only the leading number and its unit, so "512.0 KB/s, 0:04 left" gives
    // 512.0 and KB, and text that does not start with a rate gives 0.
    const QRegularExpressionMatch m = QRegularExpression("^([0-9.]+) (B|KB|MB|GB)/s").match(text);
    if (!m.hasMatch()) {
        return 0;
    }
    const QString unit = m.captured(2);
    // Units are powers of 1024: 512.0 KB becomes 512 × 1024 = 524288 bytes a second.
    const double scale = unit == "B" ? 1 : unit == "KB" ? 1024 : unit == "MB" ? 1 << 20 : 1 << 30;
    return m.captured(1).toDouble() * scale;
}

// The accessible description carries an entry's state in words, which the tests match only by its
// first word ("Running", "Waiting", "Stopped").
QString Spoken(const QModelIndex& index) {
    return index.data(Qt::AccessibleDescriptionRole).toString();
}

}  // namespace

class ParallelQueueTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        data_ = temp_->Path() / "data";
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        fs::create_directories(data_);
        // The throttle applies to each data connection, so two connections can move about twice
        // what one can.
        server_ = kt::StartPyFtpd({"--throttle", std::to_string(kThrottle)});
        fs::create_directories(server_->Root() / "three");
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            // Each file is 4 × 262144 = 1048576 bytes, about four seconds on one throttled
            // connection, long enough to see two run at once and to stop them part way.
            WriteFile(server_->Root() / "three" / name, std::string(4 * kThrottle, 'x'));
        }
    }
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    void twoFilesOfOneRequestRunAtOnceAndStopTogether() {
        kovra::GlobalOptions options;
        options.defaultLocalFolder = local_.string();
        options.transfers.connections = 2;
        // The options are saved before the harness is built on data_, so that the frame starts
        // with two connections.
        QVERIFY(kovra::SaveOptions(data_, options).Ok());
        frame_ = std::make_unique<kt::FrameHarness>(data_);
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        QCOMPARE(frame_->Frame().Defaults().transfers.connections, 2);
        kt::ClickRow(*window, "three");
        QVERIFY(ChooseDownload(*window));

        QueueView& view = *Widget<QueueView>(&frame_->Frame(), "TreeView1");
        const QAbstractItemModel& m = *view.model();
        // The "three" folder is the only child of the first request, so its rows are the three
        // files.
        auto folder = [&] { return m.index(0, 0, m.index(0, 0)); };
        auto runningFiles = [&] {
            QStringList running;
            for (int row = 0; row < m.rowCount(folder()); ++row) {
                const QModelIndex file = m.index(row, 0, folder());
                if (Spoken(file).startsWith("Running")) {
                    running << file.data().toString();
                }
            }
            return running;
        };
        // The failure message lists the files that were running when the wait gave up.
        QVERIFY2(kt::WaitFor([&] { return runningFiles().size() == 2; }, 20000),
                 qPrintable(runningFiles().join('|')));
        // The third waits for a free connection.
        QCOMPARE(m.rowCount(folder()), 3);
        // Row 2 is the third file, held back because both connections are busy.
        QVERIFY(Spoken(m.index(2, 0, folder())).startsWith("Waiting"));
        // The request's rate is both files' together: more than one connection can move.
        double most = 0;
        // The rate column changes as the transfer goes, so the highest value seen in up to ten
        // seconds is kept; 1.4 × 262144 ≈ 367002 bytes a second is more than one throttled
        // connection moves.
        kt::WaitFor(
            [&] {
                most =
                    std::max(most, RateOf(m.index(0, QueueModel::kRateColumn).data().toString()));
                return most > 1.4 * kThrottle;
            },
            10000);
        QVERIFY2(most > 1.4 * kThrottle, qPrintable(QString::number(most)));

        kt::ClickRow(*window, "three");  // the focus leaves the queue as a person's would
        // The request's own row is made current, so Stop Transfer applies to the whole request
        // rather than to one file.
        view.setCurrentIndex(m.index(0, 0));
        Widget<QAction>(&view, "StopTransfer1")->trigger();
        const kovra::TransferQueue& queue = frame_->Frame().Queue();
        // The wait covers the newest top-level entry, which is the request just stopped.
        QVERIFY(kt::WaitFor(
            [&] { return kt::RequestEnded(queue, queue.Children(kovra::kNoEntry).back()); }));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, EntryState::kStopped);
        // Exactly two files should end stopped, the two that were running; the waiting third is
        // not counted and must not be running either.
        int stopped = 0;
        for (int row = 0; row < m.rowCount(folder()); ++row) {
            const QString spoken = Spoken(m.index(row, 0, folder()));
            QVERIFY2(!spoken.startsWith("Running"), qPrintable(spoken));
            stopped += spoken.startsWith("Stopped") ? 1 : 0;
        }
        QCOMPARE(stopped, 2);
        // A stopped file leaves nothing under its final name in the local folder.
        QVERIFY(!fs::exists(local_ / "three" / "a.bin"));
        QVERIFY(!fs::exists(local_ / "three" / "b.bin"));
    }

    // The dialog's numbers reach gc.dat and the frame; the limit boxes say "No limit" at 0.
    void theDialogSetsSimultaneousTransfersAndSpeedLimits() {
        frame_ = std::make_unique<kt::FrameHarness>(data_);
        // init gives each test a new data folder with no saved options, so the 2 here is what the
        // frame uses when nothing is stored.
        QCOMPARE(frame_->Frame().Defaults().transfers.connections, 2);
        QMenu* tools = MenuBarMenu(frame_->Frame(), "&Tools");
        QVERIFY(tools != nullptr);
        QAction* entry = MenuEntry(tools, "Global Options");
        QVERIFY(entry != nullptr);
        bool acted = false;
        // The timer fires inside the dialog's own modal loop, which the trigger below starts; if
        // no Global Options dialog is modal by then, acted stays false and the check after trigger
        // fails.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<GlobalOptionsDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            auto* download = Widget<QSpinBox>(dialog, "DownloadLimit_spin");
            // acted is set only when the limit box shows "No limit" at 0 and the simultaneous box
            // allows up to 10.
            acted = download->text() == "No limit" &&
                    Widget<QSpinBox>(dialog, "Simultaneous_spin")->maximum() == 10;
            const std::pair<const char*, const char*> typed[] = {{"Simultaneous_spin", "4"},
                                                                 {"DownloadLimit_spin", "512"},
                                                                 {"UploadLimit_spin", "64"}};
            for (const auto& [name, text] : typed) {
                auto* box = Widget<QSpinBox>(dialog, name);
                // Focus and a full selection make the typed digits replace the box's value instead
                // of adding to it.
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, text);
            }
            // The checks after trigger returns expect this click on Button1 to keep the typed
            // values.
            QTest::mouseClick(Widget<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        });
        entry->trigger();
        QVERIFY(acted);
        const kovra::TransferChoices& now = frame_->Frame().Defaults().transfers;
        QCOMPARE(now.connections, 4);
        QCOMPARE(now.downloadLimit, 512);
        QCOMPARE(now.uploadLimit, 64);
        // Loading from data_ again shows the values reached the stored options, not only the
        // running frame.
        kovra::GlobalOptions stored;
        QVERIFY(kovra::LoadOptions(data_, stored).Ok());
        QCOMPARE(stored.transfers.connections, 4);
        QCOMPARE(stored.transfers.downloadLimit, 512);
        QCOMPARE(stored.transfers.uploadLimit, 64);
    }

  private:
    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
    fs::path local_;
    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(ParallelQueueTest)
#include "ParallelQueueTest.moc"
