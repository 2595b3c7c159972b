// The quick-connect bar through its widgets: the checks of the four boxes, the port box's key
// filter, the encryption choice and the port that follows it, the history in qc.dat that a login
// writes and that fills the bar again, two windows for one host, and the connection window's lock
// over TLS. Logins go to a real pyftpdlib, with TLS where the test says so.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FrameHarness.h"
#include "Gestures.h"
#include "connection/LogView.h"
#include "frame/QuickConnectBar.h"
#include "support/TestCertificate.h"

using kovra::Encryption;
using kovra::desktop::ConnectionFields;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::QuickConnectBar;
using kovra::test::FrameHarness;
using kovra::test::FtpServer;
using kovra::test::MessageBoxCatcher;
using kovra::test::Pick;
using kovra::test::Retype;

using kovra::desktop::LogView;
using kovra::test::ReadFile;
using kovra::test::Widget;

namespace {

// Every message box that shows, in order. A box after the first is closed at once, so a wrong
// second box ends the gesture instead of waiting for an answer no catcher gives.
class ShownBoxes : public QObject {
  public:
    // The filter sits on the whole application, so a box from any window is seen until the
    // destructor removes it.
    ShownBoxes() { qApp->installEventFilter(this); }
    ~ShownBoxes() override { qApp->removeEventFilter(this); }
    const QStringList& Texts() const { return texts_; }

  protected:
    // The event is passed on, so the box still shows. The reject is queued so it runs after the
    // show completes rather than inside the filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box != nullptr && event->type() == QEvent::Show) {
            texts_ << box->text();
            if (texts_.size() > 1) {
                QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QStringList texts_;
};

// The search resumes one character past each match, so overlapping matches count: Count("aaa",
// "aa") is 2. Two "<site>" entries give 2.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Collects the items in list order, so a whole list can be compared with one QCOMPARE.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// Returns user, password and port in the same order as ServerTexts, so the two lists compare
// directly.
QStringList BarTexts(const QuickConnectBar* bar) {
    return {Widget<QLineEdit>(bar, "UserName")->text(),
            Widget<QLineEdit>(bar, "Password_txt")->text(), Widget<QLineEdit>(bar, "port")->text()};
}

QStringList ServerTexts(const FtpServer& server) {
    return {QString::fromStdString(server.User()), QString::fromStdString(server.Password()),
            QString::number(server.Port())};
}

// The order matches the bar's encryption list. Tests index it from 0 for plain to 3 for implicit
// TLS.
const QStringList kEncryptionEntries = {"Plain FTP (insecure)",
                                        "Explicit TLS if the server offers it",
                                        "Require explicit TLS", "Implicit TLS"};

// This is a prefix match on each log line's text. "USER" therefore matches the command line
// whatever argument follows.
bool HasLine(const ConnectionWindow& window, const QString& start) {
    for (const kovra::test::LogLine& line : kovra::test::LogLines(window)) {
        if (line.text.startsWith(start)) {
            return true;
        }
    }
    return false;
}

// Closes every dialog that shows (a question about the certificate, say) without accepting it,
// and counts them.
class RefusedDialogs : public QObject {
  public:
    // Unlike ShownBoxes, this rejects every dialog, the first one included, and message boxes
    // count as dialogs too.
    RefusedDialogs() { qApp->installEventFilter(this); }
    ~RefusedDialogs() override { qApp->removeEventFilter(this); }
    int Count() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && event->type() == QEvent::Show) {
            ++count_;
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    int count_ = 0;
};

// pyftpdlib that requires TLS for logins and data, with a fresh self-signed certificate.
struct TlsServer {
    // Members are initialized in declaration order. The certificate is made inside folder, and the
    // server then starts with the certificate's paths, so reordering these would hand the server
    // files not yet made.
    kovra::test::TempDir folder;
    kovra::test::TestCertificate certificate =
        kovra::test::MakeSelfSignedCertificate(folder.Path());
    std::unique_ptr<FtpServer> server =
        kovra::test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                  certificate.key.string(), "--tls-required"});
};

}  // namespace

class QuickConnectTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test gets a new harness. Built without a folder, it supplies its own DataFolder, which
    // starts without qc.dat as loginIsRememberedOncePerHost checks.
    void init() { frame_ = std::make_unique<FrameHarness>(); }
    void cleanup() { frame_.reset(); }

    void emptyBoxStopsWithItsMessage_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        // The checks run host, user, password, port, and only the first failing box is reported.
        // "all empty" shows the host message, not four messages.
        const QString host = "Please enter a valid site host/IP.";
        const QString user = "Please enter a valid site Username.";
        const QString password = "Please enter a valid site Password.";
        const QString port = "Please enter a valid site Port.";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "" << host;
        QTest::newRow("only the host empty") << ""
                                             << "u"
                                             << "p"
                                             << "21" << host;
        QTest::newRow("user and password empty") << "127.0.0.1"
                                                 << ""
                                                 << ""
                                                 << "21" << user;
        QTest::newRow("password empty") << "127.0.0.1"
                                        << "u"
                                        << ""
                                        << "21" << password;
        // A single space passes as a user, so the password message comes first. The empty port is
        // never reached.
        QTest::newRow("blank user, password empty") << "127.0.0.1"
                                                    << " "
                                                    << ""
                                                    << "" << password;
        QTest::newRow("port empty") << "127.0.0.1"
                                    << "u"
                                    << "p"
                                    << "" << port;
    }
    void emptyBoxStopsWithItsMessage() {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, port);
        QFETCH(QString, message);
        // Both catchers exist before the gesture so they see every box. shown holding exactly one
        // text proves no second box followed the first.
        ShownBoxes shown;
        MessageBoxCatcher box;
        frame_->TypeQuickConnect(host.toStdString(), user.toStdString(), password.toStdString(),
                                 port.toStdString());
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QCOMPARE(box.Text(), message);
        QCOMPARE(shown.Texts(), QStringList{message});
        ExpectNothingCreated();
        // The boxes keep their texts.
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        QCOMPARE(Widget<QComboBox>(bar, "HostName_cmbo")->currentText(), host);
        QCOMPARE(Widget<QLineEdit>(bar, "UserName")->text(), user);
        QCOMPARE(Widget<QLineEdit>(bar, "Password_txt")->text(), password);
    }

    void pastedBadPortIsRefused_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("letters") << "21x";
        QTest::newRow("six digits") << "123456";
        QTest::newRow("zero") << "0";
        QTest::newRow("above the range") << "65536";
        QTest::newRow("negative") << "-21";
        QTest::newRow("blank") << " ";
    }
    void pastedBadPortIsRefused() {
        QFETCH(QString, pasted);
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        Retype(Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(), "127.0.0.1");
        Retype(Widget<QLineEdit>(bar, "UserName"), "u");
        Retype(Widget<QLineEdit>(bar, "Password_txt"), "p");
        // The port box is emptied first, so the paste yields exactly the pasted text instead of
        // adding to the "21" the box starts with.
        Retype(Widget<QLineEdit>(bar, "port"), "");
        QVERIFY(Widget<QLineEdit>(bar, "port")->text().isEmpty());
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(Widget<QLineEdit>(bar, "port"), Qt::Key_V, Qt::ControlModifier);
        // The paste passed the key filter: the check is what stops it.
        QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), pasted);

        ShownBoxes shown;
        MessageBoxCatcher box;
        // The click on ToolButton20 runs the checks. Host, user and password are valid here, so
        // only the port can fail; 0 and 65536 are both refused.
        QTest::mouseClick(Widget<QToolButton>(bar, "ToolButton20"), Qt::LeftButton);
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QCOMPARE(box.Text(), QString("Please enter a valid site Port."));
        QCOMPARE(shown.Texts().size(), 1);
        ExpectNothingCreated();
    }

    void portKeyFilterKeepsOnlyDigits() {
        QLineEdit* port =
            Widget<QLineEdit>(Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3"), "port");
        QCOMPARE(port->text(), QString("21"));
        port->setFocus();
        // With the cursor at the end, "ab Z-.+:" is all dropped, leaving "21". "0x9" keeps its
        // digits, giving "2109", and backspace gives "210".
        port->end(false);
        QTest::keyClicks(port, "ab Z-.+:");
        QCOMPARE(port->text(), QString("21"));
        QTest::keyClicks(port, "0x9");
        QCOMPARE(port->text(), QString("2109"));
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(port->text(), QString("210"));
        // After Delete removes the "2", the cursor stays at the start. "q3" then drops q and puts
        // 3 before "10", giving "310".
        port->home(false);
        QTest::keyClick(port, Qt::Key_Delete);
        QCOMPARE(port->text(), QString("10"));
        QTest::keyClicks(port, "q3");
        QCOMPARE(port->text(), QString("310"));
    }

    void loginIsRememberedOncePerHost() {
        auto first = kovra::test::StartPyFtpd();
        auto second = kovra::test::StartPyFtpd();
        const std::filesystem::path history = frame_->DataFolder() / "qc.dat";
        QVERIFY(!std::filesystem::exists(history));
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        // With no history the host list starts empty.
        QCOMPARE(Widget<QComboBox>(bar, "HostName_cmbo")->count(), 0);

        std::string failure;
        QVERIFY2(frame_->QuickConnectTo(*first, &failure), failure.c_str());
        QVERIFY(std::filesystem::exists(history));
        std::string text = ReadFile(history);
        QCOMPARE(Count(text, "<site>"), 1);
        QCOMPARE(Items(Widget<QComboBox>(bar, "HostName_cmbo")), QStringList{"127.0.0.1"});
        // Every value is stored encrypted.
        for (const std::string& clear : {std::string("127.0.0.1"), first->User(), first->Password(),
                                         std::to_string(first->Port())}) {
            QVERIFY2(text.find(clear) == std::string::npos, clear.c_str());
        }

        // The same host with the other server's user, password and port.
        QVERIFY2(frame_->QuickConnectTo(*second, &failure), failure.c_str());
        text = ReadFile(history);
        QCOMPARE(Count(text, "<site>"), 1);
        QCOMPARE(Items(Widget<QComboBox>(bar, "HostName_cmbo")), QStringList{"127.0.0.1"});
        for (const std::string& clear : {second->User(), second->Password()}) {
            QVERIFY2(text.find(clear) == std::string::npos, clear.c_str());
        }

        // The entry now holds the second login's values: choosing the host fills them in.
        Retype(Widget<QLineEdit>(bar, "UserName"), "");
        Retype(Widget<QLineEdit>(bar, "Password_txt"), "");
        Retype(Widget<QLineEdit>(bar, "port"), "");
        Retype(Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(), "127.0.0.1");
        QCOMPARE(BarTexts(bar), ServerTexts(*second));
    }

    void rememberedHostFillsTheBar() {
        auto server = kovra::test::StartPyFtpd();
        std::string failure;
        QVERIFY2(frame_->QuickConnectTo(*server, &failure), failure.c_str());
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        QLineEdit* host = Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit();
        const QStringList empty{"", "", ""};
        // clearAll returns whether all four boxes ended empty, so each call can sit inside
        // QVERIFY.
        auto clearAll = [&] {
            for (QLineEdit* box :
                 {host, Widget<QLineEdit>(bar, "UserName"), Widget<QLineEdit>(bar, "Password_txt"),
                  Widget<QLineEdit>(bar, "port")}) {
                Retype(box, "");
            }
            return BarTexts(bar) == empty && host->text().isEmpty();
        };

        // Letter by letter: nothing until the whole name matches.
        QVERIFY(clearAll());
        host->setFocus();
        // Each prefix typed, "1" up to "127.0.0.", leaves all three boxes empty. Only the final
        // "1" completes the remembered name.
        for (const QChar letter : QString("127.0.0.")) {
            QTest::keyClick(host, letter.toLatin1());
            QCOMPARE(BarTexts(bar), empty);
        }
        QTest::keyClick(host, '1');
        QCOMPARE(host->text(), QString("127.0.0.1"));
        QCOMPARE(BarTexts(bar), ServerTexts(*server));

        // A pick from the list.
        QVERIFY(clearAll());
        Widget<QComboBox>(bar, "HostName_cmbo")->showPopup();
        QAbstractItemView* list = Widget<QComboBox>(bar, "HostName_cmbo")->view();
        // The click waits until the popup is exposed. The compare after it waits for the popup to
        // close, so the host text is final.
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        const QModelIndex item = list->model()->index(0, 0);
        QCOMPARE(item.data().toString(), QString("127.0.0.1"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        QVERIFY(kovra::test::WaitFor([&] { return !list->window()->isVisible(); }));
        QCOMPARE(host->text(), QString("127.0.0.1"));
        QCOMPARE(BarTexts(bar), ServerTexts(*server));

        // Emptying the host box leaves what is there; typing another host fills nothing either.
        Retype(Widget<QLineEdit>(bar, "UserName"), "kept");
        const QStringList kept = BarTexts(bar);
        host->setFocus();
        host->selectAll();
        QTest::keyClick(host, Qt::Key_Backspace);
        QVERIFY(host->text().isEmpty());
        QCOMPARE(BarTexts(bar), kept);
        QTest::keyClicks(host, "127.0.0.2");
        QCOMPARE(BarTexts(bar), kept);
    }

    void twoQuickConnectsToOneHostOpenTwoWindows() {
        auto server = kovra::test::StartPyFtpd();
        std::string failure;
        ConnectionWindow* first = frame_->QuickConnectTo(*server, &failure);
        QVERIFY2(first, failure.c_str());
        ConnectionWindow* second = frame_->QuickConnectTo(*server, &failure);
        QVERIFY2(second, failure.c_str());
        QVERIFY(first != second);
        // The MDI area and the frame's own list both hold two windows, and the list keeps them in
        // the order they opened.
        QCOMPARE(Widget<QMdiArea>(&frame_->Frame(), "mdiArea")->subWindowList().size(), 2);
        const auto& windows = frame_->Frame().ConnectionWindows();
        QCOMPARE(windows.size(), std::size_t{2});
        QCOMPARE(windows[0].window, first);
        QCOMPARE(windows[1].window, second);
        QCOMPARE(first->Id().size(), std::size_t{5});
        QCOMPARE(second->Id().size(), std::size_t{5});
        QVERIFY(first->Id() != second->Id());
        // Each window's TabSet1 lists both connections, titled alike by host. The Id in the tab
        // data tells them apart, in opening order.
        for (ConnectionWindow* window : {first, second}) {
            QTabBar* tabs = Widget<QTabBar>(window, "TabSet1");
            QVERIFY(kovra::test::WaitFor([&] { return tabs->count() == 2; }));
            QCOMPARE(tabs->tabText(0), QString("127.0.0.1"));
            QCOMPARE(tabs->tabText(1), QString("127.0.0.1"));
            QCOMPARE(tabs->tabData(0).toString().toStdString(), first->Id());
            QCOMPARE(tabs->tabData(1).toString().toStdString(), second->Id());
        }
        // The second login to the same host adds no second history entry.
        QCOMPARE(Count(ReadFile(frame_->DataFolder() / "qc.dat"), "<site>"), 1);
    }

    // The encryption list sits right after the port box, offers the site dialog's four choices
    // and starts plain without gc.dat.
    void encryptionListFollowsThePort() {
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        QComboBox* list = Widget<QComboBox>(bar, "Encryption_cmbo");
        QVERIFY(!list->isEditable());
        QVERIFY(list->isVisible());
        QCOMPARE(Items(list), kEncryptionEntries);
        QCOMPARE(list->currentText(), kEncryptionEntries[0]);
        QCOMPARE(list->toolTip(), QString("Encryption"));
        QCOMPARE(list->accessibleName(), QString("Encryption"));
        // The toolbar's action order is its left-to-right order, and widgetForAction maps each
        // action back to the widget it shows.
        const QList<QAction*> actions = bar->actions();
        QComboBox* protocol = Widget<QComboBox>(bar, "Protocol_cmbo");
        int portAt = -1;
        int protocolAt = -1;
        int listAt = -1;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (bar->widgetForAction(actions[i]) == Widget<QLineEdit>(bar, "port")) {
                portAt = static_cast<int>(i);
            }
            if (bar->widgetForAction(actions[i]) == protocol) {
                protocolAt = static_cast<int>(i);
            }
            if (bar->widgetForAction(actions[i]) == list) {
                listAt = static_cast<int>(i);
            }
        }
        // Port, protocol, encryption, left to right and in the focus order.
        QVERIFY(portAt >= 0);
        QCOMPARE(protocolAt, portAt + 1);
        QCOMPARE(listAt, portAt + 2);
        Widget<QLineEdit>(bar, "port")->setFocus();
        QTest::keyClick(Widget<QLineEdit>(bar, "port"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), protocol);
        QTest::keyClick(protocol, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        // Fields() reads the bar's current state, so the pick shows there at once without a login.
        QCOMPARE(Fields().encryption, Encryption::kPlain);
        QVERIFY(Pick(list, "Require explicit TLS"));
        QCOMPARE(Fields().encryption, Encryption::kExplicitRequired);
    }

    // Implicit TLS listens on 990 by custom: the port follows the choice as in the site dialog,
    // and a port the user chose stays.
    void implicitTlsMovesThePort_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shown");
        QTest::newRow("to implicit from 21")
            << kEncryptionEntries[0] << "21" << kEncryptionEntries[3] << "990";
        QTest::newRow("back from implicit to plain")
            << kEncryptionEntries[3] << "990" << kEncryptionEntries[0] << "21";
        QTest::newRow("from implicit to required")
            << kEncryptionEntries[3] << "990" << kEncryptionEntries[2] << "21";
        QTest::newRow("to implicit already on 990")
            << kEncryptionEntries[1] << "990" << kEncryptionEntries[3] << "990";
        QTest::newRow("to implicit from 2121")
            << kEncryptionEntries[0] << "2121" << kEncryptionEntries[3] << "2121";
        QTest::newRow("from implicit on 2990")
            << kEncryptionEntries[3] << "2990" << kEncryptionEntries[1] << "2990";
        QTest::newRow("plain to explicit on 21")
            << kEncryptionEntries[0] << "21" << kEncryptionEntries[1] << "21";
        // Here 990 falls back to 21 even though the list was not on Implicit TLS before the pick.
        // A port other than 21 or 990 stays, as the 2121 and 2990 rows show.
        QTest::newRow("plain to explicit on 990")
            << kEncryptionEntries[0] << "990" << kEncryptionEntries[2] << "21";
    }
    void implicitTlsMovesThePort() {
        QFETCH(QString, from);
        QFETCH(QString, port);
        QFETCH(QString, to);
        QFETCH(QString, shown);
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        // The pick of from is skipped when it is already current.
        if (from != Widget<QComboBox>(bar, "Encryption_cmbo")->currentText()) {
            QVERIFY(Pick(Widget<QComboBox>(bar, "Encryption_cmbo"), from));
        }
        // The port is typed after from is picked, so any move that pick made is overwritten and
        // the row starts from its own port.
        Retype(Widget<QLineEdit>(bar, "port"), port);
        QVERIFY(Pick(Widget<QComboBox>(bar, "Encryption_cmbo"), to));
        QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), shown);
    }

    // A login remembers the bar's choice with the entry, encrypted; choosing the host again
    // brings it back with the entry's port.
    void loginRemembersTheEncryption() {
        auto server = kovra::test::StartPyFtpd();  // no TLS: "if offered" goes on plain
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        QVERIFY(Pick(Widget<QComboBox>(bar, "Encryption_cmbo"),
                     "Explicit TLS if the server offers it"));
        std::string failure;
        ConnectionWindow* window = frame_->QuickConnectTo(*server, &failure);
        QVERIFY2(window, failure.c_str());
        // The choice reaches both the window's fields and the settings it connects with.
        QVERIFY(window->Fields().settings.encryption == Encryption::kExplicitIfOffered);
        QVERIFY(window->Settings()->encryption == Encryption::kExplicitIfOffered);
        // AUTH TLS is sent and the server's refusal logged, then the login goes on in plain text.
        // That is why the lock stays hidden.
        QVERIFY(HasLine(*window, "AUTH TLS"));
        QVERIFY(HasLine(*window, "The server does not offer TLS"));
        QVERIFY(Widget<QLabel>(window, "SecureLock")->isHidden());
        const std::string text = ReadFile(frame_->DataFolder() / "qc.dat");
        // One Encryption tag with no "EXPLICIT" in clear shows the choice is stored encrypted like
        // the other values.
        QCOMPARE(Count(text, "<Encryption>"), 1);
        QCOMPARE(Count(text, "EXPLICIT"), 0);

        // Plain is picked and every box cleared, so the restored choice and values can only come
        // from the history.
        QVERIFY(Pick(Widget<QComboBox>(bar, "Encryption_cmbo"), "Plain FTP (insecure)"));
        for (QLineEdit* box :
             {Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(),
              Widget<QLineEdit>(bar, "UserName"), Widget<QLineEdit>(bar, "Password_txt"),
              Widget<QLineEdit>(bar, "port")}) {
            Retype(box, "");
        }
        Retype(Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(), "127.0.0.1");
        QCOMPARE(Widget<QComboBox>(bar, "Encryption_cmbo")->currentText(),
                 QString("Explicit TLS if the server offers it"));
        QCOMPARE(BarTexts(bar), ServerTexts(*server));
    }

    // "Require explicit TLS" to a server whose certificate nobody trusts: the login stops before
    // the account is sent and asks about the certificate; refused, nothing is remembered, and no
    // lock shows.
    void requiredTlsStopsBeforeTheAccount() {
        TlsServer tls;
        // The catcher exists before the gesture so the certificate question is counted and refused
        // as it shows.
        RefusedDialogs refused;
        QuickConnectBar* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        QVERIFY(Pick(Widget<QComboBox>(bar, "Encryption_cmbo"), "Require explicit TLS"));
        frame_->TypeQuickConnect(tls.server->Host(), tls.server->User(), tls.server->Password(),
                                 std::to_string(tls.server->Port()));
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->Fields().settings.encryption == Encryption::kExplicitRequired);
        // Failure panel text with the window idle and disconnected marks the end of the attempt.
        QVERIFY(kovra::test::WaitFor([&] {
            return !Widget<QLabel>(window, "FailurePanel")->text().isEmpty() && window->Idle() &&
                   !window->Connected();
        }));
        // The question about the certificate, refused: no second attempt.
        QVERIFY(kovra::test::WaitFor([&] { return refused.Count() == 1; }));
        QVERIFY(kovra::test::WaitFor([&] { return window->Idle() && !window->Connected(); }));
        QVERIFY(HasLine(*window, "AUTH TLS"));
        // With no USER or PASS line, the account was never sent over the untrusted connection.
        QVERIFY(!HasLine(*window, "USER"));
        QVERIFY(!HasLine(*window, "PASS"));
        // The log names the certificate by its SHA-256 fingerprint, compared with the one made for
        // this server; on failure the log is printed.
        QVERIFY2(Widget<LogView>(window, "logs")
                     ->toPlainText()
                     .contains(QString::fromStdString("SHA-256 " + tls.certificate.sha256)),
                 qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
        QVERIFY(Widget<QLabel>(window, "SecureLock")->isHidden());
        // A failed login writes no history, so qc.dat never appears.
        QVERIFY(!std::filesystem::exists(frame_->DataFolder() / "qc.dat"));
    }

    // A literal IPv6 address in the host box: the window logs in over ::1 and lists through EPSV;
    // the bracketed form that URLs use works too.
    void literalIpv6HostConnects() {
        // ServersMustRun turns a missing ::1 from a skip into a failure.
        if (!kovra::test::Ipv6LoopbackAvailable()) {
            if (kovra::test::ServersMustRun()) {
                QFAIL("::1 is not available on this machine");
            }
            QSKIP("::1 is not available on this machine");
        }
        auto server = kovra::test::StartPyFtpd({"--host", "::1"});
        // A known file makes the listing's single row prove the listing came from this server.
        kovra::test::WriteFile(server->Root() / "over-six.txt", "6");
        // Both spellings reach the same server. The window title keeps what was typed, brackets
        // included.
        for (const char* host : {"::1", "[::1]"}) {
            frame_->TypeQuickConnect(host, server->User(), server->Password(),
                                     std::to_string(server->Port()));
            ConnectionWindow* window = frame_->LastWindow();
            QVERIFY(window != nullptr);
            QVERIFY2(frame_->WaitForListing(*window),
                     qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
            QCOMPARE(window->windowTitle(), QString(host));
            // The listing goes through EPSV, and PASV is never sent.
            QVERIFY(HasLine(*window, "EPSV"));
            QVERIFY(!HasLine(*window, "PASV"));
            QCOMPARE(kovra::test::RowNames(*window), QStringList({"over-six.txt"}));
        }
    }

    // The lock on the right of the status bar: shown while logged in over TLS with protected data
    // connections, hidden after the disconnect, never on a plain connection.
    void lockShowsWhileTheConnectionIsEncrypted() {
        TlsServer tls;
        // The window is opened from fields directly rather than through the bar.
        // trustedFingerprint carries the test certificate's fingerprint, so no certificate
        // question should stop the login.
        ConnectionFields fields;
        fields.settings.host = tls.server->Host();
        fields.settings.port = static_cast<std::uint16_t>(tls.server->Port());
        fields.settings.user = tls.server->User();
        fields.settings.password = kovra::Password(tls.server->Password());
        fields.settings.encryption = Encryption::kExplicitRequired;
        fields.settings.trustedFingerprint = tls.certificate.sha256;
        ConnectionWindow* window = frame_->Frame().OpenConnectionWindow(fields);
        QVERIFY(window != nullptr);
        QLabel* lock = Widget<QLabel>(window, "SecureLock");
        QCOMPARE(lock->objectName(), QString("SecureLock"));
        QCOMPARE(lock->parentWidget(), Widget<QStatusBar>(window, "StatusBar1"));
        QVERIFY2(frame_->WaitForListing(*window),
                 qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
        // Protected and the PROT P line show the data connections are encrypted as well as the
        // control connection.
        QVERIFY(window->Protected());
        QVERIFY(kovra::test::WaitFor([&] { return lock->isVisible(); }));
        QCOMPARE(lock->toolTip(), QString("The connection and its transfers are encrypted (TLS)."));
        QVERIFY(!lock->pixmap().isNull());
        // On the right, after the state panel.
        QVERIFY(lock->geometry().left() >=
                Widget<QLabel>(window, "StatePanel")->geometry().right());
        QVERIFY(HasLine(*window, "PROT P"));

        QTest::mouseClick(Widget<QToolButton>(window, "disconnect_btn"), Qt::LeftButton);
        QVERIFY(kovra::test::WaitFor([&] { return !window->Connected(); }));
        // The lock hides once the window reports itself disconnected.
        QVERIFY(kovra::test::WaitFor([&] { return lock->isHidden(); }));

        auto plain = kovra::test::StartPyFtpd();
        std::string failure;
        // A plain server reached through the bar in the same frame: its own window's lock never
        // shows.
        ConnectionWindow* unprotected = frame_->QuickConnectTo(*plain, &failure);
        QVERIFY2(unprotected, failure.c_str());
        QVERIFY(!unprotected->Protected());
        QVERIFY(Widget<QLabel>(unprotected, "SecureLock")->isHidden());
        QVERIFY(!Widget<QLabel>(unprotected, "SecureLock")->isVisible());
    }

  private:
    // Returns the bar's current values as QuickConnectFields, read anew on each call.
    kovra::QuickConnectFields Fields() {
        return Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3")->Fields();
    }

    // Checks both the frame's connection list and the MDI area, so a window in either fails the
    // test.
    void ExpectNothingCreated() {
        QVERIFY(frame_->Frame().ConnectionWindows().empty());
        QVERIFY(Widget<QMdiArea>(&frame_->Frame(), "mdiArea")->subWindowList().isEmpty());
    }

    // Rebuilt by init for each test and dropped by cleanup.
    std::unique_ptr<FrameHarness> frame_;
};

QTEST_MAIN(QuickConnectTest)
#include "QuickConnectTest.moc"
