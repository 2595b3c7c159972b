// The Site Properties dialog on its own, driven through its widgets: its controls and initial
// state, the checks of OK with their messages and tabs, the port filter, the anonymous switch,
// saving new and edited sites into a real sites.dat read back with the engine, the local folder
// and its picker, a damaged sites.dat, and the ways out that save nothing.

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "FrameHarness.h"
#include "Gestures.h"
#include "settings/KeyStore.h"
#include "settings/SiteStore.h"
#include "sites/SiteDialogSupport.h"
#include "sites/SitePropertiesDialog.h"

using kovra::desktop::SitePropertiesDialog;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::test::Choose;
using kovra::test::ClickOk;
using kovra::test::ReadFile;
using kovra::test::Retype;
using kovra::test::ShowTab;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

// Ending of the confirmation text. damagedSitesFile expects the whole box text to be
// CheckSitesFile's full report followed by exactly this string, so any change to the wording or to
// the blank line before it breaks that comparison.
const QString kSetAsideQuestion =
    "\n\nThe site cannot be saved into this file. Set the file aside as sites.dat.damaged and save "
    "the site in a new file?";
// The background colour Background must find on a disabled username or password box while
// Anonymous is chosen. kWhite is the colour for an enabled box.
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
// Page indexes of PageControl1, in the order General, Type, Actions that controlsAndInitialState
// checks. ShowTab and every currentIndex comparison use them, so a reordering of the pages must be
// made here too.
constexpr int kGeneral = 0;
constexpr int kType = 1;
constexpr int kActions = 2;

// Turns a filesystem path into the QString the dialog's boxes hold, through its narrow string.
// Paths are typed and compared this way, so a typed path and an expected path are built the same
// way.
QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The colour a box's empty right end is painted in.
QColor Background(QLineEdit* box) {
    // Samples one pixel 5 pixels in from the right edge and at half the height of a grabbed image.
    // Short or empty text leaves that spot unpainted; for a box 120 by 24 it reads pixel (115,
    // 12).
    return box->grab().toImage().pixelColor(box->width() - 5, box->height() / 2);
}

// The label whose buddy is the control; null when there is none.
QLabel* LabelOf(SitePropertiesDialog& dialog, QWidget* control) {
    // Walks every QLabel in the dialog, nested ones included, and returns the first whose buddy is
    // the control. A control with two labels yields only the first one found.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() == control) {
            return label;
        }
    }
    return nullptr;
}

// Every text field is derived from the label. For "alpha" this gives host "alpha.example.org",
// user "user-alpha", password "pw-alpha" and comments "about alpha", the values editKeepsPosition
// expects to see in the boxes. The port is "21", the dialog's own default.
kovra::SiteValues SampleSite(const std::string& label) {
    kovra::SiteValues values;
    values.label = label;
    values.host = label + ".example.org";
    values.username = "user-" + label;
    values.password = "pw-" + label;
    values.comments = "about " + label;
    values.port = "21";
    return values;
}

}  // namespace

// QtTest runs each private slot as a test. initTestCase runs once first; init and cleanup run
// around every test and every data row, so each row gets a fresh data folder.
class SitePropertiesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsAndInitialState();
    void refusedInput_data();
    void refusedInput();
    void portFilterDropsTypedLetters();
    void anonymousSwitching();
    void anonymousSiteSaved();
    void newSiteRoundTrip();
    void choicesStored_data();
    void choicesStored();
    void encryptionChoice();
    void prefillFromQuickConnectBar();
    void editKeepsPosition();
    void editShowsStoredChoices();
    void editOfDeletedSiteRefused();
    void encryptionFailureRefused();
    void localFolder_data();
    void localFolder();
    void folderPicker();
    void damagedSitesFile_data();
    void damagedSitesFile();
    void enterInCommentsIsNewLine();
    void leavingWritesNothing_data();
    void leavingWritesNothing();

  private:
    // A dialog for a new site, shown (not modal, so the test keeps control).
    std::unique_ptr<SitePropertiesDialog> Open(QWidget* parent = nullptr);
    // Fills the General tab with a site that passes every check.
    void FillGood(SitePropertiesDialog& dialog, const QString& label);
    // sites.dat in the per-test data folder. Tests check that it is absent, or compare its bytes,
    // to show that a path through the dialog wrote nothing.
    fs::path SitesFile() const { return data_ / "sites.dat"; }
    // Reads the sites back through the engine with the same key the dialog encrypts with. A save
    // is therefore judged by the real file format, not by the dialog's own view of it.
    kovra::SiteList Load() const { return kovra::LoadSites(data_, key_); }

    // The key store folder and the key are made once in initTestCase and kept for the whole run,
    // so all tests share one key.
    std::unique_ptr<kt::TempDir> keyFolder_;
    kovra::ExchangeKey key_;
    // Replaced by init for every test and row and released by cleanup, so no test reads another's
    // sites.dat.
    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
};

// A failed key store or key stops the run with the engine's full status text. Every saving test
// needs key_.
void SitePropertiesTest::initTestCase() {
    keyFolder_ = std::make_unique<kt::TempDir>();
    const auto store = kovra::InitKeyStore(keyFolder_->Path());
    QVERIFY2(store.Ok(), store.status.FullText().c_str());
    const auto key = kovra::GetExchangeKey(store.value);
    QVERIFY2(key.Ok(), key.status.FullText().c_str());
    key_ = key.value;
}

// sites.dat lives in a "data" subfolder of the per-test folder. Folders, files and missing paths
// that tests create beside it therefore stay out of the folder the engine reads.
void SitePropertiesTest::init() {
    temp_ = std::make_unique<kt::TempDir>();
    data_ = temp_->Path() / "data";
    fs::create_directory(data_);
}

// Releases the per-test folder object before init makes the next one.
void SitePropertiesTest::cleanup() {
    temp_.reset();
}

// Every dialog opened by a test uses this test's data folder and key. Passing a parent lets the
// centring check measure against a shown window.
std::unique_ptr<SitePropertiesDialog> SitePropertiesTest::Open(QWidget* parent) {
    return kt::OpenSiteDialog(data_, key_, parent);
}

// Forwards to the shared helper so every test fills the General tab the same way.
void SitePropertiesTest::FillGood(SitePropertiesDialog& dialog, const QString& label) {
    kt::FillGoodSite(dialog, label);
}

