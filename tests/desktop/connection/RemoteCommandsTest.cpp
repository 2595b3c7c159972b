// The remote commands of a connection window against a real pyftpdlib, through the popup menu, the
// floating panels, the keys and the list's drops: when the menu's entries are enabled, new folder,
// rename in place, permissions, delete, which drops the list takes, and downloads into the frame's
// local folder.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FrameHarness.h"
#include "connection/ChmodPanel.h"
#include "connection/LogView.h"
#include "connection/MkdirPanel.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "shared/DragFormats.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::kLocalRowsFormat;
using kovra::desktop::kRemoteRowsFormat;
using kovra::desktop::RemoteListModel;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::desktop::ChmodPanel;
using kovra::desktop::MkdirPanel;
using kovra::desktop::RemoteListView;
using kovra::test::MenuEntry;
using kovra::test::ReadFile;
using kovra::test::SendDrag;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

const QStringList kEntries = {"Refresh", "Download", "New Folder",
                              "Rename",  "Delete",   "Permissions"};

// The names in a folder on disk.
QStringList DiskNames(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names << QString::fromStdString(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted and a list taken before a
    // command compares equal to one taken after it when nothing changed.
    names.sort();
    return names;
}

// Keeps only the bits inside fs::perms::mask, so the result can be compared directly with values
// such as fs::perms(0644).
fs::perms Mode(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// Counts the log lines at index from and later whose text begins with prefix. Callers take the
// log's size as a mark before an action so that lines from connecting are not counted; for
// example, a mark taken before one refresh gives 1 for "MLSD".
int CountLines(const ConnectionWindow& window, const QString& prefix, std::size_t from) {
    const std::vector<kt::LogLine> lines = kt::LogLines(window);
    int count = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        count += lines[i].text.startsWith(prefix) ? 1 : 0;
    }
    return count;
}

// Separators are dropped, so the entries come in this order: Refresh, Download, New Folder,
// Rename, Delete, Permissions. The six-element lists compared against EnabledOnOpening follow this
// order.
std::vector<QAction*> Entries(const ConnectionWindow& window) {
    std::vector<QAction*> entries;
    for (QAction* action : Widget<QMenu>(&window, "RemoteFolderPopupMenu1")->actions()) {
        if (!action->isSeparator()) {
            entries.push_back(action);
        }
    }
    return entries;
}

// Opens the popup menu as far as its entries go: they are enabled as the menu is about to show.
QList<bool> EnabledOnOpening(const ConnectionWindow& window) {
    // Emitting the signal runs the handlers connected to it without popping the menu up, because a
    // shown menu's exec would block the test.
    emit Widget<QMenu>(&window, "RemoteFolderPopupMenu1")->aboutToShow();
    QList<bool> enabled;
    for (QAction* entry : Entries(window)) {
        enabled << entry->isEnabled();
    }
    return enabled;
}

// Opens the popup menu and chooses the entry; false when it is missing or disabled.
bool Choose(ConnectionWindow& window, const QString& text) {
    // The entry is found by its text and the enabled flag is read as it was last set. Choose does
    // not emit aboutToShow itself.
    QAction* entry = MenuEntry(Widget<QMenu>(&window, "RemoteFolderPopupMenu1"), text);
    if (entry == nullptr || !entry->isEnabled()) {
        return false;
    }
    entry->trigger();
    return true;
}

// The permission panel's boxes: read, write and execute of owner, group and other.
constexpr const char* kPermissionBoxes[] = {"ro_chk", "wo_chk", "eo_chk", "rg_chk", "wg_chk",
                                            "eg_chk", "rp_chk", "wp_chk", "ep_chk"};

// The flags follow kPermissionBoxes. A folder at 0750 gives {true, true, true, true, false, true,
// false, false, false}: owner rwx, group r-x, and nothing for other.
QList<bool> Checked(const kovra::desktop::ChmodPanel& panel) {
    QList<bool> checked;
    for (const char* name : kPermissionBoxes) {
        checked << Widget<QCheckBox>(&panel, name)->isChecked();
    }
    return checked;
}

QString Attribs(const ConnectionWindow& window, const QString& name) {
    // Gives an empty string when the name is not listed, so a WaitFor comparing against a mode
    // keeps polling until the row appears with that mode.
    const int row = kt::RowOf(window, name);
    return row < 0 ? QString() : QString::fromStdString(window.Model()->Row(row).permissions);
}

bool Selected(const ConnectionWindow& window, const QString& name) {
    // The row check comes first, so isRowSelected is never asked about row -1.
    const int row = kt::RowOf(window, name);
    return row >= 0 &&
           Widget<RemoteListView>(&window, "remote_list")->selectionModel()->isRowSelected(row);
}

}  // namespace

