// The quick-connect bar through its widgets: the checks of the four boxes, the port box's key
// filter, the history in qc.dat that a login writes and that fills the bar again, and two windows
// for one host. Logins go to a real pyftpdlib.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FrameHarness.h"
#include "QuickConnectBar.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::QuickConnectBar;
using kovra::test::FrameHarness;
using kovra::test::FtpServer;
using kovra::test::MessageBoxCatcher;

using kovra::test::ReadFile;

namespace {

// Every message box that shows, in order. A box after the first is closed at once, so a wrong
// second box ends the gesture instead of waiting for an answer no catcher gives.
class ShownBoxes : public QObject {
  public:
    // Installing the filter on the application, not on one widget, lets it see the Show event of
    // every message box that opens while the object lives; the destructor takes it off again, so
    // each test scope gets its own record.
    ShownBoxes() { qApp->installEventFilter(this); }
    ~ShownBoxes() override { qApp->removeEventFilter(this); }
    const QStringList& Texts() const { return texts_; }

  protected:
    // Each box's text is recorded when it is shown; from the second box on, a queued reject closes
    // it once its own modal loop runs. Returning the base filter's result lets the Show go on as
    // usual.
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

// Occurrences may overlap, since the search resumes one character after each match: Count("aaa",
// "aa") finds matches at 0 and 1 and gives 2.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The box is emptied and filled through key events, as a user would do it, so the box's key filter
// and edit signals see the change, which setText would bypass. An empty text only clears the box.
void Retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// The order here (user, password, port) matches ServerTexts, so the two lists can be compared
// directly.
QStringList BarTexts(const QuickConnectBar* bar) {
    return {bar->UserName->text(), bar->Password_txt->text(), bar->port->text()};
}

QStringList ServerTexts(const FtpServer& server) {
    return {QString::fromStdString(server.User()), QString::fromStdString(server.Password()),
            QString::number(server.Port())};
}

}  // namespace

class QuickConnectTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls init before each test function and cleanup after it, so each function starts
    // with a new harness and its frame.
    void init() { frame_ = std::make_unique<FrameHarness>(); }
    void cleanup() { frame_.reset(); }