// A shown and exposed frame at a fixed geometry gives the dialog a real window to centre on.
// Without waiting for exposure the frame geometry used below may not be final.
void SitePropertiesTest::controlsAndInitialState() {
    QWidget frame;
    frame.setGeometry(40, 30, 720, 540);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto dialog = Open(&frame);
    SitePropertiesDialog& d = *dialog;

    QCOMPARE(d.objectName(), QString("Form1"));
    QCOMPARE(d.windowTitle(), QString("Site Properties for:"));
    // A dialog opened for a new site reports no site ID. editKeepsPosition shows the ID being set
    // by EditSite.
    QVERIFY(d.IsNewSite());
    QVERIFY(d.SiteId().empty());
    // Fixed size, no resize or maximise, centred on the window that opened it.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.size(), d.minimumSize());
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
    // Allows up to 2 pixels of Manhattan distance between the two centres, to absorb rounding when
    // the sizes differ by an odd amount. An offset of (1, 1) passes; (2, 1) fails and prints both
    // parts.
    const QPoint offset = d.frameGeometry().center() - frame.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QString("off centre by %1,%2").arg(offset.x()).arg(offset.y())));

    // Each of the three tabs shows its text, and the page widget behind it carries the same string
    // as its object name.
    QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->count(), 3);
    const char* const tabs[] = {"General", "Type", "Actions"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->tabText(i), QString(tabs[i]));
        QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->widget(i)->objectName(), QString(tabs[i]));
    }
    QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->currentIndex(), kGeneral);

    // Every control with its label, its page and its initial text.
    const struct {
        // Each row gives a control, its expected object name, the text of its buddy label and the
        // page that must contain it. The loop below checks all of them the same way.
        QWidget* control;
        const char* name;
        const char* label;
        int page;
    } controls[] = {
        {Widget<QLineEdit>(&d, "Label_txt"), "Label_txt", "Label:", kGeneral},
        {Widget<QLineEdit>(&d, "Host_txt"), "Host_txt", "Host Address:", kGeneral},
        {Widget<QLineEdit>(&d, "Username_txt"), "Username_txt", "Username:", kGeneral},
        {Widget<QLineEdit>(&d, "Password_txt"), "Password_txt", "Password:", kGeneral},
        {Widget<QPlainTextEdit>(&d, "Comments_txt"), "Comments_txt", "Comments:", kGeneral},
        {Widget<QComboBox>(&d, "Protocol_cmbo"), "Protocol_cmbo", "Protocol:", kType},
        {Widget<QLineEdit>(&d, "Port_txt"), "Port_txt", "Port:", kType},
        {Widget<QComboBox>(&d, "ConnectionType_cmbo"), "ConnectionType_cmbo",
         "Connection type:", kType},
        {Widget<QComboBox>(&d, "TransferType_cmbo"), "TransferType_cmbo", "Transfer type:", kType},
        {Widget<QLineEdit>(&d, "KeyFile_txt"), "KeyFile_txt", "Key file:", kType},
        {Widget<QLineEdit>(&d, "DefaultRemoteFolder_txt"), "DefaultRemoteFolder_txt",
         "When client connects, switch to remote folder:", kActions},
        {Widget<QLineEdit>(&d, "DefaultLocalFolder_txt"), "DefaultLocalFolder_txt",
         "When client connects, switch to local folder:", kActions},
    };
    for (const auto& c : controls) {
        // A missing control fails here, with its name as the message, before any call is made on
        // it.
        QVERIFY2(c.control != nullptr, c.name);
        QCOMPARE(c.control->objectName(), QString(c.name));
        QLabel* label = LabelOf(d, c.control);
        QVERIFY2(label != nullptr, c.name);
        QCOMPARE(label->text(), QString(c.label));
        // The accessible name must be the label without its last character, the colon. "Host
        // Address:" must give "Host Address".
        QCOMPARE(c.control->accessibleName(), QString(c.label).chopped(1));
        QVERIFY2(Widget<QTabWidget>(&d, "PageControl1")->widget(c.page)->isAncestorOf(c.control),
                 c.name);
        // Only line edits have their text checked in the loop: Port_txt must start at "21" and
        // every other one empty. Comments_txt is checked after the loop and the combo boxes
        // further down.
        if (auto* box = qobject_cast<QLineEdit*>(c.control)) {
            QCOMPARE(box->text(), QString(box == Widget<QLineEdit>(&d, "Port_txt") ? "21" : ""));
        }
    }
    QVERIFY(Widget<QPlainTextEdit>(&d, "Comments_txt")->toPlainText().isEmpty());
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->echoMode(), QLineEdit::Password);
    QCOMPARE(Widget<QLineEdit>(&d, "Label_txt")->echoMode(), QLineEdit::Normal);

    // The radio buttons must sit directly in the group box titled Authentication. The button group
    // gives Regular id 0 and Anonymous id 1, the numbers every checkedId comparison in the other
    // tests relies on.
    auto* group =
        qobject_cast<QGroupBox*>(Widget<QRadioButton>(&d, "Regular_radio")->parentWidget());
    QVERIFY(group != nullptr);
    QCOMPARE(group->title(), QString("Authentication"));
    QCOMPARE(Widget<QRadioButton>(&d, "Regular_radio")->text(), QString("Regular"));
    QCOMPARE(Widget<QRadioButton>(&d, "Anonymous_radio")->text(), QString("Anonymous"));
    QCOMPARE(Widget<QButtonGroup>(&d, "Authentication_radio")
                 ->id(Widget<QRadioButton>(&d, "Regular_radio")),
             0);
    QCOMPARE(Widget<QButtonGroup>(&d, "Authentication_radio")
                 ->id(Widget<QRadioButton>(&d, "Anonymous_radio")),
             1);
    QCOMPARE(Widget<QButtonGroup>(&d, "Authentication_radio")->checkedId(), 0);
    QVERIFY(Widget<QLineEdit>(&d, "Username_txt")->isEnabled());
    QVERIFY(Widget<QLineEdit>(&d, "Password_txt")->isEnabled());
    // An enabled username box is painted white. anonymousSwitching checks that it turns grey when
    // disabled and white again afterwards.
    QCOMPARE(Background(Widget<QLineEdit>(&d, "Username_txt")), kWhite);

    // A new site connects passively: active connections fail behind the NAT and firewalls most
    // users sit behind.
    const struct {
        // Each row holds a list, its entries in order and its starting index. ConnectionType_cmbo
        // starts at index 1, PASSIVE. None of the lists can be typed into.
        QComboBox* list;
        QStringList entries;
        int initial;
    } lists[] = {
        {Widget<QComboBox>(&d, "Protocol_cmbo"), {"FTP", "SFTP"}, 0},
        {Widget<QComboBox>(&d, "ConnectionType_cmbo"), {"ACTIVE", "PASSIVE"}, 1},
        {Widget<QComboBox>(&d, "TransferType_cmbo"), {"Auto", "ASCII", "Binary"}, 0},
    };
    for (const auto& l : lists) {
        QStringList entries;
        for (int i = 0; i < l.list->count(); ++i) {
            entries << l.list->itemText(i);
        }
        QCOMPARE(entries, l.entries);
        QCOMPARE(l.list->currentIndex(), l.initial);
        QVERIFY(!l.list->isEditable());
    }

    // The browse button lives on the Actions page next to the local folder box. It has no text, so
    // it is identified by its accessible name and must carry an icon.
    QVERIFY(Widget<QTabWidget>(&d, "PageControl1")
                ->widget(kActions)
                ->isAncestorOf(Widget<QToolButton>(&d, "SpeedButton2")));
    QCOMPARE(Widget<QToolButton>(&d, "SpeedButton2")->accessibleName(), QString("Browse"));
    QVERIFY(!Widget<QToolButton>(&d, "SpeedButton2")->icon().isNull());

    // OK and Cancel below the tabs, at the right.
    QCOMPARE(Widget<QPushButton>(&d, "Button2")->text(), QString("OK"));
    QCOMPARE(Widget<QPushButton>(&d, "Button3")->text(), QString("Cancel"));
    // OK must sit at or below the bottom of the tab widget, on the same row as Cancel and to its
    // left.
    QVERIFY(Widget<QPushButton>(&d, "Button2")->y() >=
            Widget<QTabWidget>(&d, "PageControl1")->geometry().bottom());
    QCOMPARE(Widget<QPushButton>(&d, "Button2")->y(), Widget<QPushButton>(&d, "Button3")->y());
    QVERIFY(Widget<QPushButton>(&d, "Button2")->geometry().right() <
            Widget<QPushButton>(&d, "Button3")->x());
    // Cancel's right edge must lie within the last 30 pixels of the dialog and OK must start past
    // the middle. Together these keep both buttons at the right.
    QVERIFY(Widget<QPushButton>(&d, "Button3")->geometry().right() > d.width() - 30);
    QVERIFY(Widget<QPushButton>(&d, "Button2")->x() > d.width() / 2);
}

