// The site manager through its widgets: the tree of sites.dat, its popup's rule, a site's round
// trip (added through the Site Properties dialog, edited, connected to a real pyftpdlib, renamed,
// deleted after the question), adding the quick-connect bar's connection, and a damaged file.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "FrameHarness.h"
#include "connection/LogView.h"
#include "frame/QuickConnectBar.h"
#include "local/LocalExplorer.h"
#include "settings/SiteStore.h"
#include "sites/SiteManager.h"
#include "sites/SitePropertiesDialog.h"
#include "sites/SiteTreeModel.h"

using kovra::SiteRecord;
using kovra::SiteValues;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::SiteManager;
using kovra::desktop::SitePropertiesDialog;
using kovra::test::FrameHarness;
using kovra::test::FtpServer;
using kovra::test::MessageBoxAnswers;
using kovra::test::MessageBoxCatcher;
using kovra::test::WaitFor;

using kovra::desktop::LocalExplorer;
using kovra::desktop::LogView;
using kovra::desktop::QuickConnectBar;
using kovra::test::ReadFile;
using kovra::test::Widget;

namespace {

namespace fs = std::filesystem;

// Acts on the next Site Properties dialog that opens, from inside its modal loop, and keeps what
// the dialog showed when it opened. Made before the gesture that opens it.
class OnSiteDialog {
  public:
    // Polling starts at construction, so the object must exist before the gesture that opens the
    // dialog; when the dialog is modal, the gesture may not return until the dialog closes, and
    // only a timer firing inside its loop can reach it.
    explicit OnSiteDialog(std::function<void(SitePropertiesDialog&)> act)
        : act_(std::move(act)), alive_(std::make_shared<bool>(true)) {
        Poll(10000);
    }
    // Once the object is gone, its shared_ptr member is destroyed too, so the weak_ptr held by any
    // pending timer expires and that timer returns without touching this.
    ~OnSiteDialog() { *alive_ = false; }
    // True once a dialog has been found and handed to the action within timeoutMs; a false result
    // after a gesture means no Site Properties dialog became the active modal widget.
    bool Wait(int timeoutMs = 10000) {
        return WaitFor([this] { return done_; }, timeoutMs);
    }
    // The four texts the dialog opened with: host, user, password, port.
    QStringList opened;

  private:
    // Schedules one check 20 ms ahead and, if it finds no dialog, schedules the next with 20 ms
    // less budget; the constructor's 10000 gives checks at 10000, 9980, … 0, that is 501 tries
    // over about ten seconds.
    void Poll(int remainingMs) {
        // The timer lambda captures this, which could dangle if the test scope ends first; the
        // weak copy is checked before this is used.
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(20, [this, alive, remainingMs] {
            if (alive.expired() || done_) {
                return;
            }
            // Only a visible Site Properties dialog that is the active modal widget counts; any
            // other modal window, such as a message box, is skipped and polling goes on.
            auto* dialog = qobject_cast<SitePropertiesDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible()) {
                // Read before the action runs, so opened keeps what the dialog showed on opening,
                // not what the action types into it.
                opened = {Widget<QLineEdit>(dialog, "Host_txt")->text(),
                          Widget<QLineEdit>(dialog, "Username_txt")->text(),
                          Widget<QLineEdit>(dialog, "Password_txt")->text(),
                          Widget<QLineEdit>(dialog, "Port_txt")->text()};
                // Set before the action, because the action closes the dialog; later timers then
                // stop at once and Wait sees the dialog as handled even while the action is still
                // inside it.
                done_ = true;
                act_(*dialog);
                return;
            }
            // When the budget is spent nothing more is scheduled and Wait stays false.
            if (remainingMs > 0) {
                Poll(remainingMs - 20);
            }
        });
    }

    std::function<void(SitePropertiesDialog&)> act_;
    bool done_ = false;
    std::shared_ptr<bool> alive_;
};

// Clears the box through key events, select all then Backspace, and types the text, so the dialog
// sees the edit as a user's keystrokes rather than a setText call.
void Retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Button2 is the button the tests press as OK; the dialog then runs its checks and saves.
void Ok(SitePropertiesDialog& dialog) {
    QTest::mouseClick(Widget<QPushButton>(&dialog, "Button2"), Qt::LeftButton);
}

