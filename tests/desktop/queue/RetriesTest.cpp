// The Retries setting at work: a pyftpdlib over TLS cuts every protected download short, so each
// attempt of a file moves one piece of it, and the file is whole only when the setting allows
// enough attempts. While a file waits for its next attempt, its row and its request's row say
// "Retrying (n of N)". The setting comes from gc.dat and from the Global Options dialog's spin box.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "FrameHarness.h"
#include "frame/GlobalOptionsDialog.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"
#include "settings/GlobalOptions.h"
#include "settings/TrustStore.h"
#include "support/TestCertificate.h"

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
using kovra::test::ReadFile;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

// Each protected download ends after this many bytes.
constexpr int kPiece = 40000;
// Two and a half pieces: three attempts, so two retries.
constexpr std::size_t kFileSize = 100000;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 253);
    }
    return bytes;
}

// What the queue view said of the request and its file while the download ran.
struct Seen {
    QStringList requestRate;    // the request's rate column
    QStringList fileRate;       // the file's rate column
    QStringList requestSpoken;  // the request's description for screen readers
    QStringList fileSpoken;
};

void Note(QStringList& list, const QString& text) {
    if (!text.isEmpty() && !list.contains(text)) {
        list << text;
    }
}

}  // namespace

class RetriesTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        data_ = temp_->Path() / "data";
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        certificate_ = kt::MakeSelfSignedCertificate(temp_->Path());
        server_ = kt::StartPyFtpd({"--tls-cert", certificate_.certificate.string(), "--tls-key",
                                   certificate_.key.string(), "--tls-required", "--tls-cut-data",
                                   std::to_string(kPiece)});
        remote_ = Pattern(kFileSize);
        WriteFile(server_->Root() / "cut.bin", remote_);
    }
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // Two retries from gc.dat: the file comes whole in three attempts, and while it waits the
    // rows say which attempt comes.
    void enoughRetriesMakeTheFileWhole() {
        StartFrame(2);
        QCOMPARE(frame_->Frame().Defaults().transfers.retries, 2);
        const Seen seen = Download();
        const kovra::QueueEntry& request = kt::LastRequest(frame_->Frame().Queue());
        if (request.state != EntryState::kDone) {
            for (const std::string& line : frame_->Frame().Queue().LogLines(request.log)) {
                qWarning("%s", line.c_str());
            }
        }
        QCOMPARE(request.state, EntryState::kDone);
        QVERIFY(ReadFile(local_ / "cut.bin") == remote_);
        // Each attempt went on from the bytes the ones before it moved.
        const std::vector<std::string>& log = frame_->Frame().Queue().LogLines(request.log);
        for (const char* rest : {"REST 40000", "REST 80000"}) {
            QVERIFY2(std::find(log.begin(), log.end(), std::string(rest)) != log.end(), rest);
        }
        for (const QString& text : {QString("Retrying (1 of 2)"), QString("Retrying (2 of 2)")}) {
            QVERIFY2(seen.requestRate.contains(text), qPrintable(seen.requestRate.join('|')));
            QVERIFY2(seen.fileRate.contains(text), qPrintable(seen.fileRate.join('|')));
            QVERIFY2(seen.fileSpoken.contains(text), qPrintable(seen.fileSpoken.join('|')));
            QVERIFY2(std::any_of(seen.requestSpoken.begin(), seen.requestSpoken.end(),
                                 [&](const QString& s) {
                                     return s.startsWith("Running ") && s.endsWith(", " + text);
                                 }),
                     qPrintable(seen.requestSpoken.join('|')));
        }
        // Once done, the request's row tells its rate again, not an attempt.
        const QAbstractItemModel* model = Widget<QueueView>(&frame_->Frame(), "TreeView1")->model();
        QVERIFY(!model->index(0, QueueModel::kRateColumn).data().toString().startsWith("Retrying"));
        QVERIFY(model->index(0, QueueModel::kRateColumn, model->index(0, 0))
                    .data()
                    .toString()
                    .isEmpty());
    }

    // One retry set in the Global Options dialog: two attempts are not enough, and the file fails
    // after "Retrying (1 of 1)"; 0 tries it once.
    void theDialogsRetriesReachTheNextRequest() {
        StartFrame(std::nullopt);
        QCOMPARE(frame_->Frame().Defaults().transfers.retries, 3);
        SetRetriesInDialog("1");
        QCOMPARE(frame_->Frame().Defaults().transfers.retries, 1);
        kovra::GlobalOptions stored;
        QVERIFY(kovra::LoadOptions(data_, stored).Ok());
        QCOMPARE(stored.transfers.retries, 1);

        Seen seen = Download();
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, EntryState::kFailed);
        QCOMPARE(seen.fileRate, QStringList{"Retrying (1 of 1)"});
        QVERIFY(!fs::exists(local_ / "cut.bin"));

        SetRetriesInDialog("0");
        QCOMPARE(frame_->Frame().Defaults().transfers.retries, 0);
        seen = Download();
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, EntryState::kFailed);
        QVERIFY2(seen.fileRate.isEmpty(), qPrintable(seen.fileRate.join('|')));
        QVERIFY(seen.requestRate.filter("Retrying").isEmpty());
    }

    // The spin box takes 0 to 10 only.
    void theSpinBoxKeepsToItsRange() {
        StartFrame(std::nullopt);
        GlobalOptionsDialog dialog(data_, &frame_->Frame());
        dialog.show();
        auto* box = Widget<QSpinBox>(&dialog, "Retries_spin");
        QCOMPARE(box->value(), 3);
        QCOMPARE(box->minimum(), 0);
        QCOMPARE(box->maximum(), 10);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "25");
        QVERIFY(box->value() <= 10);
        box->selectAll();
        QTest::keyClicks(box, "7");
        QTest::mouseClick(Widget<QPushButton>(&dialog, "Button1"), Qt::LeftButton);
        kovra::GlobalOptions stored;
        QVERIFY(kovra::LoadOptions(data_, stored).Ok());
        QCOMPARE(stored.transfers.retries, 7);
    }

  private:
    // A frame whose quick connections require TLS and trust the server's certificate, with the
    // retries in gc.dat (none: the file does not name them), connected to the server.
    void StartFrame(std::optional<int> retries) {
        kovra::GlobalOptions options;
        options.defaultLocalFolder = local_.string();
        options.encryption = kovra::Encryption::kExplicitRequired;
        if (retries) {
            options.transfers.retries = *retries;
        }
        fs::create_directories(data_);
        QVERIFY(kovra::SaveOptions(data_, options).Ok());
        if (!retries) {
            // As a file written before the setting was: without the element.
            std::string text = ReadFile(data_ / "gc.dat");
            const std::size_t at = text.find("<Retries>");
            QVERIFY(at != std::string::npos);
            text.erase(at, text.find("</Retries>") + 10 - at);
            WriteFile(data_ / "gc.dat", text);
        }
        QVERIFY(
            kovra::TrustCertificate(data_, "127.0.0.1", server_->Port(), certificate_.sha256).Ok());
        frame_ = std::make_unique<kt::FrameHarness>(data_);
        window_ = frame_->QuickConnectTo(*server_);
        QVERIFY(window_ != nullptr);
        QVERIFY(window_->Settings()->encryption == kovra::Encryption::kExplicitRequired);
    }

    // Downloads cut.bin (anew) and notes what the rows said until the request ended.
    Seen Download() {
        Seen seen;
        fs::remove(local_ / "cut.bin");
        kovra::TransferQueue& queue = frame_->Frame().Queue();
        const std::size_t before = queue.Children(kovra::kNoEntry).size();
        kt::ClickRow(*window_, "cut.bin");
        if (!ChooseDownload(*window_)) {
            qWarning("no Download in the popup menu");
            return seen;
        }
        const QAbstractItemModel* model = Widget<QueueView>(&frame_->Frame(), "TreeView1")->model();
        const int row = static_cast<int>(before);
        const bool ended = kt::WaitFor(
            [&] {
                const QModelIndex request = model->index(row, 0);
                if (request.isValid()) {
                    Note(seen.requestRate,
                         model->index(row, QueueModel::kRateColumn).data().toString());
                    Note(seen.requestSpoken,
                         request.data(Qt::AccessibleDescriptionRole).toString());
                    const QModelIndex file = model->index(0, 0, request);
                    if (file.isValid()) {
                        Note(seen.fileRate,
                             model->index(0, QueueModel::kRateColumn, request).data().toString());
                        Note(seen.fileSpoken, file.data(Qt::AccessibleDescriptionRole).toString());
                    }
                }
                return queue.Children(kovra::kNoEntry).size() == before + 1 &&
                       kt::RequestEnded(queue, queue.Children(kovra::kNoEntry).back());
            },
            60000);
        if (!ended) {
            qWarning("the download did not end");
        }
        return seen;
    }

    void SetRetriesInDialog(const QString& typed) {
        QMenu* tools = MenuBarMenu(frame_->Frame(), "&Tools");
        QVERIFY(tools != nullptr);
        QAction* entry = MenuEntry(tools, "Global Options");
        QVERIFY(entry != nullptr);
        bool acted = false;
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<GlobalOptionsDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            acted = true;
            auto* box = Widget<QSpinBox>(dialog, "Retries_spin");
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, typed);
            QTest::mouseClick(Widget<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        });
        entry->trigger();
        QVERIFY(acted);
    }

    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
    fs::path local_;
    kt::TestCertificate certificate_;
    std::unique_ptr<kt::FtpServer> server_;
    std::string remote_;
    std::unique_ptr<kt::FrameHarness> frame_;
    ConnectionWindow* window_ = nullptr;
};

QTEST_MAIN(RetriesTest)
#include "RetriesTest.moc"
