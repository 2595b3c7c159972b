// Requests that outlive the program: downloads from a throttled pyftpdlib are cut off by closing
// the frame (or by SIGKILL of a whole client process), and the next frame on the same data folder
// shows them as "Interrupted" rows, asks once, and resumes or discards them, through its message
// box and the queue's popup menu.

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>

#include "FrameHarness.h"
#include "local/LocalExplorer.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"
#include "settings/KeyStore.h"
#include "settings/QueueStore.h"

using kovra::EntryState;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::QueueModel;
using kovra::desktop::QueueView;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::test::ChooseDownload;
using kovra::test::MenuEntry;
using kovra::test::ReadFile;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

constexpr char kChildArgument[] = "--download-until-killed";
// Bytes a second each data connection of the slow server moves: a file of kFileSize takes about
// six seconds.
constexpr char kThrottle[] = "40000";
constexpr std::size_t kFileSize = 240000;

std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 17 + i / 251));
    }
    return bytes;
}

std::uintmax_t SizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

kovra::ExchangeKey KeyOf(const fs::path& keyFolder) {
    kovra::Result<kovra::KeyStore> store = kovra::InitKeyStore(keyFolder);
    if (!store.Ok()) {
        throw std::runtime_error(store.status.FullText());
    }
    kovra::Result<kovra::ExchangeKey> key = kovra::GetExchangeKey(store.value);
    if (!key.Ok()) {
        throw std::runtime_error(key.status.FullText());
    }
    return key.value;
}

// The child process of the SIGKILL test: a frame on the data folder that downloads one file from
// the server and waits to be killed. Arguments: data folder, key folder, port, user, password,
// file name.
int RunDownloadUntilKilled(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: " << argv[0] << " " << kChildArgument
                  << " DATA KEYS PORT USER PASSWORD FILE" << std::endl;
        return 2;
    }
    QApplication app(argc, argv);
    kt::FrameHarness harness(argv[2], argv[3]);
    harness.TypeQuickConnect("127.0.0.1", argv[5], argv[6], argv[4]);
    ConnectionWindow* window = harness.LastWindow();
    if (window == nullptr || !harness.WaitForListing(*window)) {
        std::cerr << "the child frame did not log in" << std::endl;
        return 3;
    }
    kt::ClickRow(*window, argv[7]);
    if (!ChooseDownload(*window)) {
        std::cerr << "the child frame could not download" << std::endl;
        return 4;
    }
    return QApplication::exec();
}

}  // namespace

class InterruptedQueueTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        data_ = temp_->Path() / "data";
        keys_ = temp_->Path() / "keys";
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        kt::WriteDefaultLocalFolder(data_, local_);
    }
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // Closing the frame while a download runs keeps it in queue.dat; the next start shows it as
    // "Interrupted" and asks once; Resume goes on from the partial file to the server's bytes.
    void closingKeepsTheRequestAndResumeCompletesIt() {
        const std::string remote = InterruptDownloads({"big.bin"});
        QVERIFY(!remote.empty());
        QVERIFY(fs::exists(data_ / "queue.dat"));

        kt::DialogAnswers answers({"ResumeButton"});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(answers.Wait());
        QCOMPARE(answers.Captions(), QStringList{"Confirmation"});
        QVERIFY2(answers.Texts().front().contains("1 transfers did not finish. Resume them now?"),
                 qPrintable(answers.Texts().front()));
        const kovra::TransferQueue& queue = frame_->Frame().Queue();
        QVERIFY(kt::WaitForRequests(queue, 1, 60000));
        // The interrupted row made way for the request that resumed it.
        QCOMPARE(kt::LastRequest(queue).state, EntryState::kDone);
        QVERIFY(ReadFile(local_ / "big.bin") == remote);
        QVERIFY(!fs::exists(local_ / "big.bin.part"));
        // Nothing is left to resume: the file goes.
        QVERIFY(kt::WaitFor([&] { return !fs::exists(data_ / "queue.dat"); }, 5000));
        frame_->Close();
        kt::DialogAnswers none({});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QTest::qWait(300);
        QCOMPARE(none.Count(), 0);
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
    }

    // Later keeps the rows, which say "Interrupted"; the popup menu resumes one, which goes on
    // from its partial file, and discards the other, whose partial file stays.
    void laterKeepsTheRowsAndThePopupResumesOrDiscards() {
        const std::string remote = InterruptDownloads({"one.bin", "two.bin"});
        QVERIFY(!remote.empty());
        const std::uintmax_t onePart = SizeOf(local_ / "one.bin.part");
        QVERIFY(onePart > 100);
        QVERIFY(SizeOf(local_ / "two.bin.part") > 0);
        // Bytes of its own at the start of the partial file: a resumed download keeps them, one
        // that started again would not.
        std::string part = ReadFile(local_ / "one.bin.part");
        part.replace(0, 100, std::string(100, 'X'));
        WriteFile(local_ / "one.bin.part", part);

        kt::DialogAnswers answers({"LaterButton"});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(answers.Wait());
        QVERIFY2(answers.Texts().front().contains("2 transfers did not finish. Resume them now?"),
                 qPrintable(answers.Texts().front()));
        kovra::TransferQueue& queue = frame_->Frame().Queue();
        QueueView* view = Widget<QueueView>(&frame_->Frame(), "TreeView1");
        QAbstractItemModel* model = view->model();
        QCOMPARE(model->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex name = model->index(row, 0);
            QCOMPARE(name.data().toString(), QString("127.0.0.1"));
            QCOMPARE(model->index(row, QueueModel::kRateColumn).data().toString(),
                     QString("Interrupted"));
            QCOMPARE(name.data(Qt::AccessibleDescriptionRole).toString(), QString("Interrupted"));
            QCOMPARE(model->index(row, 1).data().toString().isEmpty(), false);
            QCOMPARE(model->rowCount(name), 1);
            // The file's row shows how far its partial file got.
            const int percent = model->index(0, 2, name).data(QueueModel::kPercentRole).toInt();
            QVERIFY2(percent > 0 && percent < 100, qPrintable(QString::number(percent)));
            QCOMPARE(queue.Find(view->Model()->EntryOf(name))->state, EntryState::kInterrupted);
        }
        QCOMPARE(model->index(0, 0, model->index(0, 0)).data().toString(), QString("one.bin"));
        QCOMPARE(model->index(0, 0, model->index(1, 0)).data().toString(), QString("two.bin"));
        QVERIFY(fs::exists(data_ / "queue.dat"));

        QMenu* menu = Widget<QMenu>(view, "PopupMenu1");
        SelectRow(*view, 0);
        QAction* resume = MenuEntry(menu, "Resume");
        QVERIFY(resume != nullptr);
        QVERIFY(resume->isVisible() && resume->isEnabled());
        QVERIFY(MenuEntry(menu, "Discard")->isVisible());
        resume->trigger();
        // The resumed request comes last; the other interrupted row stays first.
        QVERIFY(kt::WaitFor(
            [&] {
                const auto& top = queue.Children(kovra::kNoEntry);
                return top.size() == 2 && kt::RequestEnded(queue, top.back()) &&
                       queue.Find(top.back())->state != EntryState::kInterrupted;
            },
            60000));
        QCOMPARE(kt::LastRequest(queue).state, EntryState::kDone);
        QVERIFY(ReadFile(local_ / "one.bin") ==
                std::string(100, 'X') + std::string(remote).substr(100));
        QVERIFY(kovra::desktop::Interrupted(queue, queue.Children(kovra::kNoEntry).front()));
        // A finished request offers neither.
        SelectRow(*view, 1);
        QVERIFY(!MenuEntry(menu, "Resume")->isVisible());
        QVERIFY(!MenuEntry(menu, "Discard")->isVisible());
        // queue.dat holds the other one only.
        QVERIFY(kt::WaitFor(
            [&] {
                const kovra::PendingRequests kept = kovra::LoadPendingRequests(data_, KeyOf(keys_));
                return kept.report.Ok() && kept.requests.size() == 1 &&
                       kept.requests[0].items.size() == 1 &&
                       kept.requests[0].items[0].name == "two.bin";
            },
            5000));

        SelectRow(*view, 0);
        QAction* discard = MenuEntry(menu, "Discard");
        QVERIFY(discard->isVisible() && discard->isEnabled());
        discard->trigger();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(queue.Find(queue.Children(kovra::kNoEntry).front())->state, EntryState::kDone);
        QVERIFY(kt::WaitFor([&] { return !fs::exists(data_ / "queue.dat"); }, 5000));
        QVERIFY(SizeOf(local_ / "two.bin.part") > 0);
        QVERIFY(!fs::exists(local_ / "two.bin"));
    }

    // Discard in the question removes the rows and queue.dat; the partial files stay, and the
    // next start asks nothing.
    void discardRemovesTheRowsAndTheFile() {
        QVERIFY(!InterruptDownloads({"big.bin"}).empty());
        const std::uintmax_t part = SizeOf(local_ / "big.bin.part");
        QVERIFY(part > 0);
        kt::DialogAnswers answers({"DiscardButton"});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(answers.Wait());
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
        QVERIFY(kt::WaitFor([&] { return !fs::exists(data_ / "queue.dat"); }, 5000));
        QCOMPARE(SizeOf(local_ / "big.bin.part"), part);
        frame_->Close();
        kt::DialogAnswers none({});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QTest::qWait(300);
        QCOMPARE(none.Count(), 0);
    }

    // A quit signal stops the workers before the frame closes: the stops it causes keep their
    // requests, in queue.dat as in the next start's question.
    void stoppingForAQuitKeepsTheRequests() {
        kovra::PendingRequests kept;
        const std::string remote = InterruptDownloads({"big.bin"}, [&](kt::FrameHarness& first) {
            first.Frame().StopWorkers();
            const kovra::TransferQueue& queue = first.Frame().Queue();
            QVERIFY(kt::WaitForRequests(queue, 1, 20000));
            // Stopping shuts its connections: it ends stopped, or failed with the file cut short.
            const EntryState ended = kt::LastRequest(queue).state;
            QVERIFY2(ended == EntryState::kStopped || ended == EntryState::kFailed,
                     qPrintable(QString::number(static_cast<int>(ended))));
            // Longer than a write's interval: a write that dropped it would have happened.
            QTest::qWait(1500);
            kept = kovra::LoadPendingRequests(data_, KeyOf(keys_));
        });
        QVERIFY(!remote.empty());
        QVERIFY(kept.report.Ok());
        QCOMPARE(kept.requests.size(), std::size_t{1});
        QCOMPARE(kept.requests[0].items.at(0).name, std::string("big.bin"));
        QCOMPARE(kept.requests[0].route.connection.port, server_->Port());
        kt::DialogAnswers answers({"LaterButton"});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(answers.Wait());
        QVERIFY(kovra::desktop::Interrupted(frame_->Frame().Queue(),
                                            frame_->Frame().Queue().Children(kovra::kNoEntry)[0]));
    }

    // A request the user stops has nothing to resume: it leaves queue.dat, and the next start
    // asks nothing.
    void aRequestTheUserStopsIsNotKept() {
        const std::string remote = InterruptDownloads({"big.bin"}, [&](kt::FrameHarness& first) {
            QVERIFY(fs::exists(data_ / "queue.dat"));
            QueueView* view = Widget<QueueView>(&first.Frame(), "TreeView1");
            SelectRow(*view, 0);
            QAction* stop = MenuEntry(Widget<QMenu>(view, "PopupMenu1"), "Stop Transfer");
            QVERIFY(stop != nullptr && stop->isEnabled());
            stop->trigger();
            QVERIFY(kt::WaitForRequests(first.Frame().Queue(), 1, 20000));
            QVERIFY(kt::WaitFor([&] { return !fs::exists(data_ / "queue.dat"); }, 5000));
        });
        QVERIFY(!remote.empty());
        QVERIFY(!fs::exists(data_ / "queue.dat"));
        kt::DialogAnswers none({});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QTest::qWait(300);
        QCOMPARE(none.Count(), 0);
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
    }

    // An upload cut off by closing comes back as well, and Resume sends the rest after what the
    // server has.
    void anInterruptedUploadIsResumed() {
        server_ = kt::StartPyFtpd({"--throttle", kThrottle});
        const std::string bytes = Pattern(kFileSize, 6);
        WriteFile(local_ / "up.bin", bytes);
        {
            kt::FrameHarness first(data_, keys_);
            QVERIFY(first.QuickConnectTo(*server_) != nullptr);
            kt::ClickLocalRow(first.Frame(), "up.bin");
            QMenu* popup =
                Widget<QMenu>(Widget<kovra::desktop::LocalExplorer>(&first.Frame(), "LocalDrives"),
                              "LocalFolderPopupMenu1");
            QAction* upload = MenuEntry(popup, "Upload");
            QVERIFY(upload != nullptr && upload->isEnabled());
            upload->trigger();
            QVERIFY(
                kt::WaitFor([&] { return SizeOf(server_->Root() / "up.bin") >= 20000; }, 60000));
        }
        QVERIFY(SizeOf(server_->Root() / "up.bin") < kFileSize);
        kt::DialogAnswers answers({"ResumeButton"});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(answers.Wait());
        const kovra::TransferQueue& queue = frame_->Frame().Queue();
        QVERIFY(kt::WaitForRequests(queue, 1, 60000));
        QCOMPARE(kt::LastRequest(queue).state, EntryState::kDone);
        QVERIFY(kt::LastRequest(queue).isUpload);
        QVERIFY(ReadFile(server_->Root() / "up.bin") == bytes);
        // It went on from the server's bytes instead of sending the file again.
        const std::vector<std::string>& log = queue.LogLines(kt::LastRequest(queue).log);
        QVERIFY(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("APPE ", 0) == 0 || line.rfind("REST ", 0) == 0;
        }));
    }

    // A damaged queue.dat is told at the start and set aside; nothing is offered.
    void aDamagedFileIsToldAndSetAside() {
        WriteFile(data_ / "queue.dat", "<queue><request>");
        fs::permissions(data_ / "queue.dat", fs::perms::owner_read | fs::perms::owner_write);
        kt::MessageBoxCatcher box;
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QVERIFY2(box.Text().contains("queue.dat") && box.Text().contains("set aside"),
                 qPrintable(box.Text()));
        QVERIFY(fs::exists(data_ / "queue.dat.damaged"));
        QVERIFY(!fs::exists(data_ / "queue.dat"));
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
    }

    // A client killed with SIGKILL in the middle of a download: its queue.dat was written when the
    // request started, and the next frame asks and resumes it.
    void aKilledClientsDownloadIsResumed() {
        server_ = kt::StartPyFtpd({"--throttle", kThrottle});
        const std::string remote = Pattern(kFileSize, 5);
        WriteFile(server_->Root() / "big.bin", remote);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start("/proc/self/exe",
                    {kChildArgument, QString::fromStdString(data_.string()),
                     QString::fromStdString(keys_.string()), QString::number(server_->Port()),
                     QString::fromStdString(server_->User()),
                     QString::fromStdString(server_->Password()), "big.bin"});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(kt::WaitFor(
            [&] {
                return child.state() == QProcess::Running &&
                       SizeOf(local_ / "big.bin.part") >= 40000;
            },
            60000));
        QVERIFY(fs::exists(data_ / "queue.dat"));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(SizeOf(local_ / "big.bin.part") < kFileSize);

        kt::DialogAnswers answers({"ResumeButton"});
        frame_ = std::make_unique<kt::FrameHarness>(data_, keys_);
        QVERIFY(answers.Wait());
        QVERIFY(answers.Texts().front().contains("1 transfers did not finish. Resume them now?"));
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1, 60000));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, EntryState::kDone);
        QVERIFY(ReadFile(local_ / "big.bin") == remote);
    }

  private:
    // Starts the slow server with the files, downloads each in a request of its own from a frame
    // on the data folder, and closes that frame once every partial file has grown. Returns the
    // files' bytes (all alike); empty when the downloads did not get going.
    std::string InterruptDownloads(const QStringList& names,
                                   const std::function<void(kt::FrameHarness&)>& close = {}) {
        server_ = kt::StartPyFtpd({"--throttle", kThrottle});
        const std::string remote = Pattern(kFileSize, 4);
        for (const QString& name : names) {
            WriteFile(server_->Root() / name.toStdString(), remote);
        }
        auto first = std::make_unique<kt::FrameHarness>(data_, keys_);
        ConnectionWindow* window = first->QuickConnectTo(*server_);
        if (window == nullptr) {
            return {};
        }
        for (const QString& name : names) {
            kt::ClickRow(*window, name);
            if (!ChooseDownload(*window)) {
                return {};
            }
        }
        const bool growing = kt::WaitFor(
            [&] {
                for (const QString& name : names) {
                    if (SizeOf(local_ / (name.toStdString() + ".part")) < 20000) {
                        return false;
                    }
                }
                return true;
            },
            60000);
        if (!growing) {
            return {};
        }
        if (close) {
            close(*first);
        }
        first->Close();
        for (const QString& name : names) {
            if (fs::exists(local_ / name.toStdString())) {
                return {};  // it finished before the close: nothing was interrupted
            }
        }
        return remote;
    }

    void SelectRow(QueueView& view, int row) {
        const QModelIndex index = view.model()->index(row, 0);
        view.scrollTo(index);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.visualRect(index).center());
    }

    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
    fs::path keys_;
    fs::path local_;
    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

int main(int argc, char** argv) {
    // The SIGKILL test runs a client of its own in this same program.
    if (argc >= 2 && std::string(argv[1]) == kChildArgument) {
        return RunDownloadUntilKilled(argc, argv);
    }
    QApplication app(argc, argv);
    InterruptedQueueTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InterruptedQueueTest.moc"