// init gives each test a new pyftpdlib server with a fixed tree, a temporary data folder and a
// frame, and cleanup destroys them after the test.
class RemoteCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // The tests depend on this tree: readme.txt holding "hello", the empty folder docs,
        // private at 0750, and tree holding y.txt and sub/x.txt.
        server_ = kt::StartPyFtpd();
        const fs::path root = server_->Root();
        WriteFile(root / "readme.txt", "hello");
        fs::create_directories(root / "docs");
        fs::create_directories(root / "private");
        // Set explicitly so the listing shows "drwxr-x---" for private, whatever the process umask
        // would have given.
        fs::permissions(root / "private", fs::perms(0750));
        fs::create_directories(root / "tree" / "sub");
        WriteFile(root / "tree" / "y.txt", "why");
        WriteFile(root / "tree" / "sub" / "x.txt", "ex");
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_);
        // Written before the frame is built, so the frame starts with local_ as its current local
        // folder, which downloadGoesToTheLocalFolder checks.
        kt::WriteDefaultLocalFolder(temp_->Path() / "data", local_);
        frame_ = std::make_unique<kt::FrameHarness>(temp_->Path() / "data");
    }
    void cleanup() {
        // The frame is destroyed before the server it is connected to and before the temporary
        // folder it reads from.
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    void popupEntriesNeedAConnectionAndARow() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        QStringList layout;
        for (QAction* action : Widget<QMenu>(window, "RemoteFolderPopupMenu1")->actions()) {
            layout << (action->isSeparator() ? QString("-") : action->text());
        }
        QCOMPARE(layout, QStringList({"Refresh", "-", "Download", "-", "New Folder", "Rename",
                                      "Delete", "-", "Permissions"}));
        // There are six flags, one for each entry that is not a separator.
        const QList<bool> all(6, true);
        const QList<bool> none(6, false);

        kt::ClickRow(*window, "readme.txt");
        QVERIFY(Selected(*window, "readme.txt"));
        QCOMPARE(EnabledOnOpening(*window), all);
        // A Ctrl-click on the row that is already selected deselects it, and with no row selected
        // every entry is disabled.
        kt::ClickRow(*window, "readme.txt", Qt::ControlModifier);
        QVERIFY(Widget<RemoteListView>(window, "remote_list")
                    ->selectionModel()
                    ->selectedRows()
                    .isEmpty());
        QCOMPARE(EnabledOnOpening(*window), none);
        // A folder row enables the same entries as a file row.
        kt::ClickRow(*window, "docs");
        QCOMPARE(EnabledOnOpening(*window), all);

        QTest::mouseClick(Widget<QToolButton>(window, "disconnect_btn"), Qt::LeftButton);
        // Idle is awaited as well as the disconnect, so no request is still running when the menu
        // is checked; with no connection every entry stays disabled even with a row selected.
        QVERIFY(kt::WaitFor([&] { return !window->Connected() && window->Idle(); }));
        kt::ClickRow(*window, "readme.txt");
        QVERIFY(Selected(*window, "readme.txt"));
        QCOMPARE(EnabledOnOpening(*window), none);
    }

    void newFolderIsCreatedOnTheServer() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kovra::desktop::MkdirPanel* panel = Widget<MkdirPanel>(window, "mkdir");
        QVERIFY(!panel->isVisible());
        kt::ClickRow(*window, "readme.txt");
        // The panel starts hidden and only opens when the entry is chosen.
        QVERIFY(Choose(*window, "New Folder"));
        QVERIFY(panel->isVisible());
        QVERIFY(Widget<QLineEdit>(panel, "mkdir_txt")->text().isEmpty());
        QTest::keyClicks(Widget<QLineEdit>(panel, "mkdir_txt"), "fresh folder");
        QTest::mouseClick(Widget<QPushButton>(panel, "mkdir_btn"), Qt::LeftButton);
        // Creating hides the panel and clears its box, so the next New Folder starts empty.
        QVERIFY(!panel->isVisible());
        QVERIFY(Widget<QLineEdit>(panel, "mkdir_txt")->text().isEmpty());
        QVERIFY(
            kt::WaitFor([&] { return window->Idle() && kt::RowOf(*window, "fresh folder") >= 0; }));
        QVERIFY(fs::is_directory(server_->Root() / "fresh folder"));
        // The new row's permissions string begins with "d", so the listing reports it as a folder.
        QCOMPARE(Attribs(*window, "fresh folder").left(1), QString("d"));
    }

    // "Create" with an empty box still asks the server, which refuses; nothing is made.
    void emptyNameIsSentAndRefused() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        const QStringList before = DiskNames(server_->Root());
        // Log lines before this mark belong to connecting, so they are left out of the counts.
        const std::size_t mark = kt::LogLines(*window).size();
        kt::ClickRow(*window, "readme.txt");
        QVERIFY(Choose(*window, "New Folder"));
        QVERIFY(
            Widget<QLineEdit>(Widget<MkdirPanel>(window, "mkdir"), "mkdir_txt")->text().isEmpty());
        QTest::mouseClick(Widget<QPushButton>(Widget<MkdirPanel>(window, "mkdir"), "mkdir_btn"),
                          Qt::LeftButton);
        QVERIFY(!Widget<MkdirPanel>(window, "mkdir")->isVisible());
        QVERIFY(
            kt::WaitFor([&] { return window->Idle() && CountLines(*window, "MKD", mark) == 1; }));
        const std::vector<kt::LogLine> lines = kt::LogLines(*window);
        std::size_t at = mark;
        // The WaitFor above showed that an MKD line exists after mark, so this scan stops inside
        // lines.
        while (!lines[at].text.startsWith("MKD")) {
            ++at;
        }
        // After trimming, the text is exactly "MKD": the command went out with no name.
        QCOMPARE(lines[at].text.trimmed(), QString("MKD"));
        QVERIFY(at + 1 < lines.size());
        // Per the FTP standard, a reply beginning with 5 is a permanent refusal, so nothing is
        // created on disk.
        QVERIFY2(lines[at + 1].text.startsWith("5"), qPrintable(lines[at + 1].text));
        QVERIFY(lines[at + 1].colour == QColor(Qt::blue));
        QCOMPARE(DiskNames(server_->Root()), before);
    }

    void cancelledNewFolderMakesNothing() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        const QStringList before = DiskNames(server_->Root());
        const std::size_t mark = kt::LogLines(*window).size();
        kt::ClickRow(*window, "readme.txt");
        QVERIFY(Choose(*window, "New Folder"));
        QTest::keyClicks(Widget<QLineEdit>(Widget<MkdirPanel>(window, "mkdir"), "mkdir_txt"),
                         "never");
        QTest::mouseClick(
            Widget<QPushButton>(Widget<MkdirPanel>(window, "mkdir"), "mkdircancel_btn"),
            Qt::LeftButton);
        QVERIFY(!Widget<MkdirPanel>(window, "mkdir")->isVisible());
        // Cancel clears the box too, so the typed name is not kept for the next opening.
        QVERIFY(
            Widget<QLineEdit>(Widget<MkdirPanel>(window, "mkdir"), "mkdir_txt")->text().isEmpty());
        // Requests are handled in order: a new folder would come before this listing.
        QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        // Exactly one MLSD and no MKD after the mark means the refresh ran and no new folder was
        // requested before it.
        QCOMPARE(CountLines(*window, "MLSD", mark), 1);
        QCOMPARE(CountLines(*window, "MKD", mark), 0);
        QCOMPARE(DiskNames(server_->Root()), before);
    }

    // F2 and the menu's "Rename" edit the name in place; Enter renames on the server.
    void renameInPlace() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        struct Way {
            const char* from;
            const char* to;
            bool menu;
        };
        const Way ways[] = {{"readme.txt", "notes.txt", false}, {"notes.txt", "final.txt", true}};
        for (const Way& way : ways) {
            kt::ClickRow(*window, way.from);
            if (way.menu) {
                QVERIFY(Choose(*window, "Rename"));
            } else {
                QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_F2);
            }
            // The index is taken while the row still has its old name, before the rename moves or
            // removes it.
            const QModelIndex name =
                window->Model()->index(kt::RowOf(*window, way.from), RemoteListModel::kNameColumn);
            auto* editor = qobject_cast<QLineEdit*>(
                Widget<RemoteListView>(window, "remote_list")->indexWidget(name));
            QVERIFY(editor != nullptr);
            QCOMPARE(editor->text(), QString(way.from));
            // Ctrl+A selects the whole name, so the typed text replaces it instead of being added
            // to it.
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, way.to);
            QTest::keyClick(editor, Qt::Key_Return);
            QVERIFY(kt::WaitFor([&] {
                return window->Idle() && fs::exists(server_->Root() / way.to) &&
                       kt::RowOf(*window, way.to) >= 0 && kt::RowOf(*window, way.from) < 0;
            }));
            QVERIFY(!fs::exists(server_->Root() / way.from));
            QCOMPARE(ReadFile(server_->Root() / way.to), std::string("hello"));
            QCOMPARE(CountLines(*window, QString("RNFR ") + way.from, 0), 1);
            QCOMPARE(CountLines(*window, QString("RNTO ") + way.to, 0), 1);
        }
    }

    void permissionsPanelShowsAndSetsTheMode() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kovra::desktop::ChmodPanel* panel = Widget<ChmodPanel>(window, "chmod");
        QCOMPARE(Attribs(*window, "private"), QString("drwxr-x---"));
        kt::ClickRow(*window, "private");
        QVERIFY(Choose(*window, "Permissions"));
        QVERIFY(panel->isVisible());
        QCOMPARE(Checked(*panel),
                 QList<bool>({true, true, true, true, false, true, false, false, false}));

        // 644: read and write for the owner, read for the others.
        const QList<bool> mode644 = {true, true, false, true, false, false, true, false, false};
        // Only boxes that differ are toggled. From 0750 to 644 that means eo_chk is cleared,
        // eg_chk is cleared and rp_chk is set.
        for (int i = 0; i < 9; ++i) {
            if (Widget<QCheckBox>(panel, kPermissionBoxes[i])->isChecked() != mode644[i]) {
                QTest::keyClick(Widget<QCheckBox>(panel, kPermissionBoxes[i]), Qt::Key_Space);
            }
        }
        QCOMPARE(Checked(*panel), mode644);
        const std::size_t mark = kt::LogLines(*window).size();
        QTest::mouseClick(Widget<QPushButton>(panel, "set_btn"), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QVERIFY(kt::WaitFor(
            [&] { return window->Idle() && Attribs(*window, "private") == "drw-r--r--"; }));
        // The panel sends the mode as octal digits with the name: "SITE CHMOD 644 private".
        QCOMPARE(CountLines(*window, "SITE CHMOD 644 private", mark), 1);
        QCOMPARE(Mode(server_->Root() / "private"), fs::perms(0644));

        // Cancel sends nothing.
        kt::ClickRow(*window, "private");
        QVERIFY(Choose(*window, "Permissions"));
        // When reopened, the panel shows the mode that is now set, not the boxes from before.
        QCOMPARE(Checked(*panel), mode644);
        // Owner execute is toggled and then cancelled; the disk still holds 0644 and no SITE line
        // follows.
        QTest::keyClick(Widget<QCheckBox>(panel, kPermissionBoxes[2]), Qt::Key_Space);
        QTest::mouseClick(Widget<QPushButton>(panel, "chmodcancel_btn"), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        const std::size_t afterSet = kt::LogLines(*window).size();
        QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        QCOMPARE(CountLines(*window, "MLSD", afterSet), 1);
        QCOMPARE(CountLines(*window, "SITE", afterSet), 0);
        QCOMPARE(Mode(server_->Root() / "private"), fs::perms(0644));
    }

    void deleteRemovesAFileAndAFolderWithItsContents() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kt::ClickRow(*window, "readme.txt");
        // The Ctrl-click adds the folder to the selection, so one Delete removes both a file and a
        // folder that still holds a subfolder and files.
        kt::ClickRow(*window, "tree", Qt::ControlModifier);
        QCOMPARE(
            Widget<RemoteListView>(window, "remote_list")->selectionModel()->selectedRows().size(),
            2);
        QVERIFY(Choose(*window, "Delete"));
        const fs::path root = server_->Root();
        QVERIFY(kt::WaitFor([&] {
            return window->Idle() && !fs::exists(root / "readme.txt") && !fs::exists(root / "tree");
        }));
        QCOMPARE(DiskNames(root), QStringList({"docs", "private"}));
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_F5);
        // The server is listed anew before the rows are read; they are sorted because their order
        // is not under test.
        QVERIFY(kt::WaitFor([&] { return window->Idle() && kt::RowNames(*window).size() == 2; }));
        QStringList rows = kt::RowNames(*window);
        rows.sort();
        QCOMPARE(rows, QStringList({"docs", "private"}));
    }

    // Rows of a remote list, this window's or another's, are refused; rows of the local list
    // are taken.
    void dropsTakeLocalRowsOnly() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        ConnectionWindow* other = Connect();
        QVERIFY(other != nullptr && other != window);

        // Local rows need only the format to be present; their data stays empty.
        QMimeData local;
        local.setData(kLocalRowsFormat, {});
        // The other window comes first, then this window's own rows. Both must be refused, so the
        // window that is the source makes no difference.
        for (ConnectionWindow* source : {other, window}) {
            kt::ClickRow(*source, "readme.txt");
            kt::ClickRow(*source, "docs", Qt::ControlModifier);
            const QModelIndexList selected =
                Widget<RemoteListView>(source, "remote_list")->selectionModel()->selectedIndexes();
            std::unique_ptr<QMimeData> rows(source->Model()->mimeData(selected));
            QVERIFY(rows != nullptr);
            QVERIFY(rows->hasFormat(kRemoteRowsFormat));
            QVERIFY(!rows->hasFormat(kLocalRowsFormat));
            // Remote rows carry the source window's Id as their data and never the local format.
            QCOMPARE(rows->data(kRemoteRowsFormat), QByteArray::fromStdString(source->Id()));

            QVERIFY(!SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(),
                              QEvent::DragEnter, rows.get(), true));
            // Past an enter that the list took (local rows), the list still refuses these rows
            // as they move and drop.
            QVERIFY(SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(),
                             QEvent::DragEnter, &local, false));
            QVERIFY(!SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(),
                              QEvent::DragMove, rows.get(), true));
            QVERIFY(!SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(),
                              QEvent::Drop, rows.get(), true));
        }
        // Nothing was queued from any refused drag, and no upload line was logged.
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
        QCOMPARE(CountLines(*window, " Upload thread started ...", 0), 0);

        QVERIFY(SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(),
                         QEvent::DragEnter, &local, false));
        QVERIFY(SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(),
                         QEvent::DragMove, &local, false));
        QVERIFY(SendDrag(Widget<RemoteListView>(window, "remote_list")->viewport(), QEvent::Drop,
                         &local, false));
        // Taken, but with no local row selected there is nothing to upload: no request, no line.
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
        QCOMPARE(CountLines(*window, " Upload thread started ...", 0), 0);
    }

    // "Download" fetches the selected rows into the frame's local folder; a file that is there
    // already is replaced only when the question is answered yes.
    void downloadGoesToTheLocalFolder() {
        // This folder was set by WriteDefaultLocalFolder in init.
        QCOMPARE(frame_->Frame().CurrentLocalFolder(), local_.string());
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kt::ClickRow(*window, "readme.txt");
        kt::ClickRow(*window, "tree", Qt::ControlModifier);
        QVERIFY(Choose(*window, "Download"));
        // A single request covers both selected rows, and the folder comes down with its subfolder
        // and files.
        QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), 1));
        QCOMPARE(kt::LastRequest(frame_->Frame().Queue()).state, kovra::EntryState::kDone);
        QCOMPARE(ReadFile(local_ / "readme.txt"), std::string("hello"));
        QCOMPARE(ReadFile(local_ / "tree" / "y.txt"), std::string("why"));
        QCOMPARE(ReadFile(local_ / "tree" / "sub" / "x.txt"), std::string("ex"));

        struct Answer {
            const char* button;
            const char* content;
        };
        // BitBtn2 declines, so the local "changed" file stays. BitBtn1 accepts, so the file is
        // replaced with the server's "hello".
        const Answer answers[] = {{"BitBtn2", "changed"}, {"BitBtn1", "hello"}};
        std::size_t requests = 1;
        for (const Answer& answer : answers) {
            WriteFile(local_ / "readme.txt", "changed");
            kt::ClickRow(*window, "readme.txt");
            // The clicker is created before Choose so it is waiting when the Confirmation question
            // opens.
            kt::DialogButtonClicker clicker(answer.button);
            QVERIFY(Choose(*window, "Download"));
            QVERIFY2(clicker.Wait(), answer.button);
            QCOMPARE(clicker.Caption(), QString("Confirmation"));
            // Each answer, the declining one included, adds a request to the queue, so the count
            // goes to 2 and then to 3.
            QVERIFY(kt::WaitForRequests(frame_->Frame().Queue(), ++requests));
            QCOMPARE(ReadFile(local_ / "readme.txt"), std::string(answer.content));
        }
    }

  private:
    // Each call opens one more connection window to this test's server. The tests check for
    // nullptr before using it.
    ConnectionWindow* Connect() { return frame_->QuickConnectTo(*server_); }

    std::unique_ptr<kt::FtpServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

QTEST_MAIN(RemoteCommandsTest)
#include "RemoteCommandsTest.moc"