    // Each row's message is the first check that fails, in the order host, user, password, port.
    // In "blank user, password empty" the single space passes the user check, the password message
    // comes first, and the empty port is never reached.
    void emptyBoxStopsWithItsMessage_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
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
        ShownBoxes shown;
        MessageBoxCatcher box;
        frame_->TypeQuickConnect(host.toStdString(), user.toStdString(), password.toStdString(),
                                 port.toStdString());
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QCOMPARE(box.Text(), message);
        // A second box would be closed by ShownBoxes and show up in this list, so the list holding
        // only the message proves that the check stops after one box.
        QCOMPARE(shown.Texts(), QStringList{message});
        ExpectNothingCreated();
        // The boxes keep their texts.
        QuickConnectBar* bar = frame_->Frame().ToolBar3;
        QCOMPARE(bar->HostName_cmbo->currentText(), host);
        QCOMPARE(bar->UserName->text(), user);
        QCOMPARE(bar->Password_txt->text(), password);
    }

    // None of these can be typed past the key filter, so pasting is the only way in. "0" and
    // "65536" are the values just outside 1 to 65535.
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
        QuickConnectBar* bar = frame_->Frame().ToolBar3;
        Retype(bar->HostName_cmbo->lineEdit(), "127.0.0.1");
        Retype(bar->UserName, "u");
        Retype(bar->Password_txt, "p");
        // The port box is emptied first, so the paste replaces nothing and the text must equal the
        // pasted value exactly.
        Retype(bar->port, "");
        QVERIFY(bar->port->text().isEmpty());
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(bar->port, Qt::Key_V, Qt::ControlModifier);
        // The paste passed the key filter: the check is what stops it.
        QCOMPARE(bar->port->text(), pasted);

        ShownBoxes shown;
        MessageBoxCatcher box;
        // Clicking ToolButton20 here must stop at the port check, because the other three boxes
        // were filled with valid values.
        QTest::mouseClick(bar->ToolButton20, Qt::LeftButton);
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QCOMPARE(box.Text(), QString("Please enter a valid site Port."));
        QCOMPARE(shown.Texts().size(), 1);
        ExpectNothingCreated();
    }

    // Starting from "21", letters, space, minus, dot, plus and colon are all dropped. From "0x9"
    // only 0 and 9 are kept, giving "2109". Backspace gives "210", and Delete at the start gives
    // "10". "q3" typed at the start gives "310".
    void portKeyFilterKeepsOnlyDigits() {
        QLineEdit* port = frame_->Frame().ToolBar3->port;
        QCOMPARE(port->text(), QString("21"));
        port->setFocus();
        // The cursor moves to the end without selecting, so the typed keys append rather than
        // replace "21".
        port->end(false);
        QTest::keyClicks(port, "ab Z-.+:");
        QCOMPARE(port->text(), QString("21"));
        QTest::keyClicks(port, "0x9");
        QCOMPARE(port->text(), QString("2109"));
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(port->text(), QString("210"));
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
        QuickConnectBar* bar = frame_->Frame().ToolBar3;
        QCOMPARE(bar->HostName_cmbo->count(), 0);

        std::string failure;
        QVERIFY2(frame_->QuickConnectTo(*first, &failure), failure.c_str());
        QVERIFY(std::filesystem::exists(history));
        std::string text = ReadFile(history);
        QCOMPARE(Count(text, "<site>"), 1);
        QCOMPARE(Items(bar->HostName_cmbo), QStringList{"127.0.0.1"});
        // Every value is stored encrypted.
        for (const std::string& clear : {std::string("127.0.0.1"), first->User(), first->Password(),
                                         std::to_string(first->Port())}) {
            QVERIFY2(text.find(clear) == std::string::npos, clear.c_str());
        }

        // The same host with the other server's user, password and port.
        QVERIFY2(frame_->QuickConnectTo(*second, &failure), failure.c_str());
        text = ReadFile(history);
        QCOMPARE(Count(text, "<site>"), 1);
        QCOMPARE(Items(bar->HostName_cmbo), QStringList{"127.0.0.1"});
        for (const std::string& clear : {second->User(), second->Password()}) {
            QVERIFY2(text.find(clear) == std::string::npos, clear.c_str());
        }

        // The entry now holds the second login's values: choosing the host fills them in.
        Retype(bar->UserName, "");
        Retype(bar->Password_txt, "");
        Retype(bar->port, "");
        Retype(bar->HostName_cmbo->lineEdit(), "127.0.0.1");
        QCOMPARE(BarTexts(bar), ServerTexts(*second));
    }

    // Filling happens only when the host text matches a stored host exactly. Three ways are
    // checked: typing letter by letter, picking from the list, and text that no longer matches.
    void rememberedHostFillsTheBar() {
        auto server = kovra::test::StartPyFtpd();
        std::string failure;
        QVERIFY2(frame_->QuickConnectTo(*server, &failure), failure.c_str());
        QuickConnectBar* bar = frame_->Frame().ToolBar3;
        QLineEdit* host = bar->HostName_cmbo->lineEdit();
        const QStringList empty{"", "", ""};
        // The lambda returns true only when all four boxes end up empty; it is wrapped in QVERIFY,
        // so a clear that fails stops the test.
        auto clearAll = [&] {
            for (QLineEdit* box : {host, bar->UserName, bar->Password_txt, bar->port}) {
                Retype(box, "");
            }
            return BarTexts(bar) == empty && host->text().isEmpty();
        };

        // Letter by letter: nothing until the whole name matches.
        QVERIFY(clearAll());
        host->setFocus();
        // Each prefix, from "1" through "127.0.0.", must leave user, password and port empty. Only
        // the final '1' completes a stored host.
        for (const QChar letter : QString("127.0.0.")) {
            // QTest::keyClick takes a char here, so each QChar is converted to Latin-1.
            QTest::keyClick(host, letter.toLatin1());
            QCOMPARE(BarTexts(bar), empty);
        }
        QTest::keyClick(host, '1');
        QCOMPARE(host->text(), QString("127.0.0.1"));
        QCOMPARE(BarTexts(bar), ServerTexts(*server));

        // A pick from the list.
        QVERIFY(clearAll());
        // The popup is its own window, so it must be exposed before the click. Its closing is also
        // waited for before the boxes are compared.
        bar->HostName_cmbo->showPopup();
        QAbstractItemView* list = bar->HostName_cmbo->view();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        const QModelIndex item = list->model()->index(0, 0);
        QCOMPARE(item.data().toString(), QString("127.0.0.1"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        QVERIFY(kovra::test::WaitFor([&] { return !list->window()->isVisible(); }));
        QCOMPARE(host->text(), QString("127.0.0.1"));
        QCOMPARE(BarTexts(bar), ServerTexts(*server));

        // Emptying the host box leaves what is there; typing another host fills nothing either.
        Retype(bar->UserName, "kept");
        const QStringList kept = BarTexts(bar);
        host->setFocus();
        host->selectAll();
        QTest::keyClick(host, Qt::Key_Backspace);
        QVERIFY(host->text().isEmpty());
        QCOMPARE(BarTexts(bar), kept);
        QTest::keyClicks(host, "127.0.0.2");
        QCOMPARE(BarTexts(bar), kept);
    }

    // The same host twice opens two windows with distinct five-character Ids. Each window's
    // TabSet1 lists both connections in opening order: the tab texts are the same, and only the
    // tab data, the Id, tells them apart. The history still holds one entry.
    void twoQuickConnectsToOneHostOpenTwoWindows() {
        auto server = kovra::test::StartPyFtpd();
        std::string failure;
        ConnectionWindow* first = frame_->QuickConnectTo(*server, &failure);
        QVERIFY2(first, failure.c_str());
        ConnectionWindow* second = frame_->QuickConnectTo(*server, &failure);
        QVERIFY2(second, failure.c_str());
        QVERIFY(first != second);
        QCOMPARE(frame_->Frame().mdiArea->subWindowList().size(), 2);
        const auto& windows = frame_->Frame().ConnectionWindows();
        QCOMPARE(windows.size(), std::size_t{2});
        QCOMPARE(windows[0].window, first);
        QCOMPARE(windows[1].window, second);
        QCOMPARE(first->Id().size(), std::size_t{5});
        QCOMPARE(second->Id().size(), std::size_t{5});
        QVERIFY(first->Id() != second->Id());
        for (ConnectionWindow* window : {first, second}) {
            QTabBar* tabs = window->TabSet1;
            // The check polls until both tabs are there rather than reading the count at once.
            QVERIFY(kovra::test::WaitFor([&] { return tabs->count() == 2; }));
            QCOMPARE(tabs->tabText(0), QString("127.0.0.1"));
            QCOMPARE(tabs->tabText(1), QString("127.0.0.1"));
            QCOMPARE(tabs->tabData(0).toString().toStdString(), first->Id());
            QCOMPARE(tabs->tabData(1).toString().toStdString(), second->Id());
        }
        QCOMPARE(Count(ReadFile(frame_->DataFolder() / "qc.dat"), "<site>"), 1);
    }

  private:
    // A refused quick connect must add nothing to either the frame's connection list or the window
    // area.
    void ExpectNothingCreated() {
        QVERIFY(frame_->Frame().ConnectionWindows().empty());
        QVERIFY(frame_->Frame().mdiArea->subWindowList().isEmpty());
    }

    std::unique_ptr<FrameHarness> frame_;
};

QTEST_MAIN(QuickConnectTest)
#include "QuickConnectTest.moc"
