// The question a download asks before it replaces a local file: the dialog alone (its texts, its
// layout, the keys and the close box), then through a real download against pyftpdlib, where each
// answer decides what happens to the local files, and where two requests ask at the same time.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "FrameHarness.h"
#include "connection/RemoteListView.h"
#include "queue/OverwriteDialog.h"
#include "transfer/DownloadWorker.h"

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

const QString kQuestion =
    "There is already a file named \"%1\" exist. Do you want to overwrite it ?";

QList<QPushButton*> Buttons(const OverwriteDialog& dialog) {
    return {Widget<QPushButton>(&dialog, "BitBtn1"), Widget<QPushButton>(&dialog, "BitBtn2"),
            Widget<QPushButton>(&dialog, "BitBtn3"), Widget<QPushButton>(&dialog, "BitBtn4")};
}

// The open overwrite questions, oldest first.
QList<OverwriteDialog*> OpenQuestions() {
    QList<OverwriteDialog*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<OverwriteDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) {
            open << dialog;
        }
    }
    return open;
}

// Runs act on the question once Ask has shown it, from inside the question's own loop.
void WhenShown(std::function<void(OverwriteDialog&)> act, bool* acted) {
    QTimer::singleShot(20, [act = std::move(act), acted] {
        auto* dialog = qobject_cast<OverwriteDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            WhenShown(act, acted);
            return;
        }
        *acted = true;
        act(*dialog);
    });
}

// Answers two questions open at once, the newer one first, each with its own button, and keeps
// which file each was about. Asked for by a timer because the questions run loops of their own.
class StackedAnswers {
  public:
    StackedAnswers(QString newerButton, QString olderButton)
        : newerButton_(std::move(newerButton)),
          olderButton_(std::move(olderButton)),
          alive_(std::make_shared<bool>(true)) {
        Poll();
    }
    ~StackedAnswers() { *alive_ = false; }

    bool Done() const { return done_; }
    QString newerText;
    QString olderText;
    bool newerWasActive = false;  // the newer question held the keyboard while both were open
    bool olderWaited = false;     // the older one was still open after the newer was answered

  private:
    void Poll() {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(20, [this, alive] {
            if (alive.expired() || done_) {
                return;
            }
            const QList<OverwriteDialog*> open = OpenQuestions();
            if (newer_.isNull() && open.size() == 2) {
                // The one opened last is the one modal over everything else.
                newer_ = qobject_cast<OverwriteDialog*>(QApplication::activeModalWidget());
                older_ = open[0] == newer_ ? open[1] : open[0];
                newerWasActive = !newer_.isNull();
                if (newer_.isNull()) {
                    done_ = true;  // neither is modal over the other: the test fails on that
                    return;
                }
                newerText = Widget<QLabel>(newer_, "Label1")->text();
                olderText = Widget<QLabel>(older_, "Label1")->text();
                QTest::mouseClick(newer_->findChild<QPushButton*>(newerButton_), Qt::LeftButton);
            } else if (!older_.isNull() && newer_.isNull() && older_->isVisible()) {
                olderWaited = true;
                QTest::mouseClick(older_->findChild<QPushButton*>(olderButton_), Qt::LeftButton);
                done_ = true;
                return;
            }
            Poll();
        });
    }

    QString newerButton_;
    QString olderButton_;
    QPointer<OverwriteDialog> newer_;
    QPointer<OverwriteDialog> older_;
    bool done_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace

class OverwriteDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // The form, its label and buttons, as the download shows them.
    void showsTheQuestion() {
        QWidget owner;
        OverwriteDialog dialog("docs/report 2024.txt", &owner);
        QCOMPARE(dialog.objectName(), QString("Form3"));
        QCOMPARE(dialog.windowTitle(), QString("Confirmation"));
        // The name without its folder, shown as it is, markup and all.
        QCOMPARE(Widget<QLabel>(&dialog, "Label1")->text(), kQuestion.arg("report 2024.txt"));
        QCOMPARE(Widget<QLabel>(&dialog, "Label1")->textFormat(), Qt::PlainText);
        OverwriteDialog markup("<b>bold &amp; x.txt", &owner);
        QCOMPARE(Widget<QLabel>(&markup, "Label1")->text(), kQuestion.arg("<b>bold &amp; x.txt"));

        const QStringList names = {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"};
        const QStringList texts = {"&Yes", "&No", "&Yes to All", "No to All"};
        const QStringList spoken = {"Yes", "No", "Yes to All", "No to All"};
        const QList<QPushButton*> buttons = Buttons(dialog);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(buttons[i]->objectName(), names[i]);
            QCOMPARE(dialog.findChild<QPushButton*>(names[i]), buttons[i]);
            QCOMPARE(buttons[i]->text(), texts[i]);
            QCOMPARE(buttons[i]->accessibleName(), spoken[i]);
            QVERIFY2(!buttons[i]->icon().isNull(), qPrintable(names[i]));
            QCOMPARE(buttons[i]->isDefault(), i == 0);
        }
        // Yes looks like the style's own Yes.
        QCOMPARE(Widget<QPushButton>(&dialog, "BitBtn1")->icon().pixmap(16).toImage(),
                 dialog.style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(16).toImage());
        QCOMPARE(Widget<QLabel>(&dialog, "Label1")->objectName(), QString("Label1"));
        QCOMPARE(dialog.accessibleName(), QString("Confirmation"));

        // A fixed border: a close box, nothing to resize, minimise or maximise with.
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    }