// Each row gives what the first failing check must report and which tab it must show. The rows
// with several faults fix the order of the checks: label, host, user, password, port, and the
// local folder last.
void SitePropertiesTest::refusedInput_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("missingLocalFolder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tab");

    const QString label = "Please enter a valid site label.";
    const QString host = "Please enter a valid site host/IP.";
    const QString user = "Please enter a valid Username.";
    const QString password = "Please enter a valid password.";
    const QString port = "Please enter a valid port number.";
    const QString local = "Please enter a valid local directory.";
    // With everything empty only the label message appears, and it stays on General.
    QTest::newRow("everything empty") << ""
                                      << ""
                                      << ""
                                      << "" << false << "" << false << label << kGeneral;
    QTest::newRow("label empty") << ""
                                 << "h"
                                 << "u"
                                 << "p" << false << "21" << false << label << kGeneral;
    // Host is empty, user and password are empty, the port is 0 and the local folder is missing,
    // yet the host message wins. So host is checked before all of those.
    QTest::newRow("host empty") << "Work"
                                << ""
                                << ""
                                << "" << false << "0" << true << host << kGeneral;
    // A label of one space passes the label check, so the host message follows.
    QTest::newRow("blank label, host empty") << " "
                                             << ""
                                             << "u"
                                             << "p" << false << "21" << false << host << kGeneral;
    QTest::newRow("user empty") << "Work"
                                << "h"
                                << ""
                                << "" << false << "21" << false << user << kGeneral;
    QTest::newRow("password empty") << "Work"
                                    << "h"
                                    << "u"
                                    << "" << false << "21" << false << password << kGeneral;
    // An empty port together with a missing local folder reports the port. So the port is checked
    // before the local folder, and the dialog switches to Type.
    QTest::newRow("port empty") << "Work"
                                << "h"
                                << "u"
                                << "p" << false << "" << true << port << kType;
    // Both 0 and 70000 are refused, while 21 and 2121 are saved elsewhere in this file.
    QTest::newRow("port 0") << "Work"
                            << "h"
                            << "u"
                            << "p" << false << "0" << false << port << kType;
    QTest::newRow("port 70000") << "Work"
                                << "h"
                                << "u"
                                << "p" << false << "70000" << false << port << kType;
    // "2a1" is set directly, bypassing the key filter. It is refused as a whole, not reduced to
    // "21" as typing it would do (see portFilterDropsTypedLetters).
    QTest::newRow("port pasted with a letter") << "Work"
                                               << "h"
                                               << "u"
                                               << "p" << false << "2a1" << false << port << kType;
    // Under Anonymous the empty user and password pass, so the empty port is the first fault.
    QTest::newRow("anonymous, port empty") << "Work"
                                           << "h"
                                           << ""
                                           << "" << true << "" << false << port << kType;
    QTest::newRow("local folder missing") << "Work"
                                          << "h"
                                          << "u"
                                          << "p" << false << "21" << true << local << kActions;
    // Anonymous again skips user and password, the port 21 passes, and the local folder check
    // reports on Actions.
    QTest::newRow("anonymous, local folder missing")
        << "Work"
        << "h"
        << ""
        << "" << true << "21" << true << local << kActions;
}

void SitePropertiesTest::refusedInput() {
    QFETCH(QString, label);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, anonymous);
    QFETCH(QString, port);
    QFETCH(bool, missingLocalFolder);
    QFETCH(QString, message);
    QFETCH(int, tab);
    // The missing folder is a path under temp_ that is never created. Rows without that fault
    // leave the box empty, which passes (see the "empty" row of localFolder).
    const QString localFolder = missingLocalFolder ? Q(temp_->Path() / "missing") : QString();

    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    Retype(Widget<QLineEdit>(&d, "Label_txt"), label);
    Retype(Widget<QLineEdit>(&d, "Host_txt"), host);
    Retype(Widget<QLineEdit>(&d, "Username_txt"), user);
    Retype(Widget<QLineEdit>(&d, "Password_txt"), password);
    // The comment is typed key by key so the test can show afterwards that a refusal keeps it.
    Widget<QPlainTextEdit>(&d, "Comments_txt")->setFocus();
    QTest::keyClicks(Widget<QPlainTextEdit>(&d, "Comments_txt"), "a note");
    if (anonymous) {
        QTest::mouseClick(Widget<QRadioButton>(&d, "Anonymous_radio"), Qt::LeftButton);
        QVERIFY(Widget<QRadioButton>(&d, "Anonymous_radio")->isChecked());
    }
    QVERIFY(ShowTab(d, kType));
    Widget<QLineEdit>(&d, "Port_txt")
        ->setText(port);  // as pasted: the key filter sees no typed keys
    // A non-default transfer type, to show that a refusal leaves list choices as they were.
    Choose(Widget<QComboBox>(&d, "TransferType_cmbo"), 1);
    QVERIFY(ShowTab(d, kActions));
    // A remote folder that does not exist is set on every row, and no row expects a message for
    // it. newSiteRoundTrip saves one the same way, so remote folders are not checked for
    // existence.
    Retype(Widget<QLineEdit>(&d, "DefaultRemoteFolder_txt"), "/pub/missing");
    Retype(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt"), localFolder);
    // OK pressed on a tab other than the one the problem shows.
    QVERIFY(ShowTab(d, tab == kActions ? kType : kActions));

    // The catcher is made before the click so it can catch the box the click opens. Wait failing
    // means no box appeared.
    kt::MessageBoxCatcher box;
    QTest::mouseClick(Widget<QPushButton>(&d, "Button2"), Qt::LeftButton);
    QVERIFY(box.Wait());
    QCOMPARE(box.Caption(), QString("Error"));
    QCOMPARE(box.Text(), message);
    // The refusal switches to the tab holding the faulty field. It was pressed from another tab,
    // so the switch is what is being seen.
    QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->currentIndex(), tab);
    QVERIFY(d.isVisible());
    // A result of 0 is neither Accepted nor Rejected: the dialog stays open, and no sites.dat was
    // created.
    QCOMPARE(d.result(), 0);
    QVERIFY(!fs::exists(SitesFile()));

    // The input as it was typed.
    QCOMPARE(Widget<QLineEdit>(&d, "Label_txt")->text(), label);
    QCOMPARE(Widget<QLineEdit>(&d, "Host_txt")->text(), host);
    QCOMPARE(Widget<QLineEdit>(&d, "Username_txt")->text(), user);
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->text(), password);
    QCOMPARE(Widget<QPlainTextEdit>(&d, "Comments_txt")->toPlainText(), QString("a note"));
    QCOMPARE(Widget<QButtonGroup>(&d, "Authentication_radio")->checkedId(), anonymous ? 1 : 0);
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), port);
    QCOMPARE(Widget<QComboBox>(&d, "TransferType_cmbo")->currentIndex(), 1);
    QCOMPARE(Widget<QLineEdit>(&d, "DefaultRemoteFolder_txt")->text(), QString("/pub/missing"));
    QCOMPARE(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt")->text(), localFolder);
}

