// A connection window over a server whose names are written in ISO-8859-1 on disk (a real
// pyftpdlib over a real folder), with the quick-connect set from the Global Options: the list shows
// the names in UTF-8, a download writes the shown names locally, rename, delete, new folder and a
// typed folder reach the exact remote bytes, and a name the set cannot write is refused unsent.
// Auto shows a UTF-8 name as it is. The Site Properties and Global Options dialogs store the set
// from their "charsetCombo" lists.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <set>

#include "FrameHarness.h"
#include "connection/MkdirPanel.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "frame/GlobalOptionsDialog.h"
#include "settings/GlobalOptions.h"
#include "settings/KeyStore.h"
#include "settings/SiteStore.h"
#include "sites/SiteManager.h"
#include "sites/SitePropertiesDialog.h"
#include "sites/SiteTreeModel.h"

using kovra::Charset;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::MkdirPanel;
using kovra::desktop::RemoteListModel;
using kovra::desktop::RemoteListView;
using kovra::test::MenuEntry;
using kovra::test::ReadFile;
using kovra::test::Widget;
using kovra::test::WriteFile;
namespace fs = std::filesystem;
namespace kt = kovra::test;

namespace {

// The names in a folder on disk, as bytes.
std::set<std::string> DiskNames(const fs::path& folder) {
    // Collects into a set so comparisons ignore the order the folder is read in. Each name is kept
    // as the bytes path::string() gives for it.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Triggers the entry with this text in the remote list's popup menu. It returns false without
// acting when MenuEntry finds no such entry or the entry is disabled, so callers can assert that
// the action was offered.
bool Choose(ConnectionWindow& window, const QString& text) {
    QAction* entry = MenuEntry(Widget<QMenu>(&window, "RemoteFolderPopupMenu1"), text);
    if (entry == nullptr || !entry->isEnabled()) {
        return false;
    }
    entry->trigger();
    return true;
}

// Counts every log line, from the first on, whose text starts with prefix. With a command name
// such as "MKD", "CWD" or "RNFR", a count of zero shows the command never reached the log.
int CountLines(const ConnectionWindow& window, const QString& prefix) {
    int count = 0;
    for (const kt::LogLine& line : kt::LogLines(window)) {
        count += line.text.startsWith(prefix) ? 1 : 0;
    }
    return count;
}

// Types text as key presses that carry it (QTest's key clicks know ASCII keys only).
void TypeText(QWidget* widget, const QString& text) {
    // Each character goes out as its own press and release whose event text is that character. The
    // key code is Key_unknown, so the widget takes the character from the text alone.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Replaces the whole path box, then submits it with Return. The tests then wait for the listing of
// the typed folder.
void TypeFolder(ConnectionWindow& window, const QString& folder) {
    QLineEdit* box = Widget<QLineEdit>(&window, "remote_dir");
    box->setFocus();
    // Selecting everything first makes Backspace clear the old path. Without it the typed folder
    // would be appended to what was there.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    TypeText(box, folder);
    QTest::keyClick(box, Qt::Key_Return);
}

// A row is selected before the menu is opened. Then the name is typed into the panel's "mkdir_txt"
// box and the panel's "mkdir_btn" is pressed.
void MakeFolder(ConnectionWindow& window, const QString& name) {
    MkdirPanel* panel = Widget<MkdirPanel>(&window, "mkdir");
    kt::ClickRow(window, "plain.txt");
    if (!Choose(window, "New Folder")) {
        QFAIL("no New Folder entry");
    }
    TypeText(Widget<QLineEdit>(panel, "mkdir_txt"), name);
    QTest::mouseClick(Widget<QPushButton>(panel, "mkdir_btn"), Qt::LeftButton);
}

}  // namespace

// Every test gets a fresh pyftpdlib server seeded in init() and its own temporary folder. Tests
// that connect build their frame through Connect, with the character set they test.
class CharsetWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The server's root holds Latin-1 byte names (a file, and a folder with a file inside), one
    // name already in UTF-8 and one plain ASCII name. Each set under test can then be told apart
    // by what it shows and sends.
    void init() {
        server_ = kt::StartPyFtpd();
        const fs::path root = server_->Root();
        // The 0xE9 byte goes into the path as it is, so the name on disk is not valid UTF-8.
        WriteFile(root / "caf\xe9.txt", "latin one");
        fs::create_directories(root / "d\xe9j\xe0");
        WriteFile(root / "d\xe9j\xe0" / "r\xe9sum\xe9.txt", "cv");
        // 0xC3 0xAF form one UTF-8 character. Under Latin-1 the list shows them as two characters
        // and under Auto as one, as the row checks below expect.
        WriteFile(root / "na\xc3\xafve.txt", "utf-8 on disk");
        WriteFile(root / "plain.txt", "ascii");
        // local_ is the download target. Connect and aSitesSetReachesItsWindow point the frame's
        // default local folder at it.
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
    }
    // The frame is dropped first, so its connections end before the server they talk to stops. The
    // temporary folder, which holds local_ and the data folders, goes last.
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // Each Latin-1 byte must show as its character. Downloads, including the file inside the
    // downloaded folder, must land locally under those shown UTF-8 names.
    void latin1NamesShowAndDownloadUnderTheirShownNames() {
        ConnectionWindow* window = Connect(Charset::kLatin1);
        QVERIFY(window != nullptr);
        QStringList rows = kt::RowNames(*window);
        rows.sort();
        // Under kLatin1 the UTF-8 name is not recognised, so its two bytes show as the two
        // characters U+00C3 U+00AF.
        QCOMPARE(rows, QStringList({"caf\u00e9.txt", "d\u00e9j\u00e0", "na\u00c3\u00afve.txt",
                                    "plain.txt"}));

        kt::ClickRow(*window, "caf\u00e9.txt");
        // Ctrl adds the folder to the selection, so one Download covers both the file and the
        // folder.
        kt::ClickRow(*window, "d\u00e9j\u00e0", Qt::ControlModifier);
        QVERIFY(Choose(*window, "Download"));
        // Waits on the frame's transfer queue, then requires its last request to be kDone before
        // any local file is read.
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(ReadFile(local_ / "caf\u00e9.txt"), std::string("latin one"));
        QCOMPARE(ReadFile(local_ / "d\u00e9j\u00e0" / "r\u00e9sum\u00e9.txt"), std::string("cv"));
        // Exactly the two shown names exist locally, so no copy under the raw byte names was
        // written beside them.
        QCOMPARE(DiskNames(local_), (std::set<std::string>{"caf\u00e9.txt", "d\u00e9j\u00e0"}));
    }

    // Every command must carry the Latin-1 bytes. After each step the server's folder is checked
    // by its byte names.
    void latin1CommandsReachTheExactRemoteFiles() {
        ConnectionWindow* window = Connect(Charset::kLatin1);
        QVERIFY(window != nullptr);
        const fs::path root = server_->Root();

        // Rename in place: the old name's bytes go in RNFR, the typed name in the server's set.
        kt::ClickRow(*window, "caf\u00e9.txt");
        // Rename opens an inline QLineEdit on the row's name cell. The test reaches it through the
        // view's index widget.
        QVERIFY(Choose(*window, "Rename"));
        const QModelIndex name = window->Model()->index(kt::RowOf(*window, "caf\u00e9.txt"),
                                                        RemoteListModel::kNameColumn);
        auto* editor = qobject_cast<QLineEdit*>(
            Widget<RemoteListView>(window, "remote_list")->indexWidget(name));
        QVERIFY(editor != nullptr);
        // The editor starts from the shown UTF-8 name, not from the server's bytes.
        QCOMPARE(editor->text(), QString("caf\u00e9.txt"));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        TypeText(editor, "th\u00e9.txt");
        QTest::keyClick(editor, Qt::Key_Return);
        // All three conditions are waited for together, since the worker, the disk and the
        // refreshed list can each lag behind the others.
        QVERIFY(kt::WaitFor([&] {
            return window->Idle() && fs::exists(root / "th\xe9.txt") &&
                   kt::RowOf(*window, "th\u00e9.txt") >= 0;
        }));
        // The old byte name is gone and the new one keeps the old content, so the file was renamed
        // rather than copied.
        QVERIFY(!fs::exists(root / "caf\xe9.txt"));
        QCOMPARE(ReadFile(root / "th\xe9.txt"), std::string("latin one"));

        // A folder opened from the list, then a folder typed into the path box.
        kt::DoubleClickRow(*window, "d\u00e9j\u00e0");
        QVERIFY(kt::WaitFor(
            [&] { return window->Idle() && kt::RowOf(*window, "r\u00e9sum\u00e9.txt") >= 0; }));
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/d\u00e9j\u00e0"));
        // The path box shows UTF-8 while RemoteFolder() keeps the server's bytes. The window holds
        // both forms of the same folder.
        QCOMPARE(window->RemoteFolder(), std::string("/d\xe9j\xe0"));
        // Going back to the root first makes the typed path below a real change of folder, not the
        // folder already shown.
        TypeFolder(*window, "/");
        QVERIFY(
            kt::WaitFor([&] { return window->Idle() && kt::RowOf(*window, "plain.txt") >= 0; }));
        // The folder typed in UTF-8 must reach the same bytes that the double-click used, as the
        // RemoteFolder check after it proves.
        TypeFolder(*window, "/d\u00e9j\u00e0");
        QVERIFY(kt::WaitFor(
            [&] { return window->Idle() && kt::RowOf(*window, "r\u00e9sum\u00e9.txt") >= 0; }));
        QCOMPARE(window->RemoteFolder(), std::string("/d\xe9j\xe0"));
        TypeFolder(*window, "/");
        QVERIFY(
            kt::WaitFor([&] { return window->Idle() && kt::RowOf(*window, "plain.txt") >= 0; }));

        // A new folder takes the typed name in the server's set.
        MakeFolder(*window, "\u00e9t\u00e9");
        QVERIFY(kt::WaitFor(
            [&] { return window->Idle() && kt::RowOf(*window, "\u00e9t\u00e9") >= 0; }));
        // The folder exists under its Latin-1 bytes, proving the typed name was converted before
        // MKD.
        QVERIFY(fs::is_directory(root / "\xe9t\xe9"));

        // Delete removes the folder with its file by their bytes.
        kt::ClickRow(*window, "d\u00e9j\u00e0");
        QVERIFY(Choose(*window, "Delete"));
        // The folder still holds a file, so it is only gone from disk once its contents have been
        // removed too.
        QVERIFY(kt::WaitFor([&] { return window->Idle() && !fs::exists(root / "d\xe9j\xe0"); }));
        // The root ends with the renamed file, the new folder and the untouched UTF-8 and ASCII
        // names. Both the deleted folder and the old file name are absent.
        QCOMPARE(DiskNames(root), (std::set<std::string>{"th\xe9.txt", "\xe9t\xe9",
                                                         "na\xc3\xafve.txt", "plain.txt"}));
    }

    // A character ISO-8859-1 cannot write: the user is told in the log (red) and the status bar,
    // nothing goes to the server, and a renamed row keeps its name.
    void aNameTheSetCannotWriteIsNotSent() {
        // The server's names are captured before three attempts, each of which must be refused
        // before any command goes out: a new folder, a typed path and a rename.
        ConnectionWindow* window = Connect(Charset::kLatin1);
        QVERIFY(window != nullptr);
        const std::set<std::string> before = DiskNames(server_->Root());
        // The expected refusal quotes the name exactly as typed and names the set.
        const QString problem =
            "\"\u65e5\u672c\" cannot be written in the server's character set (ISO-8859-1); "
            "nothing was sent.";
        // Both characters lie above U+00FF, outside the range ISO-8859-1 can hold.
        MakeFolder(*window, "\u65e5\u672c");
        // Idle alone is enough to wait for here, since nothing should have been queued. The proof
        // lies in the log lines checked after it.
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        const std::vector<kt::LogLine> lines = kt::LogLines(*window);
        QVERIFY(!lines.empty());
        QCOMPARE(lines.back().text, problem);
        QVERIFY(lines.back().colour == QColor(Qt::red));
        // Not one MKD line appears anywhere in the log.
        QCOMPARE(CountLines(*window, "MKD"), 0);

        // The refusal for a typed path quotes the full path with its leading "/".
        TypeFolder(*window, "/\u65e5\u672c");
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        QCOMPARE(CountLines(*window, "CWD"), 0);
        QCOMPARE(kt::LogLines(*window).back().text,
                 QString("\"/\u65e5\u672c\" cannot be written in the server's character set "
                         "(ISO-8859-1); nothing was sent."));

        kt::ClickRow(*window, "plain.txt");
        QVERIFY(Choose(*window, "Rename"));
        const QModelIndex name =
            window->Model()->index(kt::RowOf(*window, "plain.txt"), RemoteListModel::kNameColumn);
        auto* editor = qobject_cast<QLineEdit*>(
            Widget<RemoteListView>(window, "remote_list")->indexWidget(name));
        QVERIFY(editor != nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        // U+20AC is above U+00FF, so this rename is refused as well.
        TypeText(editor, "\u20ac.txt");
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        // The row keeps its old name after the refused edit.
        QVERIFY(kt::RowOf(*window, "plain.txt") >= 0);
        QCOMPARE(CountLines(*window, "RNFR"), 0);
        // The server's folder holds exactly the names it had before the three attempts.
        QCOMPARE(DiskNames(server_->Root()), before);
    }

    // Auto: a UTF-8 name shows and downloads unchanged; one that is not UTF-8 shows as
    // ISO-8859-1.
    void autoShowsUtf8NamesAsTheyAre() {
        // Under kAuto the 0xC3 0xAF name shows as one character, while the Latin-1 byte names show
        // exactly as they do under kLatin1.
        ConnectionWindow* window = Connect(Charset::kAuto);
        QVERIFY(window != nullptr);
        QStringList rows = kt::RowNames(*window);
        rows.sort();
        QCOMPARE(rows,
                 QStringList({"caf\u00e9.txt", "d\u00e9j\u00e0", "na\u00efve.txt", "plain.txt"}));
        kt::ClickRow(*window, "na\u00efve.txt");
        QVERIFY(Choose(*window, "Download"));
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        // The downloaded copy keeps the same UTF-8 name locally.
        QCOMPARE(ReadFile(local_ / "na\u00efve.txt"), std::string("utf-8 on disk"));
        // Only the chosen file arrived in the local folder.
        QCOMPARE(DiskNames(local_), (std::set<std::string>{"na\u00efve.txt"}));
    }

    // The dialog stores its choice when "Button1" is clicked. The file is then loaded directly,
    // and a second dialog over the same folder must show the stored choice.
    void globalOptionsStoreTheQuickConnectSet() {
        const fs::path data = temp_->Path() / "options";
        fs::create_directories(data);
        {
            // The block ends this dialog's life before the options are read back from the folder.
            kovra::desktop::GlobalOptionsDialog dialog(data, nullptr);
            auto* list = Widget<QComboBox>(&dialog, "charsetCombo");
            // Ten sets are offered, "Auto" is current for a fresh folder and "Shift_JIS" is the
            // last item.
            QCOMPARE(list->count(), 10);
            QCOMPARE(list->currentText(), QString("Auto"));
            QCOMPARE(list->itemText(9), QString("Shift_JIS"));
            list->setCurrentIndex(list->findText("KOI8-R"));
            QTest::mouseClick(Widget<QPushButton>(&dialog, "Button1"), Qt::LeftButton);
        }
        kovra::GlobalOptions options;
        QVERIFY(kovra::LoadOptions(data, options).Ok());
        // The text "KOI8-R" picked in the list must be stored as the enum kKoi8R.
        QCOMPARE(options.charset, Charset::kKoi8R);
        // A new dialog reading the same folder shows the stored set.
        kovra::desktop::GlobalOptionsDialog again(data, nullptr);
        QCOMPARE(Widget<QComboBox>(&again, "charsetCombo")->currentText(), QString("KOI8-R"));
    }

    // The site is stored with kLatin2 under a key from a fresh key store. Editing it must show
    // "ISO-8859-2" and save a new choice.
    void sitePropertiesStoreTheSitesSet() {
        const kt::TempDir keys;
        const auto store = kovra::InitKeyStore(keys.Path());
        QVERIFY(store.Ok());
        // The exchange key comes from the initialised store, and both results are checked Ok
        // before use.
        const auto key = kovra::GetExchangeKey(store.value);
        QVERIFY(key.Ok());
        const fs::path data = temp_->Path() / "sites";
        fs::create_directories(data);
        kovra::SiteValues values;
        values.label = "latin";
        values.host = "ftp.example.org";
        values.username = "bob";
        values.password = "secret";
        values.port = "21";
        values.charset = Charset::kLatin2;
        QVERIFY(kovra::AppendSite(data, values, key.value).Ok());
        kovra::SiteList sites = kovra::LoadSites(data, key.value);
        QCOMPARE(sites.sites.size(), std::size_t(1));

        kovra::desktop::SitePropertiesDialog dialog(data, key.value, nullptr);
        dialog.EditSite(sites.sites[0]);
        auto* list = Widget<QComboBox>(&dialog, "charsetCombo");
        // The list shows the stored set by name, and it carries "Character set" as its accessible
        // name.
        QCOMPARE(list->currentText(), QString("ISO-8859-2"));
        QCOMPARE(list->accessibleName(), QString("Character set"));
        list->setCurrentIndex(list->findText("Windows-1251"));
        // "Button2" saves the edit. Reloading must still give one site, now with "Windows-1251"
        // stored as that text.
        QTest::mouseClick(Widget<QPushButton>(&dialog, "Button2"), Qt::LeftButton);
        sites = kovra::LoadSites(data, key.value);
        QCOMPARE(sites.sites.size(), std::size_t(1));
        QCOMPARE(sites.sites[0].charset, std::string("Windows-1251"));
    }

    // A stored site's set reaches the window the Site Manager opens for it: in KOI8-R the byte
    // 0xE9 is "И", where Auto (falling back to ISO-8859-1) would show "é".
    void aSitesSetReachesItsWindow() {
        // This test builds its own frame without Connect, so the set can only come from the stored
        // site.
        const fs::path data = temp_->Path() / "data";
        kt::WriteDefaultLocalFolder(data, local_);
        frame_ = std::make_unique<kt::FrameHarness>(data);
        // The key is taken from the harness's own key folder, the one its frame works with.
        const auto key =
            kovra::GetExchangeKey(kovra::InitKeyStore(frame_->KeyFolder()).value).value;
        kovra::SiteValues values;
        values.label = "latin";
        values.host = server_->Host();
        values.username = server_->User();
        values.password = server_->Password();
        values.port = std::to_string(server_->Port());
        values.connection = kovra::ConnectionChoice::kPassive;
        values.charset = Charset::kKoi8R;
        QVERIFY(kovra::AppendSite(data, values, key).Ok());
        auto* sites = Widget<kovra::desktop::SiteManager>(&frame_->Frame(), "SiteManager");
        // Reloads the tree so it includes the site just appended to the data folder.
        sites->LoadSiteTree();
        Widget<QAction>(&frame_->Frame(), "ToolButton8")->trigger();  // the page in front
        // Pending events run before the tree's visual rect is read, so the page brought to front
        // is laid out.
        QApplication::processEvents();
        auto* tree = Widget<QTreeView>(sites, "TreeView2");
        const QPoint at = tree->visualRect(sites->Model()->SiteIndex(0)).center();
        // The click selects the site, and the double click then opens a connection window for it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(window != nullptr);
        QVERIFY(frame_->WaitForListing(*window));
        // On failure the message lists every row shown.
        QVERIFY2(kt::RowNames(*window).contains("caf\u0418.txt"),
                 qPrintable(kt::RowNames(*window).join(", ")));
    }

  private:
    // A frame whose quick connections use the set, connected to the server.
    ConnectionWindow* Connect(Charset charset) {
        // Loads the options from a data folder whose default local folder is local_, sets the
        // character set, and saves them before the frame is built from that folder. Quick connects
        // then use that set. It returns null if loading or saving fails, which every caller
        // checks.
        const fs::path data = temp_->Path() / "data";
        kt::WriteDefaultLocalFolder(data, local_);
        kovra::GlobalOptions options;
        if (!kovra::LoadOptions(data, options).Ok()) {
            return nullptr;
        }
        options.charset = charset;
        if (!kovra::SaveOptions(data, options).Ok()) {
            return nullptr;
        }
        frame_ = std::make_unique<kt::FrameHarness>(data);
        return frame_->QuickConnectTo(*server_);
    }

    // Started in init() for every test. Each test seeds or reads its root through Root().
    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    // Only tests that connect create this. cleanup() resets it before the server.
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(CharsetWindowTest)
#include "CharsetWindowTest.moc"