    // The form's client area is 451 by 88 and grows only when the text needs more room; no text
    // is cut off and no control covers another.
    void layoutFitsTheText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taller");
        QTest::addColumn<bool>("wider");
        QTest::newRow("short name") << "a.txt" << false << false;
        QTest::newRow("many words")
            << QString("word ").repeated(40).trimmed() + ".txt" << true << false;
        QTest::newRow("one long word") << QString("x").repeated(90) + ".txt" << true << true;
    }
    void layoutFitsTheText() {
        QFETCH(QString, name);
        QFETCH(bool, taller);
        QFETCH(bool, wider);
        QWidget owner;
        OverwriteDialog dialog(name.toStdString(), &owner);
        OverwriteDialog shortest("a.txt", &owner);
        const QSize size = dialog.size();
        QVERIFY2(size.width() >= 451 && size.height() >= 88,
                 qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
        if (taller) {
            QVERIFY(size.height() > shortest.height());
        } else {
            QCOMPARE(size.height(), shortest.height());
        }
        if (wider) {
            QVERIFY(size.width() > shortest.width());
        } else {
            QCOMPARE(size.width(), shortest.width());
        }

        const QRect client = dialog.rect();
        QLabel* label = Widget<QLabel>(&dialog, "Label1");
        QVERIFY(label->width() >= 409 && label->height() >= 25);
        QVERIFY(client.contains(label->geometry()));
        QVERIFY(label->heightForWidth(label->width()) <= label->height());
        const QFontMetrics metrics(label->font());
        for (const QString& word : label->text().split(' ')) {
            QVERIFY2(metrics.horizontalAdvance(word) <= label->width(), qPrintable(word));
        }
        const QList<QPushButton*> buttons = Buttons(dialog);
        for (int i = 0; i < 4; ++i) {
            const QRect box = buttons[i]->geometry();
            QVERIFY2(client.contains(box), qPrintable(buttons[i]->objectName()));
            QVERIFY(box.width() >= 75 && box.height() >= 25);
            QVERIFY(box.width() >= buttons[i]->sizeHint().width());
            QVERIFY(box.height() >= buttons[i]->sizeHint().height());
            QVERIFY(box.top() > label->geometry().bottom());
            if (i > 0) {
                QVERIFY(box.left() > buttons[i - 1]->geometry().right());
                QCOMPARE(box.top(), buttons[i - 1]->geometry().top());
            }
        }
        // The form grows by what its label and buttons need beyond their own sizes, no more.
        const QRect yes = Widget<QPushButton>(&dialog, "BitBtn1")->geometry();
        QCOMPARE(label->height(), std::max(25, label->heightForWidth(label->width())));
        int buttonHeight = 25;
        for (QPushButton* button : buttons) {
            buttonHeight = std::max(buttonHeight, button->sizeHint().height());
            QCOMPARE(button->width(), std::max(75, button->sizeHint().width()));
        }
        for (QPushButton* button : buttons) {
            QCOMPARE(button->height(), buttonHeight);
        }
        QCOMPARE(size.height(), 88 + (label->height() - 25) + (buttonHeight - 25));
        QCOMPARE(yes.top(), 47 + (label->height() - 25));
        QCOMPARE(yes.left(), 40);
        QCOMPARE(label->pos(), QPoint(24, 8));
        if (!wider) {
            QCOMPARE(size.width(), 451);
            QCOMPARE(label->width(), 409);
        }
    }

    // Each way of answering, through Ask as the main window calls it: the four buttons, Enter,
    // Esc and the close box.
    void answers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<kovra::OverwriteAnswer>("answer");
        QTest::newRow("Yes") << "BitBtn1" << kovra::OverwriteAnswer::kYes;
        QTest::newRow("No") << "BitBtn2" << kovra::OverwriteAnswer::kNo;
        QTest::newRow("Yes to All") << "BitBtn3" << kovra::OverwriteAnswer::kYesToAll;
        QTest::newRow("No to All") << "BitBtn4" << kovra::OverwriteAnswer::kNoToAll;
        QTest::newRow("Enter") << "Return" << kovra::OverwriteAnswer::kYes;
        QTest::newRow("Esc") << "Escape" << kovra::OverwriteAnswer::kNo;
        QTest::newRow("close box") << "close" << kovra::OverwriteAnswer::kClosed;
    }
    void answers() {
        QFETCH(QString, action);
        QFETCH(kovra::OverwriteAnswer, answer);
        QWidget owner;
        owner.setGeometry(40, 30, 700, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        bool acted = false;
        QString focused;
        QRect shown;
        WhenShown(
            [&](OverwriteDialog& dialog) {
                focused = dialog.focusWidget() != nullptr ? dialog.focusWidget()->objectName() : "";
                shown = dialog.frameGeometry();
                if (auto* button = dialog.findChild<QPushButton*>(action)) {
                    QTest::mouseClick(button, Qt::LeftButton);
                } else if (action == "Return") {
                    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
                } else if (action == "Escape") {
                    QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                } else {
                    // The title bar's close box sends the window a close event.
                    dialog.close();
                }
            },
            &acted);
        const kovra::OverwriteAnswer got = OverwriteDialog::Ask("a.txt", &owner);
        QVERIFY(acted);
        QCOMPARE(got, answer);
        QVERIFY(OpenQuestions().isEmpty());
        // The question opens with the keyboard on Yes, centred over the window that asks.
        QCOMPARE(focused, QString("BitBtn1"));
        const QPoint offset = shown.center() - owner.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    // Tab walks Yes, No, Yes to All, No to All and back to Yes.
    void tabOrder() {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        bool acted = false;
        QStringList order;
        WhenShown(
            [&](OverwriteDialog& dialog) {
                for (int i = 0; i < 5; ++i) {
                    order << dialog.focusWidget()->objectName();
                    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
                }
                Widget<QPushButton>(&dialog, "BitBtn2")->click();
            },
            &acted);
        QCOMPARE(OverwriteDialog::Ask("a.txt", &owner), kovra::OverwriteAnswer::kNo);
        QVERIFY(acted);
        QCOMPARE(order, QStringList({"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn1"}));
    }

    // One request of three files that are all there already: what each sequence of answers does
    // to the local files and how many questions it takes. A later request asks again whatever
    // the earlier one was told.
    void answersDecideTheLocalFiles_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("asked");     // the files the questions were about
        QTest::addColumn<QStringList>("replaced");  // the files received anew
        QTest::newRow("Yes, No, Yes")
            << QStringList{"BitBtn1", "BitBtn2", "BitBtn1"}
            << QStringList{"a.txt", "b.txt", "c.txt"} << QStringList{"a.txt", "c.txt"};
        // The close box answers nothing, and an unanswered question keeps the file.
        QTest::newRow("Enter, Esc, close box")
            << QStringList{"Return", "Escape", "close"} << QStringList{"a.txt", "b.txt", "c.txt"}
            << QStringList{"a.txt"};
        QTest::newRow("Yes to All first") << QStringList{"BitBtn3"} << QStringList{"a.txt"}
                                          << QStringList{"a.txt", "b.txt", "c.txt"};
        QTest::newRow("No, then Yes to All")
            << QStringList{"BitBtn2", "BitBtn3"} << QStringList{"a.txt", "b.txt"}
            << QStringList{"b.txt", "c.txt"};
        QTest::newRow("No to All first")
            << QStringList{"BitBtn4"} << QStringList{"a.txt"} << QStringList{};
        QTest::newRow("Yes, then No to All")
            << QStringList{"BitBtn1", "BitBtn4"} << QStringList{"a.txt", "b.txt"}
            << QStringList{"a.txt"};
    }
    void answersDecideTheLocalFiles() {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, replaced);
        StartServerAndFrame();
        const QStringList files = {"a.txt", "b.txt", "c.txt"};
        for (const QString& file : files) {
            WriteFile(server_->Root() / file.toStdString(), "new " + file.toStdString());
            WriteFile(local_ / file.toStdString(), "old " + file.toStdString());
        }
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        kt::ClickRow(*window, "a.txt");
        kt::ClickRow(*window, "b.txt", Qt::ControlModifier);
        kt::ClickRow(*window, "c.txt", Qt::ControlModifier);
        {
            kt::DialogAnswers answers(actions);
            QVERIFY(ChooseDownload(*window));
            QVERIFY(answers.Wait());
            QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1, 60000));
            QStringList expected;
            for (const QString& file : asked) {
                expected << kQuestion.arg(file);
            }
            QCOMPARE(answers.Texts(), expected);
            QCOMPARE(answers.Captions(), QStringList(QList<QString>(asked.size(), "Confirmation")));
        }
        // A request that replaced nothing moved nothing: it ends skipped.
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state,
                 replaced.isEmpty() ? kovra::EntryState::kSkipped : kovra::EntryState::kDone);
        for (const QString& file : files) {
            const std::string prefix = replaced.contains(file) ? "new " : "old ";
            QCOMPARE(ReadFile(local_ / file.toStdString()), prefix + file.toStdString());
        }

        // The next request is asked again.
        WriteFile(local_ / "a.txt", "old a.txt");
        kt::ClickRow(*window, "a.txt");
        kt::DialogAnswers again({"BitBtn2"});
        QVERIFY(ChooseDownload(*window));
        QVERIFY(again.Wait());
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 2, 60000));
        QCOMPARE(again.Count(), 1);
        QCOMPARE(again.Texts(), QStringList{kQuestion.arg("a.txt")});
        QCOMPARE(ReadFile(local_ / "a.txt"), std::string("old a.txt"));
    }

    // Two requests whose files are both there ask at the same time: the second question opens on
    // top of the first, is answered first, and each answer goes to the request that asked.
    void questionsOfTwoRequestsStack_data() {
        QTest::addColumn<QString>("newerButton");
        QTest::addColumn<QString>("olderButton");
        QTest::newRow("newer Yes, older No") << "BitBtn1"
                                             << "BitBtn2";
        QTest::newRow("newer No, older Yes") << "BitBtn2"
                                             << "BitBtn1";
    }
    void questionsOfTwoRequestsStack() {
        QFETCH(QString, newerButton);
        QFETCH(QString, olderButton);
        StartServerAndFrame();
        for (const std::string file : {"a.txt", "b.txt"}) {
            WriteFile(server_->Root() / file, "new " + file);
            WriteFile(local_ / file, "old " + file);
        }
        ConnectionWindow* window = frame_->QuickConnectTo(*server_);
        QVERIFY(window != nullptr);
        StackedAnswers answers(newerButton, olderButton);
        // Both requests log in before either asks: the user chose Download twice in a row.
        kt::ClickRow(*window, "a.txt");
        QVERIFY(ChooseDownload(*window));
        kt::ClickRow(*window, "b.txt");
        QVERIFY(ChooseDownload(*window));
        QVERIFY(kt::WaitFor([&] { return answers.Done(); }, 60000));
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 2, 60000));
        QVERIFY(answers.newerWasActive);
        QVERIFY(answers.olderWaited);
        const QStringList both = {kQuestion.arg("a.txt"), kQuestion.arg("b.txt")};
        QVERIFY(both.contains(answers.newerText));
        QVERIFY(both.contains(answers.olderText));
        QVERIFY(answers.newerText != answers.olderText);
        const std::string newerFile = answers.newerText == both[0] ? "a.txt" : "b.txt";
        const std::string olderFile = newerFile == "a.txt" ? "b.txt" : "a.txt";
        const auto content = [](const QString& button, const std::string& file) {
            return (button == "BitBtn1" ? "new " : "old ") + file;
        };
        QCOMPARE(ReadFile(local_ / newerFile), content(newerButton, newerFile));
        QCOMPARE(ReadFile(local_ / olderFile), content(olderButton, olderFile));
        const kovra::TransferQueue& queue = frame_->Frame().Queue();
        for (kovra::EntryId request : queue.Children(kovra::kNoEntry)) {
            const kovra::QueueEntry* file = queue.Find(queue.Children(request).front());
            const QString& button = file->name == newerFile ? newerButton : olderButton;
            QCOMPARE(queue.Find(request)->state,
                     button == "BitBtn1" ? kovra::EntryState::kDone : kovra::EntryState::kSkipped);
        }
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

QTEST_MAIN(OverwriteDialogTest)
#include "OverwriteDialogTest.moc"