// The port box starts as "21", so End and two Backspaces empty it. Typing "2a1" yields "21".
// Typing " -+.xZ0" adds only the "0", giving "210". Home and Delete then remove the first digit,
// giving "10", so editing keys still pass the filter.
void SitePropertiesTest::portFilterDropsTypedLetters() {
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    QVERIFY(ShowTab(d, kType));
    Widget<QLineEdit>(&d, "Port_txt")->setFocus();
    QTest::keyClick(Widget<QLineEdit>(&d, "Port_txt"), Qt::Key_End);
    QTest::keyClick(Widget<QLineEdit>(&d, "Port_txt"), Qt::Key_Backspace);
    QTest::keyClick(Widget<QLineEdit>(&d, "Port_txt"), Qt::Key_Backspace);
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString(""));
    QTest::keyClicks(Widget<QLineEdit>(&d, "Port_txt"), "2a1");
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString("21"));
    QTest::keyClicks(Widget<QLineEdit>(&d, "Port_txt"), " -+.xZ0");
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString("210"));
    QTest::keyClick(Widget<QLineEdit>(&d, "Port_txt"), Qt::Key_Home);
    QTest::keyClick(Widget<QLineEdit>(&d, "Port_txt"), Qt::Key_Delete);
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString("10"));
}

// Choosing Anonymous empties the username but keeps the password, and disables and greys both
// boxes. Choosing Regular enables them and turns them white again, but does not bring the username
// back.
void SitePropertiesTest::anonymousSwitching() {
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    Retype(Widget<QLineEdit>(&d, "Username_txt"), "bob");
    Retype(Widget<QLineEdit>(&d, "Password_txt"), "secret");
    QCOMPARE(Background(Widget<QLineEdit>(&d, "Username_txt")), kWhite);
    QCOMPARE(Background(Widget<QLineEdit>(&d, "Password_txt")), kWhite);

    QTest::mouseClick(Widget<QRadioButton>(&d, "Anonymous_radio"), Qt::LeftButton);
    QCOMPARE(Widget<QButtonGroup>(&d, "Authentication_radio")->checkedId(), 1);
    QCOMPARE(Widget<QLineEdit>(&d, "Username_txt")->text(), QString(""));
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->text(), QString("secret"));
    for (QLineEdit* box :
         {Widget<QLineEdit>(&d, "Username_txt"), Widget<QLineEdit>(&d, "Password_txt")}) {
        QVERIFY(!box->isEnabled());
        QCOMPARE(Background(box), kGrey);
    }

    QTest::mouseClick(Widget<QRadioButton>(&d, "Regular_radio"), Qt::LeftButton);
    QCOMPARE(Widget<QButtonGroup>(&d, "Authentication_radio")->checkedId(), 0);
    QCOMPARE(Widget<QLineEdit>(&d, "Username_txt")->text(), QString(""));  // not brought back
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->text(), QString("secret"));
    for (QLineEdit* box :
         {Widget<QLineEdit>(&d, "Username_txt"), Widget<QLineEdit>(&d, "Password_txt")}) {
        QVERIFY(box->isEnabled());
        QCOMPARE(Background(box), kWhite);
    }
}

void SitePropertiesTest::anonymousSiteSaved() {
    // Empty user and password pass when anonymous.
    auto dialog = Open();
    // A first anonymous site with user and password never typed. ClickOk returning an empty string
    // is taken as no message box having appeared.
    Retype(Widget<QLineEdit>(dialog, "Label_txt"), "Mirror");
    Retype(Widget<QLineEdit>(dialog, "Host_txt"), "mirror.example.org");
    QTest::mouseClick(Widget<QRadioButton>(dialog, "Anonymous_radio"), Qt::LeftButton);
    QCOMPARE(ClickOk(*dialog), QString());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // A user typed before the switch is dropped; the password is kept.
    dialog = Open();
    Retype(Widget<QLineEdit>(dialog, "Label_txt"), "Guest");
    Retype(Widget<QLineEdit>(dialog, "Host_txt"), "guest.example.org");
    Retype(Widget<QLineEdit>(dialog, "Username_txt"), "bob");
    Retype(Widget<QLineEdit>(dialog, "Password_txt"), "me@example.org");
    QTest::mouseClick(Widget<QRadioButton>(dialog, "Anonymous_radio"), Qt::LeftButton);
    QCOMPARE(ClickOk(*dialog), QString());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // Both sites were saved into one file in turn and load back in that order, so index 0 is
    // Mirror. Anonymous is stored as authenticationType "1", the same number as the radio button's
    // id. The password typed before the switch to Anonymous is saved.
    const kovra::SiteList list = Load();
    QVERIFY2(list.report.Ok(), list.report.status.FullText().c_str());
    QCOMPARE(list.sites.size(), std::size_t(2));
    QCOMPARE(list.sites[0].label, std::string("Mirror"));
    QCOMPARE(list.sites[0].username, std::string(""));
    QCOMPARE(list.sites[0].password, std::string(""));
    QCOMPARE(list.sites[0].authenticationType, std::string("1"));
    QCOMPARE(list.sites[1].username, std::string(""));
    QCOMPARE(list.sites[1].password, std::string("me@example.org"));
    QCOMPARE(list.sites[1].authenticationType, std::string("1"));
}

