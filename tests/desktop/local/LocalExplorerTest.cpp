// The "Local Drives" page through its widgets, in a temporary folder the frame starts in: browsing
// with double-click, keys, the up button and the drives box; the view styles and columns from the
// button and the View menu, saved in gen.dat; the order; new folder, rename in place and delete
// with their questions and messages.

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FrameHarness.h"
#include "frame/ViewMenu.h"
#include "local/DrivesBox.h"
#include "local/LocalExplorer.h"
#include "local/LocalListModel.h"

using kovra::desktop::FolderInfo;
using kovra::desktop::LocalExplorer;
using kovra::desktop::LocalListModel;
using kovra::desktop::MainFrame;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::DrivesBox;
using kovra::test::MenuEntry;
using kovra::test::Submenu;
using kovra::test::Widget;

namespace {

// Writes size copies of 'k' in binary mode, so the byte count on disk is exactly size and any file
// already at that path is replaced; the sizes matter because the list shows them, for example 1025
// bytes shown as "1 KB".
void WriteFile(const fs::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'k');
}

// Reads the whole file as raw bytes; a missing file gives an empty string because the failed
// stream yields an empty iterator range.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The field of gen.dat at that byte offset (little-endian); -1000 when the file is shorter.
std::int32_t SavedField(const fs::path& dataFolder, std::size_t offset) {
    // A missing gen.dat reads as empty and falls into the check below, so tests can compare
    // against a saved value before the frame has written anything.
    const std::string bytes = FileBytes(dataFolder / "gen.dat");
    // Only a file of exactly 40 bytes is read; any other length gives -1000. No test expects
    // -1000, so a missing file or one of another size fails the comparison instead of reading
    // stray bytes.
    if (bytes.size() != 40 || offset + 4 > bytes.size()) {
        return -1000;
    }
    // Builds the value little-endian: the byte at offset is the lowest. For example, bytes 03 00
    // 00 00 give 3. The cast through unsigned char keeps a byte such as 0xFF from sign-extending
    // and setting the higher bits.
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + b]))
                << (8 * b);
    }
    // Converting to a signed 32-bit value lets a stored value with the top bit set come back
    // negative, e.g. FF FF FF FF gives -1.
    return static_cast<std::int32_t>(bits);
}

// Byte offsets of the fields in gen.dat that the tests check. They are four bytes apart, and the
// last one, at 36, ends exactly at byte 40, the only length SavedField accepts.
constexpr std::size_t kViewStyleAt = 20;
constexpr std::size_t kSortKeyAt = 24;
constexpr std::size_t kSortDirectionAt = 28;
constexpr std::size_t kSizeColumnAt = 32;
constexpr std::size_t kModifiedColumnAt = 36;

// Chooses View > submenu > entry; false when one of them is missing.
bool ChooseView(MainFrame& frame, const QString& submenu, const QString& entry) {
    // The View menu is found by its object name "View1", and the submenu by its title.
    QMenu* menu = Submenu(Widget<QMenu>(&frame, "View1"), submenu);
    // When the submenu is missing, MenuEntry is not called, so no null menu is searched.
    QAction* action = menu != nullptr ? MenuEntry(menu, entry) : nullptr;
    if (action == nullptr) {
        return false;
    }
    // Triggering runs the entry's handlers at once without opening the menu, so the result can be
    // checked on the next line.
    action->trigger();
    return true;
}

// Opens the local popup menu and chooses the entry; false when it is missing or disabled.
bool ChoosePopup(MainFrame& frame, const QString& text) {
    // The popup menu is looked up as a child of the explorer and used without being shown.
    QAction* entry = MenuEntry(
        Widget<QMenu>(Widget<LocalExplorer>(&frame, "LocalDrives"), "LocalFolderPopupMenu1"), text);
    // A disabled entry counts as missing, so a test that wraps this in QVERIFY fails instead of
    // silently doing nothing.
    if (entry == nullptr || !entry->isEnabled()) {
        return false;
    }
    entry->trigger();
    return true;
}

QString Cell(MainFrame& frame, const QString& name, int column) {
    const int row = kt::LocalRowOf(frame, name);
    return row < 0 ? QString("<none>")
                   : Widget<LocalExplorer>(&frame, "LocalDrives")
                         ->Model()
                         ->index(row, column)
                         .data()
                         .toString();
}