// Button3 is the button the tests press as Cancel; nothing should be saved.
void Cancel(SitePropertiesDialog& dialog) {
    QTest::mouseClick(Widget<QPushButton>(&dialog, "Button3"), Qt::LeftButton);
}

// The port is a string, as the store keeps it, so a malformed value such as "21x" can be stored
// and reach the connect step; the connection is always set to passive.
SiteValues Values(const std::string& label, const std::string& host, const std::string& user,
                  const std::string& password, const std::string& port) {
    SiteValues values;
    values.label = label;
    values.host = host;
    values.username = user;
    values.password = password;
    values.port = port;
    values.connection = kovra::ConnectionChoice::kPassive;
    return values;
}

// The server's port number becomes the string the store expects, e.g. 2121 gives "2121".
SiteValues Values(const FtpServer& server, const std::string& label) {
    return Values(label, server.Host(), server.User(), server.Password(),
                  std::to_string(server.Port()));
}

}  // namespace

class SiteManagerTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test gets a new harness, so the first test can assert that its data folder has no
    // sites.dat yet.
    void init() { frame_ = std::make_unique<FrameHarness>(); }
    void cleanup() { frame_.reset(); }

    void withoutTheFileTheTreeHoldsItsRoot() {
        QCOMPARE(TreeTexts(), QStringList{"FTP Sites"});
        // The root must be expanded even when it has no children.
        QVERIFY(Widget<QTreeView>(&Sites(), "TreeView2")->isExpanded(Sites().Model()->RootIndex()));
        QVERIFY(!fs::exists(frame_->DataFolder() / "sites.dat"));
        // Site Manager on the toolbar shows the page.
        QCOMPARE(Widget<QTabWidget>(&frame_->Frame(), "Panel1")->currentIndex(), 0);
        // Before this the first page, index 0, is in front; the toolbar action brings the Site
        // Manager page forward.
        Widget<QAction>(&frame_->Frame(), "ToolButton8")->trigger();
        QCOMPARE(Widget<QTabWidget>(&frame_->Frame(), "Panel1")->currentWidget(), &Sites());
    }

    void popupNeedsASelectedSite() {
        Append(Values("one", "ftp.example.net", "joe", "secret", "21"));
        Sites().LoadSiteTree();
        Widget<QAction>(&frame_->Frame(), "ToolButton8")->trigger();
        // Order is Connect, New, Rename, Delete, Edit; with no site chosen only New stays enabled.
        const QList<bool> none = {false, true, false, false, false};
        QCOMPARE(PopupState(), none);  // nothing selected
        ClickNode(-1);
        QCOMPARE(PopupState(), none);  // the root
        ClickNode(0);
        QCOMPARE(PopupState(), (QList<bool>{true, true, true, true, true}));
        // The File menu's site entries follow the same rule.
        QMenu* file = Widget<QMenu>(&frame_->Frame(), "File1");
        // Emitting aboutToShow runs the menu's enabling step without opening the menu, so the
        // actions' states can be read directly.
        emit file->aboutToShow();
        QVERIFY(Widget<QAction>(&frame_->Frame(), "FileOpen1")->isEnabled());
        QVERIFY(Widget<QAction>(&frame_->Frame(), "FileProperties1")->isEnabled());
        ClickNode(-1);
        emit file->aboutToShow();
        QVERIFY(!Widget<QAction>(&frame_->Frame(), "FileOpen1")->isEnabled());
        QVERIFY(!Widget<QAction>(&frame_->Frame(), "FileDelete1")->isEnabled());
        // New needs no selection, so it stays enabled with only the root chosen.
        QVERIFY(Widget<QAction>(&frame_->Frame(), "FileNew1")->isEnabled());
    }

    void siteRoundTrip() {
        auto server = kovra::test::StartPyFtpd();
        fs::create_directories(server->Root() / "pub");
        const fs::path data = frame_->DataFolder();

        // New, from the toolbar: the dialog saves, the tree shows the site.
        OnSiteDialog add([&](SitePropertiesDialog& d) {
            QTest::keyClicks(Widget<QLineEdit>(&d, "Label_txt"), "work");
            // The .invalid domain never resolves, so this first version of the site cannot
            // connect; the edit below replaces it with the live server.
            QTest::keyClicks(Widget<QLineEdit>(&d, "Host_txt"), "localhost.invalid");
            QTest::keyClicks(Widget<QLineEdit>(&d, "Username_txt"), "nobody");
            QTest::keyClicks(Widget<QLineEdit>(&d, "Password_txt"), "wrong");
            Ok(d);
        });
        // The watcher above exists before the trigger, as the dialog's modal loop is where it
        // acts.
        Widget<QAction>(&frame_->Frame(), "ToolButton9")->trigger();
        QVERIFY(add.Wait());
        QCOMPARE(TreeTexts(), (QStringList{"FTP Sites", "work"}));
        QVERIFY(Widget<QTreeView>(&Sites(), "TreeView2")->isExpanded(Sites().Model()->RootIndex()));

        // Properties: the dialog opens on the stored values; the server's own go in.
        ClickNode(0);
        OnSiteDialog edit([&](SitePropertiesDialog& d) {
            Retype(Widget<QLineEdit>(&d, "Host_txt"), QString::fromStdString(server->Host()));
            Retype(Widget<QLineEdit>(&d, "Username_txt"), QString::fromStdString(server->User()));
            Retype(Widget<QLineEdit>(&d, "Password_txt"),
                   QString::fromStdString(server->Password()));
            Retype(Widget<QLineEdit>(&d, "Port_txt"), QString::number(server->Port()));
            // Index 1 of the connection choice is what gets stored as "PASSIVE", as the check
            // below shows.
            Widget<QComboBox>(&d, "ConnectionType_cmbo")->setCurrentIndex(1);
            Widget<QLineEdit>(&d, "DefaultRemoteFolder_txt")->setText("/pub");
            Ok(d);
        });
        Widget<QAction>(&Sites(), "EditSite1")->trigger();
        QVERIFY(edit.Wait());
        // The port reads "21" although the add step never typed one, so a new site starts with 21
        // as its port.
        QCOMPARE(edit.opened, (QStringList{"localhost.invalid", "nobody", "wrong", "21"}));
        const kovra::SiteList stored = kovra::LoadSites(data, Key());
        QCOMPARE(stored.sites.size(), std::size_t{1});
        QCOMPARE(stored.sites[0].host, server->Host());
        // Reading the file back checks what was written, not only what the tree shows.
        QCOMPARE(stored.sites[0].connectionType, std::string("PASSIVE"));

        // Connect by double-click: a window for the site logs in and lists its folder; the bar
        // shows the site's connection; nothing goes into the history.
        ClickNode(0);
        // The double-click lands on the centre of the first site's row in the viewport, where the
        // view takes mouse input.
        QTest::mouseDClick(Widget<QTreeView>(&Sites(), "TreeView2")->viewport(), Qt::LeftButton, {},
                           Widget<QTreeView>(&Sites(), "TreeView2")
                               ->visualRect(Sites().Model()->SiteIndex(0))
                               .center());
        QCOMPARE(frame_->Frame().ConnectionWindows().size(), std::size_t{1});
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(frame_->WaitForListing(*window));
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/pub"));
        QCOMPARE(window->windowTitle(), QString::fromStdString(server->Host()));
        // The stored passive choice reaches the connection's data mode.
        QCOMPARE(window->Settings()->mode, kovra::DataMode::kPassive);
        auto* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        QCOMPARE(Widget<QComboBox>(bar, "HostName_cmbo")->currentText(),
                 QString::fromStdString(server->Host()));
        QCOMPARE(Widget<QLineEdit>(bar, "UserName")->text(),
                 QString::fromStdString(server->User()));
        QCOMPARE(Widget<QLineEdit>(bar, "Password_txt")->text(),
                 QString::fromStdString(server->Password()));
        // The bar shows the site's password but keeps it masked.
        QCOMPARE(Widget<QLineEdit>(bar, "Password_txt")->echoMode(), QLineEdit::Password);
        QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), QString::number(server->Port()));
        // Connecting from a stored site writes no quick-connect history file.
        QVERIFY(!fs::exists(data / "qc.dat"));

        // Rename in place: F2, a new label, Enter; the site keeps its place and its values.
        Append(Values(*server, "second"));
        // The second site is appended straight to the file, so the tree is reloaded to show it
        // before the rename.
        Sites().LoadSiteTree();
        ClickNode(0);
        QTest::keyClick(Widget<QTreeView>(&Sites(), "TreeView2"), Qt::Key_F2);
        // F2 opens an inline editor as a child of the tree; finding it there shows the edit really
        // started.
        auto* editor = Widget<QTreeView>(&Sites(), "TreeView2")->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "renamed");
        QTest::keyClick(editor, Qt::Key_Return);
        // The new label may land after the Return key has been handled, so the test waits for it
        // rather than reading at once.
        QVERIFY(WaitFor([&] { return TreeTexts().value(1) == "renamed"; }));
        QCOMPARE(TreeTexts(), (QStringList{"FTP Sites", "renamed", "second"}));
        const kovra::SiteList renamed = kovra::LoadSites(data, Key());
        // Renaming rewrites the record, and its password and remote folder must come through
        // unchanged.
        QCOMPARE(renamed.sites[0].password, server->Password());
        QCOMPARE(renamed.sites[0].defaultRemoteFolder, std::string("/pub"));

        // Delete asks, naming the site: No keeps it, Yes deletes it.
        ClickNode(0);
        {
            // Scoped so this answerer is gone before the Yes answerer below is made; each answers
            // only the box it was made for.
            MessageBoxAnswers no({QMessageBox::No});
            Widget<QAction>(&Sites(), "Delete2")->trigger();
            QVERIFY(no.Wait());
            QCOMPARE(no.Captions().value(0), QString("Confirmation"));
            // The site's name appears in double quotes in the question; on failure the whole text
            // is printed.
            QVERIFY2(no.Texts().value(0).contains("\"renamed\""), qPrintable(no.Texts().value(0)));
        }
        QCOMPARE(TreeTexts(), (QStringList{"FTP Sites", "renamed", "second"}));
        ClickNode(0);
        MessageBoxAnswers yes({QMessageBox::Yes});
        // The Delete key takes the same path as the popup's Delete, question included.
        QTest::keyClick(Widget<QTreeView>(&Sites(), "TreeView2"), Qt::Key_Delete);
        QVERIFY(yes.Wait());
        QCOMPARE(TreeTexts(), (QStringList{"FTP Sites", "second"}));
        // With the deleted site gone nothing stays selected, so actions that need a site are off.
        QVERIFY(Sites().SelectedSite() == nullptr);
        QCOMPARE(kovra::LoadSites(data, Key()).sites.size(), std::size_t{1});
    }

    void cancelledDialogsChangeNothing() {
        Append(Values("kept", "ftp.example.net", "joe", "secret", "21"));
        Sites().LoadSiteTree();
        // The file's bytes are kept so that even a rewrite with equal content after Cancel would
        // show as a difference only if the bytes changed.
        const std::string before = ReadFile(frame_->DataFolder() / "sites.dat");
        OnSiteDialog cancel([](SitePropertiesDialog& d) {
            QTest::keyClicks(Widget<QLineEdit>(&d, "Label_txt"), "never");
            Cancel(d);
        });
        // The File menu's New opens the same dialog as the toolbar button.
        Widget<QAction>(&frame_->Frame(), "FileNew1")->trigger();
        QVERIFY(cancel.Wait());
        QCOMPARE(TreeTexts(), (QStringList{"FTP Sites", "kept"}));
        QCOMPARE(ReadFile(frame_->DataFolder() / "sites.dat"), before);
    }

    void addFromTheQuickConnectBar() {
        auto* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
        // The bar's own checks come first: an empty host opens no dialog.
        {
            MessageBoxCatcher box;
            // This watcher only cancels a dialog if one wrongly opens; the check below expects
            // none within a second.
            OnSiteDialog none([](SitePropertiesDialog& d) { Cancel(d); });
            QTest::mouseClick(Widget<QToolButton>(bar, "ToolButton21"), Qt::LeftButton);
            QVERIFY(box.Wait());
            QCOMPARE(box.Text(), QString("Please enter a valid site host/IP."));
            // The box has been answered by now, so the second is a fair window for a dialog that
            // should never come.
            QVERIFY(!none.Wait(1000));
        }
        Widget<QComboBox>(bar, "HostName_cmbo")->setEditText("ftp.example.net");
        Widget<QLineEdit>(bar, "UserName")->setText("joe");
        Widget<QLineEdit>(bar, "Password_txt")->setText("secret");
        Widget<QComboBox>(bar, "Encryption_cmbo")
            ->setCurrentIndex(static_cast<int>(kovra::Encryption::kExplicitRequired));
        Widget<QLineEdit>(bar, "port")->setText("2121");
        QString encryption;
        // The dialog's encryption text is copied out while it is open, as the dialog is gone when
        // the action's caller resumes.
        OnSiteDialog add([&encryption](SitePropertiesDialog& d) {
            encryption = Widget<QComboBox>(&d, "Encryption_cmbo")->currentText();
            QTest::keyClicks(Widget<QLineEdit>(&d, "Label_txt"), "from the bar");
            Ok(d);
        });
        QTest::mouseClick(Widget<QToolButton>(bar, "ToolButton21"), Qt::LeftButton);
        QVERIFY(add.Wait());
        // The dialog opens with the bar's host, user, password and port already filled in, "2121"
        // included.
        QCOMPARE(add.opened, (QStringList{"ftp.example.net", "joe", "secret", "2121"}));
        QCOMPARE(encryption, QString("Require explicit TLS"));
        const kovra::SiteList stored = kovra::LoadSites(frame_->DataFolder(), Key());
        QCOMPARE(stored.sites.size(), std::size_t{1});
        QCOMPARE(stored.sites[0].label, std::string("from the bar"));
        QCOMPARE(stored.sites[0].port, std::string("2121"));
        QCOMPARE(stored.sites[0].password, std::string("secret"));
        // The explicit-required choice is stored under the name "EXPLICIT_REQUIRED".
        QCOMPARE(stored.sites[0].encryption, std::string("EXPLICIT_REQUIRED"));
        QCOMPARE(TreeTexts(), (QStringList{"FTP Sites", "from the bar"}));
    }

    // Servers refuse an empty user name: an anonymous site logs in as "anonymous".
    void anonymousSiteLogsIn() {
        auto server = kovra::test::StartPyFtpd({"--anonymous"});
        SiteValues values = Values(*server, "public");
        // The stored user and password are empty; the log check below shows the login still sends
        // "anonymous".
        values.username.clear();
        values.password.clear();
        values.authentication = kovra::AuthenticationChoice::kAnonymous;
        ConnectionWindow* window = ConnectToStored(values);
        QVERIFY(window != nullptr);
        QVERIFY(Widget<LogView>(window, "logs")->toPlainText().contains("USER anonymous"));
    }

    // The site's encryption reaches its connection: TLS if offered, against a server without it,
    // asks and goes on in clear, saying so in red.
    void siteEncryptionReachesTheConnection() {
        auto server = kovra::test::StartPyFtpd();
        SiteValues values = Values(*server, "tls if offered");
        // The server is started without TLS, so asking for TLS fails and the if-offered choice has
        // to carry on without it.
        values.encryption = kovra::Encryption::kExplicitIfOffered;
        ConnectionWindow* window = ConnectToStored(values);
        QVERIFY(window != nullptr);
        QCOMPARE(window->Settings()->encryption, kovra::Encryption::kExplicitIfOffered);
        // The bar shows the site's connection, its encryption too.
        QCOMPARE(Widget<QComboBox>(Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3"),
                                   "Encryption_cmbo")
                     ->currentText(),
                 QString("Explicit TLS if the server offers it"));
        QCOMPARE(Widget<QLineEdit>(Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3"), "port")
                     ->text(),
                 QString::number(server->Port()));
        bool asked = false;
        bool toldInRed = false;
        // Both flags are collected over the whole log, so it does not matter which line comes
        // first.
        for (const kovra::test::LogLine& line : kovra::test::LogLines(*window)) {
            // An exact match on the command line, so any other line that merely mentions AUTH TLS
            // does not count.
            asked = asked || line.text == "AUTH TLS";
            toldInRed = toldInRed || (line.colour == QColor(Qt::red) &&
                                      line.text.contains("does not offer TLS"));
        }
        QVERIFY(asked);
        QVERIFY(toldInRed);
    }

    // The site names a local folder: the local list shows it on connecting.
    void connectOpensTheSitesLocalFolder() {
        auto server = kovra::test::StartPyFtpd();
        kovra::test::TempDir local;
        SiteValues values = Values(*server, "with folder");
        // The local folder is a new temporary one, so a match below can only come from the site's
        // setting.
        values.defaultLocalFolder = local.Path().string();
        Append(values);
        Sites().LoadSiteTree();
        ClickNode(0);
        // Return on a selected site connects, as the double-click does.
        QTest::keyClick(Widget<QTreeView>(&Sites(), "TreeView2"), Qt::Key_Return);
        QVERIFY(frame_->LastWindow() != nullptr);
        // The local list is checked before waiting for the remote listing, so it must have changed
        // when the connection started.
        QCOMPARE(Widget<LocalExplorer>(&frame_->Frame(), "LocalDrives")->CurrentFolder(),
                 local.Path().string());
        QVERIFY(frame_->WaitForListing(*frame_->LastWindow()));
    }

    void badPortIsReportedAndOpensNoWindow() {
        const fs::path data = frame_->DataFolder();
        // Written by hand because a port like "21x" is only a string in the store, and the check
        // has to happen when connecting.
        std::ofstream(data / "sites.dat")
            << "<sites><site><Label>odd</Label><Host>h</Host><ID>0</ID><Port>21x</Port>"
               "<AuthenticationType>0</AuthenticationType></site></sites>";
        Sites().LoadSiteTree();
        ClickNode(0);
        MessageBoxCatcher box;
        Widget<QAction>(&Sites(), "Connect1")->trigger();
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        // The message names the site and repeats the bad port in quotes.
        QCOMPARE(box.Text(), QString("The site \"odd\" has no valid port: \"21x\""));
        QVERIFY(frame_->Frame().ConnectionWindows().empty());
    }

    // A damaged sites.dat is reported once, naming the file, and stays as it is.
    void damagedFileIsReportedOnceAndKept() {
        // The harness made by init is dropped, so a new one can be built over a folder prepared
        // beforehand.
        frame_.reset();
        kovra::test::TempDir temp;
        const fs::path data = temp.Path() / "data";
        fs::create_directories(data);
        // The XML is cut off mid-element, so the load must fail.
        const std::string damaged = "<sites><site><Label>cut";
        std::ofstream(data / "sites.dat") << damaged;
        {
            // Made before the harness, because the load runs while the harness is being built and
            // the message box comes from that.
            MessageBoxCatcher box;
            frame_ = std::make_unique<FrameHarness>(data);
            QVERIFY(box.Wait());
            QCOMPARE(box.Caption(), QString("Error"));
            QVERIFY2(box.Text().contains(QString::fromStdString((data / "sites.dat").string())),
                     qPrintable(box.Text()));
        }
        // After the failed load only the root remains.
        QCOMPARE(TreeTexts(), QStringList{"FTP Sites"});
        // A cancelled dialog rebuilds the tree without a second message.
        MessageBoxCatcher again(1500);
        OnSiteDialog cancel([](SitePropertiesDialog& d) { Cancel(d); });
        Widget<QAction>(&frame_->Frame(), "ToolButton9")->trigger();
        QVERIFY(cancel.Wait());
        // False means no second error box appeared after the rebuild.
        QVERIFY(!again.Wait(1500));
        // The damaged file must still hold the same bytes; neither load nor rebuild replaces it.
        QCOMPARE(ReadFile(data / "sites.dat"), damaged);
    }

  private:
    // The tree as the user sees it: the root, then the labels in file order.
    QStringList TreeTexts() {
        // Rows are read from the model, not the view, so the list does not depend on scrolling or
        // on which page is in front.
        const auto* model = Sites().Model();
        QStringList texts{model->data(model->RootIndex(), Qt::DisplayRole).toString()};
        for (int i = 0; i < model->rowCount(model->RootIndex()); ++i) {
            texts << model->data(model->SiteIndex(i), Qt::DisplayRole).toString();
        }
        return texts;
    }

    // Stores the site alone, connects to it from the popup and waits for its listing; null when
    // no window logged in (the reason in the test's log).
    ConnectionWindow* ConnectToStored(const SiteValues& values) {
        // The site goes straight to the file; the tree is reloaded so it shows up as the first
        // row.
        if (!kovra::AppendSite(frame_->DataFolder(), values, Key()).Ok()) {
            qWarning("the site was not stored");
            return nullptr;
        }
        Sites().LoadSiteTree();
        ClickNode(0);
        Widget<QAction>(&Sites(), "Connect1")->trigger();
        ConnectionWindow* window = frame_->LastWindow();
        // Returns null either when no window opened or when it never listed; the reason goes to
        // the test's log, and the caller's QVERIFY reports the failure.
        if (window == nullptr || !frame_->WaitForListing(*window)) {
            qWarning("%s", window == nullptr
                               ? "no window opened"
                               : qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
            return nullptr;
        }
        return window;
    }

    void Append(const SiteValues& values) {
        QVERIFY(kovra::AppendSite(frame_->DataFolder(), values, Key()).Ok());
    }
    // The key is read again on each call, from the harness's key folder; keeping it in key_ lets
    // the returned reference outlive the call.
    const kovra::ExchangeKey& Key() {
        key_ = kovra::GetExchangeKey(kovra::InitKeyStore(frame_->KeyFolder()).value).value;
        return key_;
    }
    SiteManager& Sites() { return *Widget<SiteManager>(&frame_->Frame(), "SiteManager"); }

    // Clicks a node of the tree: -1 for the root, else the site at that position.
    void ClickNode(int site) {
        // Clicks are aimed at visual rectangles, which only mean something while the Site Manager
        // page is shown.
        Widget<QAction>(&frame_->Frame(), "ToolButton8")
            ->trigger();  // the page in front, where the clicks land
        // Lets the page switch and layout take effect, so visualRect gives the row's real
        // position.
        QApplication::processEvents();
        QTreeView* tree = Widget<QTreeView>(&Sites(), "TreeView2");
        const QModelIndex index =
            site < 0 ? Sites().Model()->RootIndex() : Sites().Model()->SiteIndex(site);
        // visualRect is in viewport coordinates, so the click is sent to the viewport.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    }

    // The popup's items as they are enabled when it opens.
    QList<bool> PopupState() {
        SiteManager& sites = Sites();
        // Emitting aboutToShow makes the popup set its items' states without the menu being
        // opened.
        emit Widget<QMenu>(&sites, "SiteManagerPopupMenu1")->aboutToShow();
        // Same order as the lists the tests compare against: Connect, New, Rename, Delete, Edit.
        return {Widget<QAction>(&sites, "Connect1")->isEnabled(),
                Widget<QAction>(&sites, "New1")->isEnabled(),
                Widget<QAction>(&sites, "Rename1")->isEnabled(),
                Widget<QAction>(&sites, "Delete2")->isEnabled(),
                Widget<QAction>(&sites, "EditSite1")->isEnabled()};
    }

    // Replaced in damagedFileIsReportedOnceAndKept with a harness over a prepared folder.
    std::unique_ptr<FrameHarness> frame_;
    kovra::ExchangeKey key_;
};

// QTEST_MAIN builds the application and runs each private slot as a test, with init before and
// cleanup after each one.
QTEST_MAIN(SiteManagerTest)
#include "SiteManagerTest.moc"