// The local folder exists under temp_, outside the data folder, so the local folder check passes.
// The remote folder is never checked.
void SitePropertiesTest::newSiteRoundTrip() {
    const fs::path local = temp_->Path() / "downloads";
    fs::create_directory(local);
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    Retype(Widget<QLineEdit>(&d, "Label_txt"), "Work server");
    Retype(Widget<QLineEdit>(&d, "Host_txt"), "ftp.example.org");
    Retype(Widget<QLineEdit>(&d, "Username_txt"), "bob");
    Retype(Widget<QLineEdit>(&d, "Password_txt"), "p@ss word");
    Widget<QPlainTextEdit>(&d, "Comments_txt")->setFocus();
    QTest::keyClicks(Widget<QPlainTextEdit>(&d, "Comments_txt"), "line one");
    // Return in the comments box adds a line break. It is saved as "\n" in the expected record,
    // not taken as OK.
    QTest::keyClick(Widget<QPlainTextEdit>(&d, "Comments_txt"), Qt::Key_Return);
    QTest::keyClicks(Widget<QPlainTextEdit>(&d, "Comments_txt"), "line two");
    QVERIFY(ShowTab(d, kType));
    Retype(Widget<QLineEdit>(&d, "Port_txt"), "2121");
    Choose(Widget<QComboBox>(&d, "ConnectionType_cmbo"), 1);
    Choose(Widget<QComboBox>(&d, "TransferType_cmbo"), 1);
    QCOMPARE(Widget<QComboBox>(&d, "ConnectionType_cmbo")->currentText(), QString("PASSIVE"));
    QCOMPARE(Widget<QComboBox>(&d, "TransferType_cmbo")->currentText(), QString("ASCII"));
    QVERIFY(ShowTab(d, kActions));
    Retype(Widget<QLineEdit>(&d, "DefaultRemoteFolder_txt"), "/pub/incoming");
    Retype(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt"), Q(local));

    QCOMPARE(ClickOk(d), QString());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());

    const kovra::SiteList list = Load();
    QVERIFY2(list.report.Ok(), list.report.status.FullText().c_str());
    QCOMPARE(list.sites.size(), std::size_t(1));
    // The first site in an empty file gets ID "0". ASCII is stored as "A", FTP as protocol "0" and
    // Regular as authenticationType "0". Encryption and charset were not touched and are stored as
    // PLAIN and Auto. Comparing the whole record also catches any field written that the test did
    // not set.
    kovra::SiteRecord expected;
    expected.id = "0";
    expected.label = "Work server";
    expected.host = "ftp.example.org";
    expected.port = "2121";
    expected.username = "bob";
    expected.password = "p@ss word";
    expected.comments = "line one\nline two";
    expected.protocolType = "0";
    expected.connectionType = "PASSIVE";
    expected.transferType = "A";
    expected.defaultRemoteFolder = "/pub/incoming";
    expected.defaultLocalFolder = local.string();
    expected.authenticationType = "0";
    expected.encryption = "PLAIN";
    expected.charset = "Auto";
    QCOMPARE(list.sites[0], expected);
    // Stored encrypted, not as typed.
    QVERIFY(ReadFile(SitesFile()).find("ss word") == std::string::npos);
}

// The connection type is stored as the list text. The transfer type is stored as a letter: "A" for
// ASCII, and "I" for both Auto and Binary. So two of the three rows share the same stored value.
void SitePropertiesTest::choicesStored_data() {
    QTest::addColumn<int>("connection");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("connectionText");
    QTest::addColumn<QString>("transferText");
    QTest::newRow("Auto, ACTIVE") << 0 << 0 << "ACTIVE"
                                  << "I";
    QTest::newRow("ASCII, PASSIVE") << 1 << 1 << "PASSIVE"
                                    << "A";
    QTest::newRow("Binary, ACTIVE") << 0 << 2 << "ACTIVE"
                                    << "I";
}

// Only the two lists change after FillGood. The last two checks show the filled site keeps port
// "21" and FTP, stored as "0".
void SitePropertiesTest::choicesStored() {
    QFETCH(int, connection);
    QFETCH(int, transfer);
    QFETCH(QString, connectionText);
    QFETCH(QString, transferText);
    auto dialog = Open();
    FillGood(*dialog, "Choices");
    QVERIFY(ShowTab(*dialog, kType));
    Choose(Widget<QComboBox>(dialog, "ConnectionType_cmbo"), connection);
    Choose(Widget<QComboBox>(dialog, "TransferType_cmbo"), transfer);
    QCOMPARE(ClickOk(*dialog), QString());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    const kovra::SiteList list = Load();
    QCOMPARE(list.sites.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(list.sites[0].connectionType), connectionText);
    QCOMPARE(QString::fromStdString(list.sites[0].transferType), transferText);
    QCOMPARE(list.sites[0].protocolType, std::string("0"));
    QCOMPARE(list.sites[0].port, std::string("21"));
}

// Each choice is stored and shown again; implicit TLS moves the default port to 990 and back, and
// leaves a port the user typed alone.
void SitePropertiesTest::encryptionChoice() {
    // The stored text for each Encryption_cmbo index, from 0 to 3. Only index 3, IMPLICIT, moves
    // the default port to 990 as it is chosen.
    const char* texts[] = {"PLAIN", "EXPLICIT", "EXPLICIT_REQUIRED", "IMPLICIT"};
    // Each choice is saved as its own site in the same file, so site i of the load holds choice i.
    for (int choice = 0; choice < 4; ++choice) {
        auto dialog = Open();
        FillGood(*dialog, QString("Encrypted %1").arg(choice));
        QVERIFY(ShowTab(*dialog, kType));
        Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), choice);
        QCOMPARE(Widget<QLineEdit>(dialog, "Port_txt")->text(),
                 QString(choice == 3 ? "990" : "21"));
        QCOMPARE(ClickOk(*dialog), QString());
    }
    const kovra::SiteList list = Load();
    QCOMPARE(list.sites.size(), std::size_t(4));
    for (int choice = 0; choice < 4; ++choice) {
        QCOMPARE(list.sites[choice].encryption, std::string(texts[choice]));
        // Each stored site is reopened in a fresh dialog: the encryption index comes back, and so
        // does the stored port, "990" only for the implicit site.
        auto edit = Open();
        edit->EditSite(list.sites[choice]);
        QCOMPARE(Widget<QComboBox>(edit, "Encryption_cmbo")->currentIndex(), choice);
        QCOMPARE(Widget<QLineEdit>(edit, "Port_txt")->text(), QString(choice == 3 ? "990" : "21"));
    }

    // On a new dialog, choosing 3 turns 21 into 990 and choosing 2 turns it back into 21. A typed
    // 2990 is then left alone when 3 is chosen again.
    auto dialog = Open();
    QVERIFY(ShowTab(*dialog, kType));
    Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), 3);
    QCOMPARE(Widget<QLineEdit>(dialog, "Port_txt")->text(), QString("990"));
    Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), 2);
    QCOMPARE(Widget<QLineEdit>(dialog, "Port_txt")->text(), QString("21"));
    Widget<QLineEdit>(dialog, "Port_txt")->setText("2990");
    Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), 3);
    QCOMPARE(Widget<QLineEdit>(dialog, "Port_txt")->text(), QString("2990"));
    // Already on 990 before implicit TLS is chosen: it stays 990.
    Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), 1);
    // Set while on EXPLICIT, so the port is already 990 before IMPLICIT is chosen. It must stay
    // 990.
    Widget<QLineEdit>(dialog, "Port_txt")->setText("990");
    Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), 3);
    QCOMPARE(Widget<QLineEdit>(dialog, "Port_txt")->text(), QString("990"));
}

