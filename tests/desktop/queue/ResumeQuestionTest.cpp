// The overwrite question's Resume: offered only when the local copy is shorter than the server's
// file; the dialog alone (its button, its place, its answer), then through real downloads from
// pyftpdlib, where Resume goes on from the local bytes.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "FrameHarness.h"
#include "queue/OverwriteDialog.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::OverwriteDialog;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::test::ChooseDownload;
using kovra::test::MenuEntry;
using kovra::test::ReadFile;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

// Bytes that differ from one position to the next, so that a piece in the wrong place shows.
std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] =
            static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// What the question showed when it came, and the button it was answered with.
struct Seen {
    bool shown = false;
    bool resumeOffered = false;
    QString resumeText;
    QString label;
};

// Answers the next overwrite question with the button of that object name, once it shows, and
// keeps what it offered.
void AnswerWhenShown(const QString& button, Seen* seen, int remainingMs = 60000) {
    QTimer::singleShot(20, [button, seen, remainingMs] {
        auto* dialog = qobject_cast<OverwriteDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            if (remainingMs > 0) {
                AnswerWhenShown(button, seen, remainingMs - 20);
            }
            return;
        }
        seen->shown = true;
        seen->label = Widget<QLabel>(dialog, "Label1")->text();
        auto* resume = dialog->findChild<QPushButton*>("BitBtn5");
        seen->resumeOffered = resume != nullptr && resume->isVisible();
        seen->resumeText = resume != nullptr ? resume->text() : QString();
        if (auto* chosen = dialog->findChild<QPushButton*>(button)) {
            QTest::mouseClick(chosen, Qt::LeftButton);
        } else {
            dialog->close();  // no such button: the checks on what was offered fail
        }
    });
}

}  // namespace

class ResumeQuestionTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // Resume stands after No to All, in the row of the form's buttons, in the tab order after it,
    // and answers kResume; without canResume there is no such button.
    void theDialogOffersResume() {
        QWidget owner;
        owner.setGeometry(40, 30, 700, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        OverwriteDialog plain("a.txt", &owner);
        QCOMPARE(plain.findChild<QPushButton*>("BitBtn5"), nullptr);
        QCOMPARE(plain.findChildren<QPushButton*>().size(), 4);

        OverwriteDialog dialog("a.txt", &owner, true);
        auto* resume = Widget<QPushButton>(&dialog, "BitBtn5");
        QCOMPARE(resume->text(), QString("&Resume"));
        QCOMPARE(resume->accessibleName(), QString("Resume"));
        QVERIFY(!resume->icon().isNull());
        QVERIFY(!resume->isDefault());
        const QRect noToAll = Widget<QPushButton>(&dialog, "BitBtn4")->geometry();
        const QRect box = resume->geometry();
        QCOMPARE(box.top(), noToAll.top());
        QCOMPARE(box.height(), noToAll.height());
        QVERIFY(box.left() > noToAll.right());
        QVERIFY(box.width() >= 75 && box.width() >= resume->sizeHint().width());
        QVERIFY(dialog.rect().contains(box));
        // The label keeps its margin on the right as the form grows for the fifth button.
        const QRect label = Widget<QLabel>(&dialog, "Label1")->geometry();
        QCOMPARE(dialog.width() - label.right() - 1, 18);
        QVERIFY(dialog.width() - box.right() - 1 >= 18);

        bool acted = false;
        QStringList order;
        kovra::OverwriteAnswer got = kovra::OverwriteAnswer::kNotAnswered;
        QTimer::singleShot(50, [&] {
            auto* shown = qobject_cast<OverwriteDialog*>(QApplication::activeModalWidget());
            if (shown == nullptr) {
                return;
            }
            acted = true;
            for (int i = 0; i < 6; ++i) {
                order << shown->focusWidget()->objectName();
                QTest::keyClick(shown->focusWidget(), Qt::Key_Tab);
            }
            // Alt+R, as the underlined letter says.
            QTest::keyClick(shown->focusWidget(), Qt::Key_R, Qt::AltModifier);
        });
        got = OverwriteDialog::Ask("a.txt", &owner, true);
        QVERIFY(acted);
        QCOMPARE(order,
                 QStringList({"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "BitBtn1"}));
        QCOMPARE(got, kovra::OverwriteAnswer::kResume);
    }

    // A local file that is the first half of the server's: the question offers Resume, and Resume
    // receives only the second half after the local bytes.
    void resumeGoesOnFromTheLocalBytes() {
        StartServerAndFrame();
        const std::string remote = Pattern(300000, 1);
        WriteFile(server_->Root() / "big.bin", remote);
        WriteFile(local_ / "big.bin", remote.substr(0, remote.size() / 2));
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        kt::ClickRow(*window, "big.bin");
        Seen seen;
        AnswerWhenShown("BitBtn5", &seen);
        QVERIFY(ChooseDownload(*window));
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1, 60000));
        QVERIFY(seen.shown);
        QVERIFY(seen.resumeOffered);
        QCOMPARE(seen.resumeText, QString("&Resume"));
        QVERIFY(seen.label.contains("big.bin"));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QVERIFY(ReadFile(local_ / "big.bin") == remote);
        QVERIFY(!fs::exists(local_ / "big.bin.part"));

        // The local half is kept, not received again: a half with other bytes stays in front of
        // the server's second half.
        const std::string other = Pattern(remote.size() / 2, 9);
        WriteFile(local_ / "big.bin", other);
        kt::ClickRow(*window, "big.bin");
        Seen again;
        AnswerWhenShown("BitBtn5", &again);
        QVERIFY(ChooseDownload(*window));
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 2, 60000));
        QVERIFY(again.resumeOffered);
        QVERIFY(ReadFile(local_ / "big.bin") == other + remote.substr(remote.size() / 2));
    }

    // A local copy as long as the server's file, or longer, has nothing to go on from: no Resume,
    // and the other answers work as before.
    void noResumeForACopyThatIsNotShorter_data() {
        QTest::addColumn<int>("localSize");
        QTest::addColumn<QString>("button");
        QTest::newRow("as long, No") << 5000 << "BitBtn2";
        QTest::newRow("longer, No") << 7000 << "BitBtn2";
        QTest::newRow("as long, Yes") << 5000 << "BitBtn1";
    }
    void noResumeForACopyThatIsNotShorter() {
        QFETCH(int, localSize);
        QFETCH(QString, button);
        StartServerAndFrame();
        const std::string remote = Pattern(5000, 2);
        const std::string local = Pattern(static_cast<std::size_t>(localSize), 3);
        WriteFile(server_->Root() / "same.bin", remote);
        WriteFile(local_ / "same.bin", local);
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        kt::ClickRow(*window, "same.bin");
        Seen seen;
        AnswerWhenShown(button, &seen);
        QVERIFY(ChooseDownload(*window));
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1, 60000));
        QVERIFY(seen.shown);
        QVERIFY(!seen.resumeOffered);
        QVERIFY(ReadFile(local_ / "same.bin") == (button == "BitBtn1" ? remote : local));
    }

  private:
    void StartServerAndFrame() {
        server_ = kt::StartPyFtpd();
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", local_);
        frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data");
    }

    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(ResumeQuestionTest)
#include "ResumeQuestionTest.moc"