// The drives box entry that is shown: its record and its indent.
FolderInfo ShownEntry(const LocalExplorer& explorer) {
    // The drives box keeps each entry's FolderInfo under Qt::UserRole. When no entry is current,
    // currentData is an empty QVariant, and value<FolderInfo>() then gives a default record.
    return Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->currentData().value<FolderInfo>();
}
// The indent of entry index is stored under Qt::UserRole + 1. The tests compare neighbouring
// entries to check that each path level sits one step deeper.
int Indent(const LocalExplorer& explorer, int index) {
    return Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")
        ->itemData(index, Qt::UserRole + 1)
        .toInt();
}

// The editor of the name being edited in place; null when none is open.
QLineEdit* NameEditor(MainFrame& frame, const QString& name) {
    LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
    // For a name that is not listed, the row is -1 and the index is invalid, so the view reports
    // no widget and the caller gets null.
    const QModelIndex index =
        explorer.Model()->index(kt::LocalRowOf(frame, name), LocalListModel::kName);
    // qobject_cast also gives null when the widget on that cell is not a line edit.
    return qobject_cast<QLineEdit*>(explorer.ShownView()->indexWidget(index));
}

void TypeName(QLineEdit* editor, const QString& text) {
    // Ctrl+A selects the text already in the editor, so the typed name replaces it instead of
    // being appended.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    // Return commits the edit, which raises the rename question. Callers therefore set up their
    // MessageBoxAnswers before calling this.
    QTest::keyClick(editor, Qt::Key_Return);
}

// Lists names straight from disk, so tests can check the disk itself and not only what the list
// shows.
QStringList DiskNames(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names << QString::fromStdString(entry.path().filename().string());
    }
    // The directory iterator gives no fixed order, so the names are sorted before they are
    // compared with a fixed list.
    names.sort();
    return names;
}

}  // namespace

// Qt Test calls init before each test function and cleanup after it, so every test starts with a
// fresh temporary tree and no frame.
class LocalExplorerTest : public QObject {
    Q_OBJECT