void SitePropertiesTest::prefillFromQuickConnectBar() {
    // An existing site first, so the prefilled one must be appended after it with the next ID,
    // "1".
    QVERIFY(kovra::AppendSite(data_, SampleSite("first"), key_).Ok());
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    // Prefill takes host, username, password and port in that order, as the checks below show. The
    // label stays empty and the lists keep their defaults, so the user must still name the site.
    d.Prefill({"ftp.example.org", "bob", "secret", "2121"});
    QVERIFY(d.IsNewSite());
    QCOMPARE(Widget<QLineEdit>(&d, "Host_txt")->text(), QString("ftp.example.org"));
    QCOMPARE(Widget<QLineEdit>(&d, "Username_txt")->text(), QString("bob"));
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->text(), QString("secret"));
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString("2121"));
    QCOMPARE(Widget<QLineEdit>(&d, "Label_txt")->text(), QString(""));
    QCOMPARE(Widget<QComboBox>(&d, "TransferType_cmbo")->currentIndex(), 0);
    QCOMPARE(Widget<QComboBox>(&d, "ConnectionType_cmbo")->currentText(), QString("PASSIVE"));
    Retype(Widget<QLineEdit>(&d, "Label_txt"), "From the bar");
    QCOMPARE(ClickOk(d), QString());
    QCOMPARE(d.result(), int(QDialog::Accepted));

    const kovra::SiteList list = Load();
    QCOMPARE(list.sites.size(), std::size_t(2));
    QCOMPARE(list.sites[0].label, std::string("first"));
    const kovra::SiteRecord& added = list.sites[1];
    QCOMPARE(added.id, std::string("1"));
    QCOMPARE(added.label, std::string("From the bar"));
    QCOMPARE(added.host, std::string("ftp.example.org"));
    QCOMPARE(added.username, std::string("bob"));
    QCOMPARE(added.password, std::string("secret"));
    QCOMPARE(added.port, std::string("2121"));
    QCOMPARE(added.connectionType, std::string("PASSIVE"));
}

// Two stored sites; the first is edited. The second must come back unchanged and the first must
// keep its ID and position.
void SitePropertiesTest::editKeepsPosition() {
    QVERIFY(kovra::AppendSite(data_, SampleSite("alpha"), key_).Ok());
    QVERIFY(kovra::AppendSite(data_, SampleSite("beta"), key_).Ok());
    const kovra::SiteList before = Load();
    QCOMPARE(before.sites.size(), std::size_t(2));

    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    d.EditSite(before.sites[0]);
    QVERIFY(!d.IsNewSite());
    QCOMPARE(d.SiteId(), std::string("0"));
    QCOMPARE(Widget<QLineEdit>(&d, "Label_txt")->text(), QString("alpha"));
    QCOMPARE(Widget<QLineEdit>(&d, "Host_txt")->text(), QString("alpha.example.org"));
    QCOMPARE(Widget<QLineEdit>(&d, "Username_txt")->text(), QString("user-alpha"));
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->text(), QString("pw-alpha"));
    QCOMPARE(Widget<QPlainTextEdit>(&d, "Comments_txt")->toPlainText(), QString("about alpha"));
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString("21"));
    Retype(Widget<QLineEdit>(&d, "Host_txt"), "new.example.org");
    QCOMPARE(ClickOk(d), QString());
    QCOMPARE(d.result(), int(QDialog::Accepted));

    const kovra::SiteList after = Load();
    QCOMPARE(after.sites.size(), std::size_t(2));
    // The expected record is the record read before the edit with only the host changed. Comparing
    // whole records shows the round trip through the dialog changed nothing else.
    kovra::SiteRecord expected = before.sites[0];
    expected.host = "new.example.org";
    QCOMPARE(after.sites[0], expected);
    QCOMPARE(after.sites[1], before.sites[1]);
}

void SitePropertiesTest::editShowsStoredChoices() {
    // A stored anonymous site with a password still set. On edit the password must be shown but
    // disabled, like after the switch in anonymousSwitching.
    kovra::SiteValues anonymous = SampleSite("mirror");
    anonymous.username.clear();
    anonymous.authentication = kovra::AuthenticationChoice::kAnonymous;
    anonymous.connection = kovra::ConnectionChoice::kPassive;
    anonymous.transfer = kovra::TransferChoice::kAuto;  // stored as "I"
    // Port 990 with no encryption chosen. It must be shown exactly as stored, not reset to 21.
    anonymous.port = "990";
    anonymous.comments = "first\nsecond";
    QVERIFY(kovra::AppendSite(data_, anonymous, key_).Ok());
    kovra::SiteValues ascii = SampleSite("text");
    ascii.transfer = kovra::TransferChoice::kAscii;
    ascii.connection = kovra::ConnectionChoice::kActive;
    QVERIFY(kovra::AppendSite(data_, ascii, key_).Ok());
    const kovra::SiteList list = Load();
    QCOMPARE(list.sites.size(), std::size_t(2));

    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    d.EditSite(list.sites[0]);
    QCOMPARE(d.SiteId(), std::string("0"));
    QVERIFY(Widget<QRadioButton>(&d, "Anonymous_radio")->isChecked());
    QCOMPARE(Widget<QLineEdit>(&d, "Username_txt")->text(), QString(""));
    QCOMPARE(Widget<QLineEdit>(&d, "Password_txt")->text(), QString("pw-mirror"));
    for (QLineEdit* box :
         {Widget<QLineEdit>(&d, "Username_txt"), Widget<QLineEdit>(&d, "Password_txt")}) {
        QVERIFY(!box->isEnabled());
        QCOMPARE(Background(box), kGrey);
    }
    QCOMPARE(Widget<QPlainTextEdit>(&d, "Comments_txt")->toPlainText(), QString("first\nsecond"));
    QCOMPARE(Widget<QComboBox>(&d, "Protocol_cmbo")->currentIndex(), 0);
    QCOMPARE(Widget<QComboBox>(&d, "ConnectionType_cmbo")->currentText(), QString("PASSIVE"));
    // Auto was stored as "I", the same letter Binary is stored as, so the dialog shows Binary on
    // edit.
    QCOMPARE(Widget<QComboBox>(&d, "TransferType_cmbo")->currentText(), QString("Binary"));
    QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), QString("990"));

    dialog = Open();
    dialog->EditSite(list.sites[1]);
    QCOMPARE(dialog->SiteId(), std::string("1"));
    // The second site is Regular: its boxes are enabled and white, and ACTIVE and ASCII come back
    // from their stored forms.
    QVERIFY(Widget<QRadioButton>(dialog, "Regular_radio")->isChecked());
    QVERIFY(Widget<QLineEdit>(dialog, "Username_txt")->isEnabled());
    QCOMPARE(Background(Widget<QLineEdit>(dialog, "Username_txt")), kWhite);
    QCOMPARE(Widget<QComboBox>(dialog, "ConnectionType_cmbo")->currentText(), QString("ACTIVE"));
    QCOMPARE(Widget<QComboBox>(dialog, "TransferType_cmbo")->currentText(), QString("ASCII"));
}

