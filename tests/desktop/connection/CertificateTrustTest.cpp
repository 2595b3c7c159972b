// A connection window meeting a certificate that does not verify: the question with the
// certificate's details, Cancel (nothing sent, nothing stored), Connect for this window only,
// "Always trust" (kept in trust.dat, asked no more), and a changed certificate refused with a
// warning. Against a real pyftpdlib with TLS and certificates the test makes.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "FrameHarness.h"
#include "Gestures.h"
#include "connection/CertificateDialog.h"
#include "connection/LogView.h"
#include "settings/TrustStore.h"
#include "support/TestCertificate.h"

using kovra::Encryption;
using kovra::desktop::CertificateDialog;
using kovra::desktop::ConnectionFields;
using kovra::desktop::ConnectionWindow;
using kovra::test::FrameHarness;
using kovra::test::FtpServer;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::LogView;
using kovra::test::Widget;

namespace {

// Answers every certificate question that opens with the same gesture and keeps what each showed.
class CertificateAnswers : public QObject {
  public:
    enum class Answer { kCancel, kConnect, kAlwaysTrust };
    // The dialog is polled every 20 ms for as long as this object lives. Replacing or destroying
    // the object stops its answers.
    explicit CertificateAnswers(Answer answer) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, &CertificateAnswers::Poll);
        timer_.start(20);
    }
    int Count() const { return count_; }
    // Runs when a question is seen, before it is answered.
    std::function<void()> beforeAnswer;
    QString Fingerprint() const { return fingerprint_; }
    QString Subject() const { return subject_; }
    QString Caption() const { return caption_; }
    QString ValidUntil() const { return validUntil_; }
    QString Problem() const { return problem_; }

  private:
    void Poll() {
        // A dialog is handled only when it is the active modal widget, is visible and is not the
        // one already answered. So each question is counted once, even though Poll keeps firing
        // while it is open.
        auto* dialog = qobject_cast<CertificateDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog == last_) {
            return;
        }
        last_ = dialog;
        ++count_;
        caption_ = dialog->windowTitle();
        // Line breaks in the label's text become ':' so the whole fingerprint compares as one line
        // with certificate_.sha256.
        fingerprint_ = Widget<QLabel>(dialog, "Fingerprint")->text().replace('\n', ':');
        problem_ = Widget<QLabel>(dialog, "Problem")->text();
        subject_ = Widget<QLabel>(dialog, "Subject")->text();
        validUntil_ = Widget<QLabel>(dialog, "ValidUntil")->text();
        // The hook runs while the question is still open. This lets a test check what the window
        // logged before any answer.
        if (beforeAnswer) {
            beforeAnswer();
        }
        // For Always trust, the check box is clicked 4 px from its left edge at half its height,
        // then Connect is clicked.
        if (answer_ == Answer::kAlwaysTrust) {
            QTest::mouseClick(Widget<QCheckBox>(dialog, "AlwaysTrust"), Qt::LeftButton, {},
                              QPoint(4, Widget<QCheckBox>(dialog, "AlwaysTrust")->height() / 2));
        }
        // Only kCancel presses Cancel. Both kConnect and kAlwaysTrust press Connect.
        QTest::mouseClick(answer_ == Answer::kCancel ? Widget<QPushButton>(dialog, "CancelButton")
                                                     : Widget<QPushButton>(dialog, "ConnectButton"),
                          Qt::LeftButton);
    }

    Answer answer_;
    QTimer timer_;
    // A QPointer goes null when its dialog is destroyed. A later dialog created at the same
    // address therefore still counts as new.
    QPointer<CertificateDialog> last_;
    int count_ = 0;
    QString caption_;
    QString fingerprint_;
    QString subject_;
    QString validUntil_;
    QString problem_;
};

// The lines are matched by prefix. An empty log gives false.
bool HasLine(const ConnectionWindow& window, const QString& start) {
    for (const auto& line : kt::LogLines(window)) {
        if (line.text.startsWith(start)) {
            return true;
        }
    }
    return false;
}

}  // namespace

class CertificateTrustTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Every test starts with a new frame and a server that requires TLS with certificate_. The
        // second certificate, other_, is used only as the wrong stored fingerprint.
        frame_ = std::make_unique<FrameHarness>();
        certificate_ = kt::MakeSelfSignedCertificate(folder_.Path());
        other_ = kt::MakeSelfSignedCertificate(folder_.Path(), "other");
        server_ = kt::StartPyFtpd({"--tls-cert", certificate_.certificate.string(), "--tls-key",
                                   certificate_.key.string(), "--tls-required"});
        kt::WriteFile(server_->Root() / "hello.txt", "hello over TLS");
    }
    void cleanup() {
        // The frame and its windows are released before the server is stopped.
        frame_.reset();
        server_.reset();
    }

    // Cancel: the login ends before USER, the window stays disconnected, nothing is stored.
    void cancelConnectsNowhere() {
        CertificateAnswers answers(CertificateAnswers::Answer::kCancel);
        ConnectionWindow* window = Open();
        QVERIFY(kt::WaitFor([&] { return answers.Count() == 1; }));
        QCOMPARE(answers.Caption(), QString("Unknown certificate"));
        QCOMPARE(answers.Fingerprint(), QString::fromStdString(certificate_.sha256));
        QVERIFY2(answers.Subject().contains("CN=localhost"), qPrintable(answers.Subject()));
        QVERIFY(!answers.ValidUntil().isEmpty());
        QCOMPARE(answers.Problem(),
                 QString("The server's certificate is not trusted (self-signed certificate)."));
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        // The count is still 1 once the window is idle, which shows Cancel did not lead to a
        // second question.
        QCOMPARE(answers.Count(), 1);
        QVERIFY(!window->Connected());
        QVERIFY(!HasLine(*window, "USER"));
        QVERIFY(HasLine(*window, "The server's certificate is not trusted"));
        // No trust file in the data folder means Cancel stored nothing.
        QVERIFY(!fs::exists(frame_->DataFolder() / kovra::kTrustFileName));
    }

    // Cancel trusts nothing for the window either: connecting it again asks again, and the
    // account is not sent before the answer.
    void cancelLeavesTheWindowAsking() {
        CertificateAnswers answers(CertificateAnswers::Answer::kCancel);
        // The hook checks for null because it may run before Open returns and assigns window.
        ConnectionWindow* window = nullptr;
        bool userBeforeAnswer = false;
        answers.beforeAnswer = [&] {
            // Once USER has been seen, the flag stays true across both questions.
            userBeforeAnswer = userBeforeAnswer || (window != nullptr && HasLine(*window, "USER"));
        };
        window = Open();
        QVERIFY(kt::WaitFor([&] { return answers.Count() == 1; }));
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        QVERIFY(!window->Connected());

        // Reconnecting the same window must raise a second question, since Cancel left no trust
        // with that window.
        Widget<QAction>(&frame_->Frame(), "ConnectToolButton")
            ->trigger();  // the frame's Connect: the same window
        QVERIFY(kt::WaitFor([&] { return answers.Count() == 2; }));
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        QVERIFY(!userBeforeAnswer);
        QVERIFY(!window->Connected());
        QVERIFY(!HasLine(*window, "USER"));
        QVERIFY(!fs::exists(frame_->DataFolder() / kovra::kTrustFileName));
    }

    // Enter answers the question with Cancel, wherever the focus is in it: trusting a
    // certificate takes a deliberate click on Connect.
    void enterCancelsTheQuestion_data() {
        QTest::addColumn<QString>("focus");
        // An empty focus name presses Enter with the focus where the dialog put it on opening.
        QTest::newRow("as opened") << QString();
        QTest::newRow("fingerprint") << QString("Fingerprint");
        QTest::newRow("always trust") << QString("AlwaysTrust");
    }
    void enterCancelsTheQuestion() {
        QFETCH(QString, focus);
        // The dialog is built directly from hand-made details, with no server involved.
        kovra::platform::CertificateInfo info{"CN=localhost", "CN=localhost", "Jan  1 2025 GMT",
                                              "Jan  1 2035 GMT", certificate_.sha256};
        CertificateDialog dialog("localhost:21", info, "self-signed", nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(kt::PressKeyWithFocusOn(dialog, focus, Qt::Key_Return));
        QVERIFY(kt::WaitFor([&] { return !dialog.isVisible(); }));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.AlwaysTrust());
    }

    // Connect trusts the certificate for this window: it logs in, lists, and its transfer worker
    // downloads over TLS. Nothing is stored, so a new window asks again.
    void connectTrustsForThisWindowOnly() {
        // The answerer is held by pointer so it can be swapped later. Destroying it stops its
        // timer, so only the new one answers.
        auto answers = std::make_unique<CertificateAnswers>(CertificateAnswers::Answer::kConnect);
        ConnectionWindow* window = Open();
        QVERIFY2(frame_->WaitForListing(*window),
                 qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
        QCOMPARE(answers->Count(), 1);
        QVERIFY(window->Protected());
        QCOMPARE(kt::RowNames(*window), QStringList({"hello.txt"}));
        QVERIFY(!fs::exists(frame_->DataFolder() / kovra::kTrustFileName));

        kt::TempDir local;
        kt::ClickRow(*window, "hello.txt");
        // Dropping the selected row on a local folder queues one download through the frame's
        // transfer queue.
        window->DropOnLocal(local.Path().string());
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(kt::ReadFile(local.Path() / "hello.txt"), std::string("hello over TLS"));

        // The new answerer counts from 0, so Count() == 1 below means the second window asked its
        // own question.
        answers = std::make_unique<CertificateAnswers>(CertificateAnswers::Answer::kCancel);
        ConnectionWindow* second = Open();
        QVERIFY(kt::WaitFor([&] { return answers->Count() == 1; }));
        QVERIFY(kt::WaitFor([&] { return second->Idle(); }));
        QVERIFY(!second->Connected());
    }

    // "Always trust" keeps the fingerprint for this host and port; the next window connects
    // without a question.
    void alwaysTrustIsStoredAndAskedNoMore() {
        auto answers =
            std::make_unique<CertificateAnswers>(CertificateAnswers::Answer::kAlwaysTrust);
        ConnectionWindow* window = Open();
        QVERIFY2(frame_->WaitForListing(*window),
                 qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
        QCOMPARE(answers->Count(), 1);
        auto stored =
            kovra::TrustedFingerprint(frame_->DataFolder(), server_->Host(), server_->Port());
        QVERIFY(stored.Ok());
        QVERIFY(stored.value.has_value());
        QCOMPARE(*stored.value, certificate_.sha256);

        answers = std::make_unique<CertificateAnswers>(CertificateAnswers::Answer::kCancel);
        ConnectionWindow* second = Open();
        QVERIFY2(frame_->WaitForListing(*second),
                 qPrintable(Widget<LogView>(second, "logs")->toPlainText()));
        // No question was counted for the second window, so the stored fingerprint was enough to
        // connect.
        QCOMPARE(answers->Count(), 0);
        QVERIFY(HasLine(*second, "TLS connection established; the certificate is the trusted one"));
    }

    // Another certificate than the stored one: a warning, no question, no login, the stored trust
    // unchanged.
    void changedCertificateIsRefusedWithAWarning() {
        // Storing other_'s fingerprint makes the certificate the server really presents a
        // mismatch.
        QVERIFY(kovra::TrustCertificate(frame_->DataFolder(), server_->Host(), server_->Port(),
                                        other_.sha256)
                    .Ok());
        // The trust file's bytes are kept here to prove, at the end, that the refusal rewrote
        // nothing.
        const std::string before = kt::ReadFile(frame_->DataFolder() / kovra::kTrustFileName);
        CertificateAnswers answers(CertificateAnswers::Answer::kConnect);
        // The catcher is set up before Open, so the warning shown during the connect attempt is
        // caught.
        kt::MessageBoxCatcher warning;
        ConnectionWindow* window = Open();
        QVERIFY(warning.Wait());
        QCOMPARE(warning.Caption(), QString("Certificate changed"));
        QVERIFY2(warning.Text().startsWith("WARNING: the server's certificate has changed"),
                 qPrintable(warning.Text()));
        // The warning names the fingerprint the server presented, which is certificate_, not the
        // stored one.
        QVERIFY(warning.Text().contains(QString::fromStdString(certificate_.sha256)));
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        QCOMPARE(answers.Count(), 0);
        QVERIFY(!window->Connected());
        QVERIFY(!HasLine(*window, "USER"));
        QCOMPARE(kt::ReadFile(frame_->DataFolder() / kovra::kTrustFileName), before);
    }

  private:
    ConnectionWindow* Open() {
        ConnectionFields fields;
        fields.settings.host = server_->Host();
        fields.settings.port = static_cast<std::uint16_t>(server_->Port());
        fields.settings.user = server_->User();
        fields.settings.password = kovra::Password(server_->Password());
        // Explicit, required encryption makes TLS come before login. That is why a refused or
        // cancelled certificate keeps USER out of the log.
        fields.settings.encryption = Encryption::kExplicitRequired;
        return frame_->Frame().OpenConnectionWindow(fields);
    }

    // The folder holds both certificates. It is a member, so it lasts while this test object
    // exists.
    kt::TempDir folder_;
    kt::TestCertificate certificate_;
    kt::TestCertificate other_;
    std::unique_ptr<FtpServer> server_;
    // Members are destroyed in reverse order, so frame_ goes before server_ here too, as in
    // cleanup.
    std::unique_ptr<FrameHarness> frame_;
};

QTEST_MAIN(CertificateTrustTest)
#include "CertificateTrustTest.moc"