  private slots:
    // The frame is not built here. Each test first adds files or saves preferences and then calls
    // Start, so the frame sees that setup when it starts.
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        local_ = temp_->Path() / "local";
        fs::create_directories(local_ / "docs");
        // The three files are 5, 1024 and 1025 bytes, on either side of the point where the size
        // column switches from bytes to KB.
        WriteFile(local_ / "Alpha.txt", 5);
        WriteFile(local_ / "beta.bin", 1024);
        WriteFile(local_ / "gamma.bin", 1025);
        WriteFile(local_ / "docs" / "inner.txt", 3);
        data_ = temp_->Path() / "data";
        // Records local_ as the default local folder in the data folder, which is why the frame
        // opens there.
        kt::WriteDefaultLocalFolder(data_, local_);
    }
    void cleanup() {
        // The frame is dropped before the temporary folder is removed, so the folders it shows and
        // saves into still exist while it goes away.
        frame_.reset();
        temp_.reset();
    }

    void listsTheStartFolderWithSizes() {
        Start();
        MainFrame& frame = frame_->Frame();
        QCOMPARE(frame.CurrentLocalFolder(), local_.string());
        QCOMPARE(kt::LocalRowNames(frame),
                 QStringList({"Alpha.txt", "beta.bin", "docs", "gamma.bin"}));
        // 1024 bytes stay in bytes, but 1025 bytes show as "1 KB". The switch happens above 1024,
        // and 1025 / 1024 shows as 1. A folder has an empty size cell.
        QCOMPARE(Cell(frame, "Alpha.txt", LocalListModel::kSize), QString("5 b"));
        QCOMPARE(Cell(frame, "beta.bin", LocalListModel::kSize), QString("1024 b"));
        QCOMPARE(Cell(frame, "gamma.bin", LocalListModel::kSize), QString("1 KB"));
        QCOMPARE(Cell(frame, "docs", LocalListModel::kSize), QString());
        // The time in the user's locale, to the second.
        const QDateTime written =
            QFileInfo(QString::fromStdString((local_ / "beta.bin").string())).lastModified();
        // fromSecsSinceEpoch of the whole seconds drops the milliseconds of the file time before
        // formatting, as the list does.
        QCOMPARE(Cell(frame, "beta.bin", LocalListModel::kModified),
                 QLocale().toString(QDateTime::fromSecsSinceEpoch(written.toSecsSinceEpoch()),
                                    QLocale::ShortFormat));
        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
        QCOMPARE(explorer.ShownView()->toolTip(), QString("Local Directories"));
        QCOMPARE(explorer.ShownView()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->minimumWidth() >= 161);
        QCOMPARE(Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->maxVisibleItems(), 15);

        // The upload reads the rows with their paths and byte counts, the selected ones marked.
        kt::ClickLocalRow(frame, "gamma.bin");
        // Ctrl+click adds docs to the selection that gamma.bin started, so two rows end up
        // selected.
        kt::ClickLocalRow(frame, "docs", Qt::ControlModifier);
        int selected = 0;
        // The snapshot carries the raw byte count ("1025", not "1 KB") and the attribute text: "-"
        // for a file, "d" for a folder.
        for (const kovra::RowSnapshot& row : frame.LocalRows()) {
            selected += row.selected ? 1 : 0;
            if (row.name == "gamma.bin") {
                QVERIFY(row.selected);
                QCOMPARE(row.path, (local_ / "gamma.bin").string());
                QCOMPARE(row.sizeText, std::string("1025"));
                QCOMPARE(row.attributes, std::string("-"));
            } else if (row.name == "docs") {
                QVERIFY(row.selected);
                QCOMPARE(row.attributes, std::string("d"));
            }
        }
        // Exactly two selected rows proves that Alpha.txt and beta.bin were not marked.
        QCOMPARE(selected, 2);
    }

    // Double-click and Enter open a folder, files stay closed; the up button and Backspace go
    // back; the drives box shows the path as a chain of entries, one level deeper each.
    void browsesIntoFoldersAndUp() {
        Start();
        MainFrame& frame = frame_->Frame();
        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
        QCOMPARE(ShownEntry(explorer).path, local_.string());
        QCOMPARE(Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->currentText(),
                 QString("local"));
        // The entry just before the shown folder's entry is its parent, and its indent is one
        // less.
        const int top = Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->currentIndex();
        QCOMPARE(Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")
                     ->itemData(top - 1)
                     .value<FolderInfo>()
                     .path,
                 local_.parent_path().string());
        QCOMPARE(Indent(explorer, top), Indent(explorer, top - 1) + 1);

        // Double-clicking a file leaves the shown folder as it was.
        kt::DoubleClickLocalRow(frame, "Alpha.txt");
        QCOMPARE(frame.CurrentLocalFolder(), local_.string());
        kt::DoubleClickLocalRow(frame, "docs");
        QCOMPARE(frame.CurrentLocalFolder(), (local_ / "docs").string());
        QCOMPARE(kt::LocalRowNames(frame), QStringList({"inner.txt"}));
        QCOMPARE(Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->currentText(),
                 QString("docs"));
        QCOMPARE(ShownEntry(explorer).path, (local_ / "docs").string());
        const int inner = Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->currentIndex();
        // Opening docs puts its entry right after the entry for local, one indent deeper.
        QCOMPARE(inner, top + 1);
        QCOMPARE(Indent(explorer, inner), Indent(explorer, top) + 1);

        // ToolButton12 is the up button; going up lists the four rows of local again.
        QTest::mouseClick(Widget<QToolButton>(&explorer, "ToolButton12"), Qt::LeftButton);
        QCOMPARE(frame.CurrentLocalFolder(), local_.string());
        QCOMPARE(kt::LocalRowNames(frame).size(), 4);
        QCOMPARE(Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo")->currentText(),
                 QString("local"));

        kt::ClickLocalRow(frame, "docs");
        // Return on the selected folder opens it, and Backspace goes back up one level.
        QTest::keyClick(explorer.ShownView(), Qt::Key_Return);
        QCOMPARE(frame.CurrentLocalFolder(), (local_ / "docs").string());
        QTest::keyClick(explorer.ShownView(), Qt::Key_Backspace);
        QCOMPARE(frame.CurrentLocalFolder(), local_.string());

        // A file made behind the list's back shows after Refresh and F5.
        WriteFile(local_ / "late.txt", 1);
        // ToolButton10 reads the folder again, so the file written after the listing appears.
        // After the file is removed, F5 reads again and it is gone.
        QTest::mouseClick(Widget<QToolButton>(&explorer, "ToolButton10"), Qt::LeftButton);
        QVERIFY(kt::LocalRowOf(frame, "late.txt") >= 0);
        fs::remove(local_ / "late.txt");
        QTest::keyClick(explorer.ShownView(), Qt::Key_F5);
        QCOMPARE(kt::LocalRowOf(frame, "late.txt"), -1);
    }

    // The box's entry above the shown folder lists its parent; "My Computer" has no folder and
    // leaves the list as it was, with no entry selected.
    void drivesBoxChoosesFolders() {
        Start();
        MainFrame& frame = frame_->Frame();
        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
        QComboBox* box = Widget<DrivesBox>(&explorer, "LocalExplorer_cmbo");
        QStringList captions;
        for (int i = 0; i < box->count(); ++i) {
            captions << box->itemText(i);
        }
        // The first two captions are fixed: "Desktop", then "My Computer", whose record has
        // special folder 17 and an empty path.
        QCOMPARE(captions.value(0), QString("Desktop"));
        QCOMPARE(captions.value(1), QString("My Computer"));
        QCOMPARE(box->itemData(1).value<FolderInfo>().specialFolder, 17);
        QVERIFY(box->itemData(1).value<FolderInfo>().path.empty());

        // The box gets focus so that the arrow keys below act on it.
        box->setFocus();
        // Up selects the entry before the current one, the parent of local, and the list shows
        // that folder, where local is one of the rows.
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(frame.CurrentLocalFolder(), local_.parent_path().string());
        QVERIFY(kt::LocalRowOf(frame, "local") >= 0);

        // Up through the chain and the mounts to the first mount, "/", right below "My Computer".
        for (int i = 0; i < 64 && box->currentIndex() > 2; ++i) {
            QTest::keyClick(box, Qt::Key_Up);
        }
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(frame.CurrentLocalFolder(), std::string("/"));
        const std::string before = frame.CurrentLocalFolder();
        const QStringList rows = kt::LocalRowNames(frame);
        // One more Up reaches "My Computer", which has no folder. The box then has no current
        // entry (-1), while the shown folder and the rows stay as they were.
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->itemText(1), QString("My Computer"));
        QCOMPARE(frame.CurrentLocalFolder(), before);
        QCOMPARE(kt::LocalRowNames(frame), rows);
    }

    // The button steps 0, 1, 2, 3 and round; the View entries set a style; each is saved and shows
    // in the view that is up.
    void viewStylesAreSavedAndShown() {
        Start();
        MainFrame& frame = frame_->Frame();
        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame, "LocalDrives");
        // With no saved preferences, the details tree is shown first, and gen.dat is not written
        // until a style is changed.
        QCOMPARE(Widget<QStackedWidget>(&explorer, "local_list")->currentWidget(),
                 Widget<QTreeView>(&explorer, "local_list_details"));
        QCOMPARE(explorer.ShownView(), Widget<QTreeView>(&explorer, "local_list_details"));
        QVERIFY(!fs::exists(data_ / "gen.dat"));

        struct Step {
            const char* entry;  // a View entry, or null for the button
            int style;
        };
        // The first five steps are button presses. From the starting details view (3), the first
        // press wraps to 0, then 1, 2, 3 and back to 0. The View entries after them set a style
        // directly.
        const Step steps[] = {{nullptr, 0},   {nullptr, 1},       {nullptr, 2},
                              {nullptr, 3},   {nullptr, 0},       {"List", 2},
                              {"Details", 3}, {"Small Icons", 1}, {"Large Icons", 0}};
        for (const Step& step : steps) {
            if (step.entry == nullptr) {
                QTest::mouseClick(Widget<QToolButton>(&explorer, "ToolButton11"), Qt::LeftButton);
            } else {
                QVERIFY(ChooseView(frame, "View", step.entry));
            }
            // Each change is saved at once, so gen.dat holds the new style right after each step.
            QCOMPARE(SavedField(data_, kViewStyleAt), step.style);
            // The style number indexes the four View actions, and the one matching the style must
            // be checked.
            const char* const styles[] = {"LargeIcons1", "SmallIcons1", "List1", "Details1"};
            QCOMPARE(Widget<QAction>(&frame, styles[step.style])->isChecked(), true);
            QListView* icons = Widget<QListView>(&explorer, "local_list_icons");
            // Only style 3 uses the tree. The other styles share one list view and differ in its
            // settings.
            if (step.style == 3) {
                QCOMPARE(Widget<QStackedWidget>(&explorer, "local_list")->currentWidget(),
                         Widget<QTreeView>(&explorer, "local_list_details"));
                QCOMPARE(explorer.ShownView(), Widget<QTreeView>(&explorer, "local_list_details"));
                continue;
            }
            QCOMPARE(Widget<QStackedWidget>(&explorer, "local_list")->currentWidget(), icons);
            QCOMPARE(explorer.ShownView(), icons);
            // Style 0 is icon mode at 32x32. Styles 1 and 2 are list mode at 16x16, with 1 flowing
            // left to right and 2 top to bottom. All of them wrap.
            QCOMPARE(icons->viewMode(),
                     step.style == 0 ? QListView::IconMode : QListView::ListMode);
            QCOMPARE(icons->iconSize(), step.style == 0 ? QSize(32, 32) : QSize(16, 16));
            QCOMPARE(icons->flow(),
                     step.style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
            QVERIFY(icons->isWrapping());
            // The rows are the same in every style, and a folder opens from each.
            QCOMPARE(kt::LocalRowNames(frame).size(), 4);
        }
        // The loop ends on style 0, Large Icons, so this checks that a double-click opens a folder
        // from the icon view too.
        kt::DoubleClickLocalRow(frame, "docs");
        QCOMPARE(frame.CurrentLocalFolder(), (local_ / "docs").string());
    }

    // Style 4 shows large icons and the button leaves it at 4.
    void styleFourStays() {
        kovra::ViewPreferences prefs;
        // The preferences are saved before Start, so the frame starts with style 4.
        prefs.viewStyle = 4;
        QVERIFY(kovra::SaveViewPreferences(data_, prefs).Ok());
        Start();
        LocalExplorer& explorer = *Widget<LocalExplorer>(&frame_->Frame(), "LocalDrives");
        QCOMPARE(explorer.ShownView(), Widget<QListView>(&explorer, "local_list_icons"));
        QCOMPARE(Widget<QListView>(&explorer, "local_list_icons")->viewMode(), QListView::IconMode);
        QTest::mouseClick(Widget<QToolButton>(&explorer, "ToolButton11"), Qt::LeftButton);
        // After the button press the saved style is still 4 and the icon view is still shown.
        QCOMPARE(SavedField(data_, kViewStyleAt), 4);
        QCOMPARE(explorer.ShownView(), Widget<QListView>(&explorer, "local_list_icons"));
    }

    // A shown column starts wide enough for the widest text it is expected to show, and never
    // narrower than the preferences' own width for it (value x 70 for the size).
    void chooseColumnsSetsWidths() {
        kovra::ViewPreferences prefs;
        // Size column value 3 gives a width of 3 x 70 = 210, which the header shows before any
        // change.
        prefs.sizeColumn = 3;
        QVERIFY(kovra::SaveViewPreferences(data_, prefs).Ok());
        Start();
        MainFrame& frame = frame_->Frame();
        QTreeView* details =
            Widget<QTreeView>(Widget<LocalExplorer>(&frame, "LocalDrives"), "local_list_details");
        QHeaderView* header = details->header();
        const int name = header->sectionSize(LocalListModel::kName);
        QCOMPARE(header->sectionSize(LocalListModel::kSize), 210);
        const int modified = header->sectionSize(LocalListModel::kModified);
        // The Modified column must be wider than 100 and hold the text of a late date in full.
        QVERIFY2(modified > 100, qPrintable(QString::number(modified)));
        QVERIFY(
            kt::TextFits(*details, kovra::desktop::LocalModifiedText(kt::LateDate()), modified));

        struct Step {
            const char* entry;
            std::size_t offset;
            int value;
            int column;
            int width;  // 0: hidden; -1: as wide as a 13-digit size needs
        };
        // Each step flips one column through Choose Columns. Size at value 1 would be 1 x 70 = 70
        // by the preferences, so a width above 70 but below 210 shows that the width was measured
        // from the text and the old 210 was not kept.
        const Step steps[] = {
            {"Size", kSizeColumnAt, 0, LocalListModel::kSize, 0},
            {"Size", kSizeColumnAt, 1, LocalListModel::kSize, -1},
            {"Modified", kModifiedColumnAt, 0, LocalListModel::kModified, 0},
            {"Modified", kModifiedColumnAt, 1, LocalListModel::kModified, modified}};
        for (const Step& step : steps) {
            QVERIFY(ChooseView(frame, "Choose Columns", step.entry));
            QCOMPARE(SavedField(data_, step.offset), step.value);
            QCOMPARE(details->isColumnHidden(step.column), step.width == 0);
            const int width = header->sectionSize(step.column);
            if (step.width > 0) {
                QCOMPARE(width, step.width);
            } else if (step.width < 0) {
                QVERIFY2(width > 70 && width < 210, qPrintable(QString::number(width)));
                QVERIFY(kt::TextFits(*details, "9999999999999 KB", width));
            }
        }
        // None of the column changes alter the Name column's width.
        QCOMPARE(header->sectionSize(LocalListModel::kName), name);
    }

    // "Arrange Icons" orders and saves; sizes go smallest first when ascending. A header click
    // turns the order round without saving it.
    void orderFollowsArrangeAndHeader() {
        // big.dat, at 5000 bytes, is the largest file, so the size order is 5, 1024, 1025, 5000.
        WriteFile(local_ / "big.dat", 5000);
        Start();
        MainFrame& frame = frame_->Frame();
        QVERIFY(ChooseView(frame, "Arrange Icons", "Size"));
        // Choosing Size saves sort key 1, and choosing Descending below saves direction 1.
        QCOMPARE(SavedField(data_, kSortKeyAt), 1);
        QStringList ascending = kt::LocalRowNames(frame);
        // The folder counts as size 0; then 3 files by size.
        ascending.removeAll("docs");
        QCOMPARE(ascending, QStringList({"Alpha.txt", "beta.bin", "gamma.bin", "big.dat"}));
        QVERIFY(ChooseView(frame, "Arrange Icons", "Descending"));
        QCOMPARE(SavedField(data_, kSortDirectionAt), 1);
        QStringList descending = kt::LocalRowNames(frame);
        descending.removeAll("docs");
        QCOMPARE(descending, QStringList({"big.dat", "gamma.bin", "beta.bin", "Alpha.txt"}));

        // The saved bytes are kept to prove below that clicks on the header do not write gen.dat.
        const std::string saved = FileBytes(data_ / "gen.dat");
        QHeaderView* header =
            Widget<QTreeView>(Widget<LocalExplorer>(&frame, "LocalDrives"), "local_list_details")
                ->header();
        // The point is 10 pixels into the Name section and halfway down the header.
        const QPoint nameHeader(header->sectionViewportPosition(LocalListModel::kName) + 10,
                                header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
        // The first click sorts by name ascending, even though the saved direction is descending.
        // The second click turns that order round.
        QCOMPARE(kt::LocalRowNames(frame),
                 QStringList({"Alpha.txt", "beta.bin", "big.dat", "docs", "gamma.bin"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
        QCOMPARE(kt::LocalRowNames(frame),
                 QStringList({"gamma.bin", "docs", "big.dat", "beta.bin", "Alpha.txt"}));
        // The file is unchanged, and the View menu still shows the saved size order as checked.
        QCOMPARE(FileBytes(data_ / "gen.dat"), saved);
        QVERIFY(Widget<QAction>(&frame, "SortBySize")->isChecked());
    }

    void popupMenuEntries() {
        Start();
        QStringList layout;
        for (QAction* action : Widget<QMenu>(Widget<LocalExplorer>(&frame_->Frame(), "LocalDrives"),
                                             "LocalFolderPopupMenu1")
                                   ->actions()) {
            // A separator is written as "-" so the whole layout compares as one list.
            layout << (action->isSeparator() ? QString("-") : action->text());
            // Every entry is enabled even though no row is selected yet.
            QVERIFY(action->isEnabled());
        }
        QCOMPARE(layout,
                 QStringList({"Refresh", "-", "Upload", "-", "New Folder", "Rename", "Delete"}));
        // Without a connection window "Upload" does nothing.
        kt::ClickLocalRow(frame_->Frame(), "Alpha.txt");
        QVERIFY(ChoosePopup(frame_->Frame(), "Upload"));
        // With Alpha.txt selected and no connection window, Upload adds nothing under the queue's
        // top entry.
        QVERIFY(frame_->Frame().Queue().Children(kovra::kNoEntry).empty());
    }

    // "New Folder" makes the next free name and edits it in place; the rename is asked first,
    // and "No" keeps the name.
    void newFolderThenRenameInPlace() {
        // A folder already named "New Folder" forces the new one to take the suffix " (1)".
        fs::create_directories(local_ / "New Folder");
        Start();
        MainFrame& frame = frame_->Frame();
        QVERIFY(ChoosePopup(frame, "New Folder"));
        QVERIFY(fs::is_directory(local_ / "New Folder (1)"));
        QVERIFY(kt::LocalRowOf(frame, "New Folder (1)") >= 0);
        QLineEdit* editor = NameEditor(frame, "New Folder (1)");
        QVERIFY(editor != nullptr);
        // The editor opens on the new row with its full name as text.
        QCOMPARE(editor->text(), QString("New Folder (1)"));
        {
            // The answers are set up before typing because Return raises the question. The block
            // ends the helper before the next part of the test.
            kt::MessageBoxAnswers answers({QMessageBox::Yes});
            TypeName(editor, "Projects");
            QVERIFY(answers.Wait());
            QCOMPARE(answers.Texts(), QStringList({"Rename selected file/directory ?"}));
        }
        // WaitFor gives the list time to show the renamed row after the answer.
        QVERIFY(kt::WaitFor([&] { return kt::LocalRowOf(frame, "Projects") >= 0; }));
        QVERIFY(fs::is_directory(local_ / "Projects"));
        QVERIFY(!fs::exists(local_ / "New Folder (1)"));
        QCOMPARE(kt::LocalRowOf(frame, "New Folder (1)"), -1);

        // F2 on a file, answered No: nothing changes.
        kt::ClickLocalRow(frame, "Alpha.txt");
        // F2 opens the in-place editor on the selected row.
        QTest::keyClick(Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView(), Qt::Key_F2);
        editor = NameEditor(frame, "Alpha.txt");
        QVERIFY(editor != nullptr);
        {
            kt::MessageBoxAnswers answers({QMessageBox::No});
            TypeName(editor, "Omega.txt");
            QVERIFY(answers.Wait());
        }
        // After No, neither the disk nor the list changes, and the row stays selected.
        QVERIFY(fs::exists(local_ / "Alpha.txt"));
        QVERIFY(!fs::exists(local_ / "Omega.txt"));
        QVERIFY(kt::LocalRowOf(frame, "Alpha.txt") >= 0);
        QVERIFY(Widget<LocalExplorer>(&frame, "LocalDrives")
                    ->ShownView()
                    ->selectionModel()
                    ->isRowSelected(kt::LocalRowOf(frame, "Alpha.txt"), {}));
    }

    // A name that is there already, or one with "/", is refused with its message after the
    // question; the file keeps its name.
    void renameRefusals_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("file exists") << "Alpha.txt"
                                     << "beta.bin"
                                     << "File with this name already exist.";
        // Renaming to its own name is refused with the same message as an existing file.
        QTest::newRow("own name") << "Alpha.txt"
                                  << "Alpha.txt"
                                  << "File with this name already exist.";
        // docs cannot take the name other, which the test function creates as a folder.
        QTest::newRow("folder exists") << "docs"
                                       << "other"
                                       << "Folder with this name already exist.";
        QTest::newRow("slash") << "Alpha.txt"
                               << "a/b"
                               << "A name cannot contain \"/\".";
    }
    void renameRefusals() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        // other is made before Start so that it is listed from the start.
        fs::create_directories(local_ / "other");
        Start();
        MainFrame& frame = frame_->Frame();
        const QStringList before = DiskNames(local_);
        kt::ClickLocalRow(frame, from);
        QVERIFY(ChoosePopup(frame, "Rename"));
        QLineEdit* editor = NameEditor(frame, from);
        QVERIFY(editor != nullptr);
        // Two boxes are answered: Yes to the rename question, then Ok to the error, whose caption
        // and text are the second ones recorded.
        kt::MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
        TypeName(editor, to);
        QVERIFY(answers.Wait());
        QCOMPARE(answers.Captions().value(1), QString("Error"));
        QCOMPARE(answers.Texts().value(1), message);
        // The disk names are the same as before the attempt.
        QCOMPARE(DiskNames(local_), before);
        QVERIFY(kt::LocalRowOf(frame, from) >= 0);
    }

    // Delete asks; No keeps everything (and lists again), Yes removes files and folders with
    // their contents.
    void deleteAsksFirst() {
        Start();
        MainFrame& frame = frame_->Frame();
        kt::ClickLocalRow(frame, "Alpha.txt");
        kt::ClickLocalRow(frame, "docs", Qt::ControlModifier);
        // late.txt is written after the listing, so only a fresh reading can show it.
        WriteFile(local_ / "late.txt", 1);
        {
            kt::MessageBoxAnswers answers({QMessageBox::No});
            QTest::keyClick(Widget<LocalExplorer>(&frame, "LocalDrives")->ShownView(),
                            Qt::Key_Delete);
            QVERIFY(answers.Wait());
            QCOMPARE(answers.Texts(), QStringList({"Delete selected files and directories ?"}));
        }
        QVERIFY(fs::exists(local_ / "Alpha.txt"));
        QVERIFY(fs::exists(local_ / "docs" / "inner.txt"));
        // Answering No still reads the folder again, which is why late.txt now shows while
        // Alpha.txt and docs stay on disk.
        QVERIFY(kt::LocalRowOf(frame, "late.txt") >= 0);

        // The same two rows are selected again, and this time they are deleted through the popup
        // entry.
        kt::ClickLocalRow(frame, "Alpha.txt");
        kt::ClickLocalRow(frame, "docs", Qt::ControlModifier);
        {
            kt::MessageBoxAnswers answers({QMessageBox::Yes});
            QVERIFY(ChoosePopup(frame, "Delete"));
            QVERIFY(answers.Wait());
        }
        // docs goes with inner.txt inside it, and late.txt stays on both the disk and the list.
        QCOMPARE(DiskNames(local_), QStringList({"beta.bin", "gamma.bin", "late.txt"}));
        QCOMPARE(kt::LocalRowNames(frame), QStringList({"beta.bin", "gamma.bin", "late.txt"}));
    }

    // What cannot be deleted is listed once, after the walk, which goes on past it. Folders nested
    // deeper than the walk goes stay, whoever runs the test.
    void deleteFailuresShowOnce() {
        for (const char* top : {"deepA", "deepB"}) {
            fs::path folder = local_ / top;
            // Each tree is 300 folders named d deep with leaf.txt at the bottom, deeper than the
            // delete walk goes, so it stays whatever rights the run has.
            for (int level = 0; level < 300; ++level) {
                folder /= "d";
            }
            fs::create_directories(folder);
            WriteFile(folder / "leaf.txt", 1);
        }
        Start();
        MainFrame& frame = frame_->Frame();
        kt::ClickLocalRow(frame, "deepA");
        kt::ClickLocalRow(frame, "Alpha.txt", Qt::ControlModifier);
        // Alpha.txt sits between the two deep folders in the selection, so its removal shows the
        // walk went on after failing on deepA.
        kt::ClickLocalRow(frame, "deepB", Qt::ControlModifier);
        // A third box would be a second report: none comes.
        kt::MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok});
        QVERIFY(ChoosePopup(frame, "Delete"));
        QVERIFY(!answers.Wait(2000));
        // Exactly two boxes appear: the question and one error box that names both folders.
        QCOMPARE(answers.Texts().size(), 2);
        QCOMPARE(answers.Captions().value(1), QString("Error"));
        const QString text = answers.Texts().value(1);
        QVERIFY2(text.contains("deepA") && text.contains("deepB"), qPrintable(text));
        QVERIFY(!fs::exists(local_ / "Alpha.txt"));
        QVERIFY(kt::LocalRowOf(frame, "deepA") >= 0);
        QCOMPARE(kt::LocalRowOf(frame, "Alpha.txt"), -1);
    }

    void goToMenu() {
        Start();
        MainFrame& frame = frame_->Frame();
        kt::DoubleClickLocalRow(frame, "docs");
        // Up One Level from docs goes back to local.
        QVERIFY(ChooseView(frame, "Go to", "Up One Level"));
        QCOMPARE(frame.CurrentLocalFolder(), local_.string());
        QVERIFY(Widget<QAction>(&frame, "ViewRefresh")->isEnabled());
        WriteFile(local_ / "late.txt", 1);
        // The ViewRefresh action reads the folder again, like the toolbar button and F5.
        Widget<QAction>(&frame, "ViewRefresh")->trigger();
        QVERIFY(kt::LocalRowOf(frame, "late.txt") >= 0);
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(ChooseView(frame, "Go to", "Personal Folder"));
        // When the documents folder exists, Personal Folder opens it and the box entry has special
        // folder 5; otherwise the shown folder stays local.
        if (QDir(documents).exists()) {
            QCOMPARE(QString::fromStdString(frame.CurrentLocalFolder()), documents);
            QCOMPARE(ShownEntry(*Widget<LocalExplorer>(&frame, "LocalDrives")).specialFolder, 5);
        } else {
            QCOMPARE(frame.CurrentLocalFolder(), local_.string());
        }
    }

  private:
    // Builds the frame on the data folder. Tests call this after arranging files and preferences,
    // so the frame reads them when it starts.
    void Start() { frame_ = std::make_unique<kt::FrameHarness>(data_); }

    // temp_ owns the temporary tree, and frame_ stays null until Start.
    std::unique_ptr<kt::TempDir> temp_;
    fs::path local_;
    fs::path data_;
    std::unique_ptr<kt::FrameHarness> frame_;
};

// Builds main, which creates the application object and runs each private slot in turn.
QTEST_MAIN(LocalExplorerTest)
#include "LocalExplorerTest.moc"