void SitePropertiesTest::editOfDeletedSiteRefused() {
    QVERIFY(kovra::AppendSite(data_, SampleSite("alpha"), key_).Ok());
    QVERIFY(kovra::AppendSite(data_, SampleSite("beta"), key_).Ok());
    const kovra::SiteList list = Load();
    auto dialog = Open();
    // The dialog is opened on site "1" before that site is removed from the file behind it.
    dialog->EditSite(list.sites[1]);
    // Deleted meanwhile, by another window of the program.
    QVERIFY(kovra::DeleteSite(data_, "1").Ok());
    // The file as it stands after the deletion. The refused save must leave these bytes exactly as
    // they are.
    const std::string before = ReadFile(SitesFile());

    kt::MessageBoxCatcher box;
    QTest::mouseClick(Widget<QPushButton>(dialog, "Button2"), Qt::LeftButton);
    QVERIFY(box.Wait());
    QCOMPARE(box.Caption(), QString("Error"));
    // The error names the missing ID in quotes, and the dialog stays open so the input is not
    // lost.
    QVERIFY2(box.Text().contains("no site with the ID \"1\""), qPrintable(box.Text()));
    QVERIFY(dialog->isVisible());
    QCOMPARE(ReadFile(SitesFile()), before);
}

void SitePropertiesTest::encryptionFailureRefused() {
    // Without a key nothing can be encrypted.
    SitePropertiesDialog dialog(data_, kovra::ExchangeKey(), nullptr);
    // Shown and exposed directly, since Open always passes the test's key.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    FillGood(dialog, "Work");
    // OK is pressed from Actions, so a switch to General is visible if it happens.
    QVERIFY(ShowTab(dialog, kActions));
    kt::MessageBoxCatcher box;
    QTest::mouseClick(Widget<QPushButton>(&dialog, "Button2"), Qt::LeftButton);
    QVERIFY(box.Wait());
    QCOMPARE(box.Caption(), QString("Error"));
    QVERIFY2(box.Text().startsWith("Failed to encrypt string"), qPrintable(box.Text()));
    // OK shows the General tab before anything else.
    QCOMPARE(Widget<QTabWidget>(&dialog, "PageControl1")->currentIndex(), kGeneral);
    QVERIFY(dialog.isVisible());
    // The typed label is still there after the refusal, and no sites.dat was created.
    QCOMPARE(Widget<QLineEdit>(&dialog, "Label_txt")->text(), QString("Work"));
    QVERIFY(!fs::exists(SitesFile()));
}

void SitePropertiesTest::localFolder_data() {
    // "@" stands for the test's temporary folder, which holds the folder "sub", the file
    // "notes.txt" and the link "dangling" to nothing.
    QTest::addColumn<QString>("typed");
    // "accepted" says whether OK saves. "shown" is what the box must hold after OK in both cases:
    // one or more trailing separators are removed, and "/" stays "/". A file counts as an existing
    // entry; a link to nothing does not.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing separator") << "@/sub/" << true << "@/sub";
    QTest::newRow("two trailing separators") << "@/sub//" << true << "@/sub";
    QTest::newRow("no trailing separator") << "@/sub" << true << "@/sub";
    QTest::newRow("root") << "/" << true << "/";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("a file is an existing entry") << "@/notes.txt" << true << "@/notes.txt";
    QTest::newRow("missing") << "@/missing/" << false << "@/missing";
    QTest::newRow("link to nothing") << "@/dangling" << false << "@/dangling";
}

void SitePropertiesTest::localFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    const fs::path root = temp_->Path();
    fs::create_directory(root / "sub");
    WriteFile(root / "notes.txt", "notes");
    // The link's target "nowhere" is never created, so the link exists but leads to nothing.
    fs::create_symlink(root / "nowhere", root / "dangling");
    // "@" is replaced in both columns with the same temp_ path, so typed and shown paths agree.
    typed.replace("@", Q(root));
    shown.replace("@", Q(root));

    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    FillGood(d, "Local");
    QVERIFY(ShowTab(d, kActions));
    Retype(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt"), typed);
    // OK is pressed from Type, so a refusal's switch to Actions can be seen.
    QVERIFY(ShowTab(d, kType));
    kt::MessageBoxCatcher box;
    QTest::mouseClick(Widget<QPushButton>(&d, "Button2"), Qt::LeftButton);
    // Checked before the branch: the separators are stripped even when the folder is then refused,
    // as in the "missing" row.
    QCOMPARE(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt")->text(), shown);
    if (accepted) {
        // On accepted rows no box opened, so the catcher holds no text. The stored folder is the
        // stripped form.
        QCOMPARE(box.Text(), QString());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const kovra::SiteList list = Load();
        QCOMPARE(list.sites.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(list.sites[0].defaultLocalFolder), shown);
    } else {
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QCOMPARE(box.Text(), QString("Please enter a valid local directory."));
        QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->currentIndex(), kActions);
        QVERIFY(d.isVisible());
        QVERIFY(!fs::exists(SitesFile()));
    }
}

// Two folders outside the data folder. The chosen one has a space in its name, so the path reaches
// the box whole.
void SitePropertiesTest::folderPicker() {
    const fs::path start = temp_->Path() / "start";
    const fs::path chosen = temp_->Path() / "chosen folder";
    fs::create_directory(start);
    fs::create_directory(chosen);
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    QVERIFY(ShowTab(d, kActions));
    Retype(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt"), Q(start));

    // Cancelled: the field stays as it was.
    bool acted = false;
    QString title;
    // The handler runs on the picker once it is shown and sets acted. Rejecting it must leave the
    // box as typed.
    kt::WhenModalShows<QFileDialog>(
        [&title](QFileDialog& picker) {
            title = picker.windowTitle();
            picker.reject();
        },
        &acted);
    QTest::mouseClick(Widget<QToolButton>(&d, "SpeedButton2"), Qt::LeftButton);
    QVERIFY(acted);
    QCOMPARE(title, QString("Please select a folder:"));
    QCOMPARE(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt")->text(), Q(start));

    // A folder chosen by going into it in the picker and pressing its accept button. (Typing the
    // path races the picker's own completion of what is typed.)
    acted = false;
    bool clicked = false;
    kt::WhenModalShows<QFileDialog>(
        [&chosen, &clicked](QFileDialog& picker) {
            // Looks the Open button up in the picker's button box. If either is missing, the
            // picker is rejected and clicked stays false, so the test fails on that check instead
            // of waiting on a modal picker.
            auto* buttons = picker.findChild<QDialogButtonBox*>("buttonBox");
            QPushButton* open =
                buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (open == nullptr) {
                picker.reject();
                return;
            }
            // The picker is moved into the chosen folder and Open accepts it. The box must then
            // hold that folder's path.
            picker.setDirectory(Q(chosen));
            QTest::mouseClick(open, Qt::LeftButton);
            clicked = true;
        },
        &acted);
    QTest::mouseClick(Widget<QToolButton>(&d, "SpeedButton2"), Qt::LeftButton);
    QVERIFY(acted);
    QVERIFY(clicked);
    QCOMPARE(Widget<QLineEdit>(&d, "DefaultLocalFolder_txt")->text(), Q(chosen));
}

void SitePropertiesTest::damagedSitesFile_data() {
    QTest::addColumn<bool>("editing");
    // The damaged file is tested for both a new site and the edit of a site recorded in it.
    QTest::newRow("new site") << false;
    QTest::newRow("editing a site") << true;
}

void SitePropertiesTest::damagedSitesFile() {
    QFETCH(bool, editing);
    // A file that opens elements it never closes. CheckSitesFile must reject it, or the questions
    // below would never be asked.
    const std::string damaged = "<sites><site><Label>Old</Label><ID>0</ID>";
    WriteFile(SitesFile(), damaged);
    const kovra::Status check = kovra::CheckSitesFile(data_);
    QVERIFY(!check.Ok());

    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    // A record mirroring the one in the damaged file, ID "0", so saving takes the editing path.
    if (editing) {
        kovra::SiteRecord old;
        old.id = "0";
        old.label = "Old";
        old.port = "21";
        old.authenticationType = "0";
        d.EditSite(old);
    }
    FillGood(d, "Fresh");

    {
        // Answering No leaves the dialog open, leaves the damaged bytes in sites.dat and creates
        // no sites.dat.damaged. The question carries the check's full text and the file's path.
        kt::MessageBoxAnswers answers({QMessageBox::No});
        QTest::mouseClick(Widget<QPushButton>(&d, "Button2"), Qt::LeftButton);
        QVERIFY(answers.Wait());
        QCOMPARE(answers.Captions(), QStringList{"Confirmation"});
        QCOMPARE(answers.Texts()[0], QString::fromStdString(check.FullText()) + kSetAsideQuestion);
        QVERIFY2(answers.Texts()[0].contains(Q(SitesFile())), qPrintable(answers.Texts()[0]));
    }
    QVERIFY(d.isVisible());
    QCOMPARE(ReadFile(SitesFile()), damaged);
    QVERIFY(!fs::exists(data_ / "sites.dat.damaged"));

    {
        // A second box would be an error after the question; it is answered, and counted.
        kt::MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
        // Yes sets the file aside. The Ok answer handles an error box if one opens, and the
        // captions show that only the confirmation appeared.
        QTest::mouseClick(Widget<QPushButton>(&d, "Button2"), Qt::LeftButton);
        QCOMPARE(answers.Captions(), QStringList{"Confirmation"});
    }
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    // The damaged bytes are moved intact to sites.dat.damaged. The new sites.dat holds only the
    // filled site, with ID "0", for both the new and the editing row.
    QCOMPARE(ReadFile(data_ / "sites.dat.damaged"), damaged);
    const kovra::SiteList list = Load();
    QVERIFY2(list.report.Ok(), list.report.status.FullText().c_str());
    QCOMPARE(list.sites.size(), std::size_t(1));
    QCOMPARE(list.sites[0].id, std::string("0"));
    QCOMPARE(list.sites[0].label, std::string("Fresh"));
    QCOMPARE(list.sites[0].host, std::string("Fresh.example.org"));
}

// Return and keypad Enter each add a line break in the comments box, giving "one\n\ntwo". Neither
// closes the dialog or writes a file.
void SitePropertiesTest::enterInCommentsIsNewLine() {
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    FillGood(d, "Notes");
    Widget<QPlainTextEdit>(&d, "Comments_txt")->setFocus();
    QTest::keyClicks(Widget<QPlainTextEdit>(&d, "Comments_txt"), "one");
    QTest::keyClick(Widget<QPlainTextEdit>(&d, "Comments_txt"), Qt::Key_Return);
    QTest::keyClick(Widget<QPlainTextEdit>(&d, "Comments_txt"), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(Widget<QPlainTextEdit>(&d, "Comments_txt"), "two");
    QCOMPARE(Widget<QPlainTextEdit>(&d, "Comments_txt")->toPlainText(), QString("one\n\ntwo"));
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), 0);
    QVERIFY(!fs::exists(SitesFile()));

    // In a one-line box Enter is OK.
    Widget<QLineEdit>(&d, "Label_txt")->setFocus();
    // Return in a one-line box accepts the dialog with no message, and the comments are saved with
    // both line breaks.
    kt::MessageBoxCatcher box;
    QTest::keyClick(Widget<QLineEdit>(&d, "Label_txt"), Qt::Key_Return);
    QCOMPARE(box.Text(), QString());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const kovra::SiteList list = Load();
    QCOMPARE(list.sites.size(), std::size_t(1));
    QCOMPARE(list.sites[0].comments, std::string("one\n\ntwo"));
}

void SitePropertiesTest::leavingWritesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existingFile");
    // Four ways out: Cancel with no file yet, and Cancel, Escape and the window's close with an
    // existing site.
    QTest::newRow("Cancel, no file") << "Cancel" << false;
    QTest::newRow("Cancel") << "Cancel" << true;
    QTest::newRow("Escape") << "Escape" << true;
    QTest::newRow("close box") << "close" << true;
}

void SitePropertiesTest::leavingWritesNothing() {
    QFETCH(QString, how);
    QFETCH(bool, existingFile);
    std::string before;
    kovra::SiteList stored;
    if (existingFile) {
        QVERIFY(kovra::AppendSite(data_, SampleSite("kept"), key_).Ok());
        before = ReadFile(SitesFile());
        stored = Load();
    }
    auto dialog = Open();
    SitePropertiesDialog& d = *dialog;
    // With a file present, the stored site is edited, so a save would have rewritten it. Its bytes
    // must be the same afterwards.
    if (existingFile) {
        d.EditSite(stored.sites[0]);
    }
    FillGood(d, "Changed");
    if (how == "Cancel") {
        QTest::mouseClick(Widget<QPushButton>(&d, "Button3"), Qt::LeftButton);
    } else if (how == "Escape") {
        QTest::keyClick(Widget<QLineEdit>(&d, "Host_txt"), Qt::Key_Escape);
    } else {
        // Closes through the window handle, as the window's close box does.
        d.windowHandle()->close();
    }
    // Every way out ends Rejected and hidden, and no file is written or changed.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
    if (existingFile) {
        QCOMPARE(ReadFile(SitesFile()), before);
    } else {
        QVERIFY(!fs::exists(SitesFile()));
    }
}

QTEST_MAIN(SitePropertiesTest)
#include "SitePropertiesTest.moc"
