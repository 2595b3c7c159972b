// The main frame through its widgets: the standard toolbar's state and commands, the Transfer Type
// marks, the view preferences in gen.dat, the remembered window layout, the frame's images, the
// Window menu, accessible names and focus order, the frame's title and the About box. Logins go to
// a real pyftpdlib.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FrameHarness.h"
#include "frame/AboutBox.h"
#include "frame/FrameImages.h"
#include "frame/QuickConnectBar.h"
#include "frame/ViewMenu.h"
#include "frame/WindowMenu.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::MainFrame;
using kovra::desktop::QuickConnectBar;
using kovra::test::FrameHarness;
using kovra::test::MenuBarMenu;
using kovra::test::MenuEntry;
using kovra::test::ReadFile;
using kovra::test::Submenu;
using kovra::test::WaitFor;
using kovra::test::Widget;

namespace {

// Four fifths of the screen's available width and height (see FirstStartTest).
QSize FirstStartSize(const MainFrame& frame) {
    // Integer division rounds each side down. For example, an available area of 1920 by 1040 gives
    // a frame of 1536 by 832.
    const QRect available = frame.screen()->availableGeometry();
    return {available.width() * 4 / 5, available.height() * 4 / 5};
}

// The entries that list the open windows, below the arrangements.
QStringList WindowEntries(MainFrame& frame) {
    // The Window menu's object name is "WindowMenu". Emitting aboutToShow makes the menu build its
    // entries as if the user had opened it, so the window list matches the windows open right now.
    QMenu* menu = Widget<QMenu>(&frame, "WindowMenu");
    emit menu->aboutToShow();
    QStringList entries;
    bool below = false;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            below = true;
        } else if (below) {
            entries << action->text();
        }
    }
    return entries;
}

QToolButton* ButtonOf(MainFrame& frame, QAction* action) {
    // Null if the standard toolbar shows the action with a widget other than a QToolButton.
    // Callers use the result without checking it.
    return qobject_cast<QToolButton*>(
        Widget<QToolBar>(&frame, "ToolBar2")->widgetForAction(action));
}

// Connect, Disconnect, Download, Upload as the toolbar shows them.
QList<bool> ToolbarState(MainFrame& frame) {
    // Enabled states in the order the list below gives them: Connect, Disconnect, Upload,
    // Download. kOffline and kOnline are compared against this order.
    QList<bool> state;
    for (QAction* action : {Widget<QAction>(&frame, "ConnectToolButton"),
                            Widget<QAction>(&frame, "DisconnectToolButton"),
                            Widget<QAction>(&frame, "UploadToolButton"),
                            Widget<QAction>(&frame, "DownloadToolButton")}) {
        state << ButtonOf(frame, action)->isEnabled();
    }
    return state;
}
// No connection: only Connect works. Connected: Connect is off and the other three work.
const QList<bool> kOffline{true, false, false, false};
const QList<bool> kOnline{false, true, true, true};

int CountLines(const ConnectionWindow& window, const QString& line) {
    // Counts log lines whose text equals the line exactly, so a line that only contains it does
    // not count.
    int count = 0;
    for (const kovra::test::LogLine& entry : kovra::test::LogLines(window)) {
        count += entry.text == line ? 1 : 0;
    }
    return count;
}

std::string FileBytes(const std::filesystem::path& path) {
    // Reads the whole file unchanged. A file that is missing or cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using PreferenceValues = std::array<std::int32_t, 10>;

// gen.dat as the test writes it: each of the ten values as four little-endian bytes, 40 bytes in
// all. For example, 3 becomes 03 00 00 00 and -1 becomes ff ff ff ff.
void WritePreferences(const std::filesystem::path& folder, const PreferenceValues& values) {
    std::string bytes;
    for (std::int32_t value : values) {
        const auto bits = static_cast<std::uint32_t>(value);
        // Lowest byte first: shifts 0, 8, 16 and 24 take the four bytes in turn.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((bits >> shift) & 0xff);
        }
    }
    // A temporary stream writes and closes the file in one statement, replacing any older gen.dat.
    std::ofstream(folder / "gen.dat", std::ios::binary) << bytes;
}

// The inverse of WritePreferences. It reads four little-endian bytes per value.
PreferenceValues ReadPreferences(const std::filesystem::path& folder) {
    const std::string bytes = FileBytes(folder / "gen.dat");
    PreferenceValues values{};
    // Stops at the first value whose four bytes are not all present. That value and every later
    // one stay 0, so a missing or short file reads as zeros.
    for (std::size_t i = 0; i < values.size() && i * 4 + 3 < bytes.size(); ++i) {
        std::uint32_t bits = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            // The cast to unsigned char comes before widening, so a byte such as 0xff does not
            // sign-extend and spill into the higher bits.
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 4 + b]))
                    << (8 * b);
        }
        values[i] = static_cast<std::int32_t>(bits);
    }
    return values;
}

// Standard toolbar, quick-connect bar, status bar, left pane, queue pane: shown, and their View
// entries checked.
QList<bool> Shown(MainFrame& frame) {
    // Same order as ShownMarks: standard toolbar, quick-connect bar, status bar, left pane
    // (Panel1), queue pane (Panel2).
    return {Widget<QToolBar>(&frame, "ToolBar2")->isVisible(),
            Widget<QuickConnectBar>(&frame, "ToolBar3")->isVisible(),
            frame.statusBar()->isVisible(), Widget<QTabWidget>(&frame, "Panel1")->isVisible(),
            Widget<QTabWidget>(&frame, "Panel2")->isVisible()};
}
// The check marks of the frame's entries with those object names, in that order.
QList<bool> Marks(MainFrame& frame, std::initializer_list<const char*> entries) {
    QList<bool> marks;
    for (const char* entry : entries) {
        marks << Widget<QAction>(&frame, entry)->isChecked();
    }
    return marks;
}
QList<bool> ShownMarks(MainFrame& frame) {
    // The View menu entries that match Shown, in the same order, so the two lists can be compared
    // against one expected list.
    return Marks(frame, {"ViewStandard", "ViewQuickConnect", "ViewStatusBar", "ViewLeftPane",
                         "ViewQueuePane"});
}
// The View menu's groups of entries, by their object names.
const std::initializer_list<const char*> kViewStyles = {"LargeIcons1", "SmallIcons1", "List1",
                                                        "Details1"};
const std::initializer_list<const char*> kSortKeys = {"SortByName", "SortBySize", "SortByType",
                                                      "SortByModified"};
const std::initializer_list<const char*> kSortDirections = {"SortAscending", "SortDescending"};
// The size and modified columns follow gen.dat values 8 and 9 in the test rows. The name column
// stays marked and cannot be unchecked.
const std::initializer_list<const char*> kColumns = {"ColumnName", "ColumnSize", "ColumnModified"};

// What a screen reader or the user calls the widget: its accessible name, else a caption it shows
// (a button's text, a window's title, the texts of its tabs, the label that names it).
QString Caption(QWidget* widget) {
    // Checks run in order, and the first caption found wins. A widget with an accessible name is
    // never judged by its text.
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Drops the mnemonic marker, so "&Connect" reads "Connect". A button with no text falls
        // through to an empty caption rather than to the later checks.
        return QString(button->text()).remove('&');
    }
    if (qobject_cast<QMdiSubWindow*>(widget) != nullptr || widget->isWindow()) {
        // Subwindows and top-level widgets are named by their title bar.
        return widget->windowTitle();
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i) {
            // One unnamed tab makes the whole bar count as unnamed, even when the other tabs have
            // text.
            if (tabs->tabText(i).isEmpty()) {
                return {};
            }
            texts << tabs->tabText(i);
        }
        return texts.join(", ");
    }
    // Searches the whole window, because the naming label can sit outside the widget's own parent.
    // A label of blank text does not name anything.
    for (QLabel* label : widget->window()->findChildren<QLabel*>()) {
        if (label->buddy() == widget && !label->text().trimmed().isEmpty()) {
            return label->text().trimmed();
        }
    }
    return {};
}

// Widgets the user reaches or works: those that take focus (unless another widget takes it for
// them) and buttons, boxes and lists. A list's header belongs to its list.
bool NeedsName(QWidget* widget) {
    // Excluded even though headers take focus, because the header is named through its list.
    if (qobject_cast<QHeaderView*>(widget) != nullptr) {
        return false;
    }
    // A widget that passes its focus to a proxy is reached through that proxy, so the proxy is
    // what needs the name.
    if (widget->focusPolicy() != Qt::NoFocus && widget->focusProxy() == nullptr) {
        return true;
    }
    return qobject_cast<QAbstractButton*>(widget) != nullptr ||
           qobject_cast<QComboBox*>(widget) != nullptr ||
           qobject_cast<QLineEdit*>(widget) != nullptr ||
           qobject_cast<QAbstractItemView*>(widget) != nullptr;
}

// Hidden controls count too (panels that open on demand), except Qt's own hidden parts (an
// overflow button while the bar fits) and the drop-down list of a combo box, a window of its own.
bool Checked(QWidget* root, QWidget* widget) {
    // Visible controls are always checked. Hidden ones are checked only when they belong to the
    // same top-level window and are not Qt's internal "qt_" parts.
    if (widget->isVisibleTo(root)) {
        return true;
    }
    // A combo box's popup is its own window, so the window test leaves it out. A hidden overflow
    // button carries a "qt_" name and is left out too.
    return widget->window() == root->window() && !widget->objectName().startsWith("qt_");
}

QStringList Unnamed(QWidget* root) {
    // Each entry names the class and object name of the widget and of its parent, so a failure
    // points to the control without a debugger.
    QStringList offenders;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (Checked(root, widget) && NeedsName(widget) && Caption(widget).isEmpty()) {
            // findChildren below root only returns descendants, so every widget found here has a
            // parent.
            QWidget* parent = widget->parentWidget();
            offenders << QString("%1 '%2' in %3 '%4'")
                             .arg(widget->metaObject()->className(), widget->objectName(),
                                  parent->metaObject()->className(), parent->objectName());
        }
    }
    return offenders;
}

QStringList Names(QWidget* root) {
    // Only widgets visible under root count, and empty accessible names are listed too. Callers
    // test whether certain names are present.
    QStringList names;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(root)) {
            names << widget->accessibleName();
        }
    }
    return names;
}

// Runs inside the modal dialog's own event loop: reads the About box and closes it with OK.
struct AboutSeen {
    // Filled from inside the dialog's event loop and read after trigger() returns.
    bool seen = false;
    QString caption;
    QString product;
    QWidget* parent = nullptr;
    QSize size;
};
void WatchForAbout(AboutSeen* seen, int remainingMs) {
    // Polls every 20 ms. The About box runs its own modal loop, and timers still fire inside it. A
    // budget of 10000 ms allows about 500 polls.
    QTimer::singleShot(20, [seen, remainingMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<kovra::desktop::AboutBox*>(modal)) {
            seen->seen = true;
            seen->caption = box->windowTitle();
            auto* name = box->findChild<QLabel*>("ProductName");
            seen->product = name != nullptr ? name->text() : QString();
            seen->parent = box->parentWidget();
            seen->size = box->size();
            // Clicking OK ends the modal loop, which lets the trigger() call in the test return.
            QTest::mouseClick(box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        } else if (remainingMs <= 0) {
            if (modal != nullptr) {
                // If nothing is modal when time runs out, the polling simply stops.
                modal->close();  // not the About box: end the wait rather than hang
            }
        } else {
            // Each poll schedules the next one with 20 ms less budget. There is no loop, so the
            // event loop keeps running between polls.
            WatchForAbout(seen, remainingMs - 20);
        }
    });
}

}  // namespace

// QTest::addColumn and QFETCH need the array type registered as a metatype.
Q_DECLARE_METATYPE(PreferenceValues)

class FrameTest : public QObject {
    Q_OBJECT

  private slots:
    void toolbarFollowsTheConnection() {
        auto server = kovra::test::StartPyFtpd();
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        // Before any window opens, the toolbar shows the offline state.
        QCOMPARE(ToolbarState(frame), kOffline);
        const QStringList hints{"Site Manager", "Add a new ftp site", "Connect",
                                "Disconnect",   "Download",           "Upload",
                                "Exit"};
        QStringList shownHints;
        // The tooltips must match, in toolbar order, with separators skipped.
        for (QAction* action : Widget<QToolBar>(&frame, "ToolBar2")->actions()) {
            if (!action->isSeparator()) {
                shownHints << ButtonOf(frame, action)->toolTip();
            }
        }
        QCOMPARE(shownHints, hints);

        // Without a connection window both commands do nothing.
        QTest::mouseClick(ButtonOf(frame, Widget<QAction>(&frame, "ConnectToolButton")),
                          Qt::LeftButton);
        MenuEntry(Widget<QMenu>(&frame, "File1"), "Connect")->trigger();
        MenuEntry(Widget<QMenu>(&frame, "File1"), "Disconnect")->trigger();
        // Neither the button nor the File menu entries may open a window when none exists.
        QVERIFY(Widget<QMdiArea>(&frame, "mdiArea")->subWindowList().isEmpty());
        QVERIFY(frame.ConnectionWindows().empty());
        QCOMPARE(ToolbarState(frame), kOffline);

        std::string failure;
        // failure receives the reason if the quick connect does not produce a window. QVERIFY2
        // reports it.
        ConnectionWindow* window = harness.QuickConnectTo(*server, &failure);
        QVERIFY2(window, failure.c_str());
        // Polled, because the toolbar follows the connection's state asynchronously after the
        // login.
        QVERIFY(WaitFor([&] { return ToolbarState(frame) == kOnline; }));

        QTest::mouseClick(ButtonOf(frame, Widget<QAction>(&frame, "DisconnectToolButton")),
                          Qt::LeftButton);
        QVERIFY(WaitFor([&] { return ToolbarState(frame) == kOffline; }));
        QVERIFY(!window->Connected());

        // Connect opens the active window's connection again.
        const int logins = CountLines(*window, "Connection Established");
        // The first login logged exactly one "Connection Established". The second Connect has to
        // reuse the same window and add a second line, not open a new window.
        QCOMPARE(logins, 1);
        QTest::mouseClick(ButtonOf(frame, Widget<QAction>(&frame, "ConnectToolButton")),
                          Qt::LeftButton);
        QVERIFY(harness.WaitForListing(*window));
        QVERIFY(WaitFor([&] { return ToolbarState(frame) == kOnline; }));
        QCOMPARE(CountLines(*window, "Connection Established"), 2);
        QCOMPARE(frame.ConnectionWindows().size(), std::size_t{1});
        QCOMPARE(Widget<QMdiArea>(&frame, "mdiArea")->subWindowList().size(), 1);
    }

    void toolbarFollowsTheActiveWindow() {
        auto server = kovra::test::StartPyFtpd();
        // The port of a server that is stopped when the inner block ends, so a login aimed at it
        // cannot connect.
        std::uint16_t closedPort = 0;
        {
            auto gone = kovra::test::StartPyFtpd();
            closedPort = gone->Port();
        }
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        std::string failure;
        ConnectionWindow* online = harness.QuickConnectTo(*server, &failure);
        QVERIFY2(online, failure.c_str());
        harness.TypeQuickConnect("127.0.0.1", "nobody", "nothing", std::to_string(closedPort));
        QCOMPARE(frame.ConnectionWindows().size(), std::size_t{2});
        ConnectionWindow* offline = harness.LastWindow();
        // The failed window must settle, idle and not connected, before its toolbar state means
        // anything.
        QVERIFY(WaitFor([&] { return offline->Idle() && !offline->Connected(); }));
        // The window opened last is the active one, so the toolbar shows its offline state even
        // though the other window is online.
        QCOMPARE(frame.ActiveConnection(), offline);
        QCOMPARE(ToolbarState(frame), kOffline);

        const QStringList entries = WindowEntries(frame);
        // Both entries show the same host. Only the number tells the two windows apart, and the
        // order follows the order in which the windows opened.
        QCOMPARE(entries, QStringList({"&1 127.0.0.1", "&2 127.0.0.1"}));
        MenuEntry(Widget<QMenu>(&frame, "WindowMenu"), entries[0])->trigger();
        QCOMPARE(frame.ActiveConnection(), online);
        QCOMPARE(ToolbarState(frame), kOnline);
        MenuEntry(Widget<QMenu>(&frame, "WindowMenu"), entries[1])->trigger();
        QCOMPARE(frame.ActiveConnection(), offline);
        QCOMPARE(ToolbarState(frame), kOffline);
    }

    void transferTypeMarks() {
        auto server = kovra::test::StartPyFtpd();
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        auto marks = [&] {
            // Looking up the submenu makes the File menu refresh its marks, so each check reads
            // marks computed from the current default.
            MenuEntry(Widget<QMenu>(&frame, "File1"),
                      "Transfer Type");  // opening the File menu sets the marks
            return QList<bool>{Widget<QAction>(&frame, "TransferAuto")->isChecked(),
                               Widget<QAction>(&frame, "TransferAscii")->isChecked(),
                               Widget<QAction>(&frame, "TransferBinary")->isChecked()};
        };
        QMenu* types = Submenu(Widget<QMenu>(&frame, "File1"), "Transfer Type");
        QVERIFY(types != nullptr);

        // "Ascii" stores "A" and marks TransferAscii.
        MenuEntry(types, "Ascii")->trigger();
        QCOMPARE(frame.Defaults().transferType, std::string("A"));
        QCOMPARE(marks(), QList<bool>({false, true, false}));
        // "Auto" stores "I", and the marks then show Binary, not Auto.
        MenuEntry(types, "Auto")->trigger();
        QCOMPARE(frame.Defaults().transferType, std::string("I"));
        QCOMPARE(marks(), QList<bool>({false, false, true}));
        // Ascii followed by Binary ends at "I" as well: only the last choice counts.
        MenuEntry(types, "Ascii")->trigger();
        MenuEntry(types, "Binary")->trigger();
        QCOMPARE(frame.Defaults().transferType, std::string("I"));
        QCOMPARE(marks(), QList<bool>({false, false, true}));

        // A connection opened afterwards takes the stored code.
        MenuEntry(types, "Ascii")->trigger();
        std::string failure;
        ConnectionWindow* window = harness.QuickConnectTo(*server, &failure);
        QVERIFY2(window, failure.c_str());
        QCOMPARE(window->Settings()->transfer, kovra::TransferMode::kAscii);
        QCOMPARE(CountLines(*window, "TYPE A"), 1);
    }

    void viewPreferencesSurviveARestart() {
        kovra::test::TempDir data;
        {
            FrameHarness harness(data.Path());
            MainFrame& frame = harness.Frame();
            // First start without gen.dat: every bar and pane is shown, the view is Details sorted
            // by name ascending, and all columns are on.
            const QList<bool> all{true, true, true, true, true};
            QCOMPARE(Shown(frame), all);
            QCOMPARE(ShownMarks(frame), all);
            QCOMPARE(Marks(frame, kViewStyles), QList<bool>({false, false, false, true}));
            QCOMPARE(Marks(frame, kSortKeys), QList<bool>({true, false, false, false}));
            QCOMPARE(Marks(frame, kSortDirections), QList<bool>({true, false}));
            QCOMPARE(Marks(frame, kColumns), QList<bool>({true, true, true}));
            QVERIFY(!Widget<QAction>(&frame, "ColumnName")->isEnabled());
            // Merely starting up does not create gen.dat. It appears only after a preference
            // changes.
            QVERIFY(!std::filesystem::exists(data.Path() / "gen.dat"));

            QAction* queue =
                MenuEntry(Submenu(Widget<QMenu>(&frame, "View1"), "Show Panes"), "Queue");
            QVERIFY(queue != nullptr);
            // Hiding the queue pane writes gen.dat straight away. The file is 40 bytes: the fifth
            // value turns 0, Details is stored as 3, and the size and modified columns are stored
            // as 1.
            queue->trigger();
            QVERIFY(!Widget<QTabWidget>(&frame, "Panel2")->isVisible());
            QCOMPARE(ShownMarks(frame), QList<bool>({true, true, true, true, false}));
            QCOMPARE(std::filesystem::file_size(data.Path() / "gen.dat"), std::uintmax_t{40});
            QCOMPARE(ReadPreferences(data.Path()),
                     (PreferenceValues{1, 1, 1, 1, 0, 3, 0, 0, 1, 1}));
            // Closing ends this frame before a second frame opens on the same folder and reads the
            // stored state.
            harness.Close();
        }
        FrameHarness again(data.Path());
        QCOMPARE(Shown(again.Frame()), QList<bool>({true, true, true, true, false}));
        QCOMPARE(ShownMarks(again.Frame()), QList<bool>({true, true, true, true, false}));
    }

    void viewPreferencesFromFile_data() {
        QTest::addColumn<PreferenceValues>("values");
        QTest::addColumn<QList<bool>>("shown");
        QTest::addColumn<QList<bool>>("styles");
        QTest::addColumn<QList<bool>>("keys");
        QTest::addColumn<QList<bool>>("directions");
        QTest::addColumn<QList<bool>>("columns");
        const QList<bool> all{true, true, true, true, true};
        // Size column value 2 hides the size column. Everything else is the default state.
        QTest::newRow("size column 2")
            << PreferenceValues{1, 1, 1, 1, 1, 3, 0, 0, 2, 1} << all
            << QList<bool>{false, false, false, true} << QList<bool>{true, false, false, false}
            << QList<bool>{true, false} << QList<bool>{true, false, true};
        // View style 4 marks no style entry. Style values 0 to 3 map to LargeIcons1, SmallIcons1,
        // List1 and Details1.
        QTest::newRow("view style 4")
            << PreferenceValues{1, 1, 1, 1, 1, 4, 0, 0, 1, 1} << all
            << QList<bool>{false, false, false, false} << QList<bool>{true, false, false, false}
            << QList<bool>{true, false} << QList<bool>{true, true, true};
        // Zeros hide every bar and pane and turn off the size and modified columns. Style 1 is
        // SmallIcons1, sort key 3 is Modified, and direction 1 is descending.
        QTest::newRow("everything off")
            << PreferenceValues{0, 0, 0, 0, 0, 1, 3, 1, 0, 0}
            << QList<bool>{false, false, false, false, false}
            << QList<bool>{false, true, false, false} << QList<bool>{false, false, false, true}
            << QList<bool>{false, true} << QList<bool>{true, false, false};
        // Only 0 hides a bar or pane: 7, -1 and 2 all show it. Style 2 is List1 and sort key 2 is
        // Type. Value 9 set to 0 hides the modified column.
        QTest::newRow("any other value shows")
            << PreferenceValues{7, -1, 2, 1, 1, 2, 2, 0, 1, 0} << all
            << QList<bool>{false, false, true, false} << QList<bool>{false, false, true, false}
            << QList<bool>{true, false} << QList<bool>{true, true, false};
    }
    void viewPreferencesFromFile() {
        QFETCH(PreferenceValues, values);
        QFETCH(QList<bool>, shown);
        QFETCH(QList<bool>, styles);
        QFETCH(QList<bool>, keys);
        QFETCH(QList<bool>, directions);
        QFETCH(QList<bool>, columns);
        kovra::test::TempDir data;
        // The file is written before the frame starts, so the frame reads these values at startup.
        WritePreferences(data.Path(), values);
        FrameHarness harness(data.Path());
        MainFrame& frame = harness.Frame();
        const kovra::desktop::ViewMenu& view =
            *Widget<kovra::desktop::ViewMenu>(&frame, "ViewMenu");
        QCOMPARE(Shown(frame), shown);
        QCOMPARE(ShownMarks(frame), shown);
        QCOMPARE(Marks(frame, kViewStyles), styles);
        QCOMPARE(Marks(frame, kSortKeys), keys);
        QCOMPARE(Marks(frame, kSortDirections), directions);
        QCOMPARE(Marks(frame, kColumns), columns);
        // The raw size column value is kept as it was read, so 2 stays 2 rather than being turned
        // into a flag.
        QCOMPARE(view.Preferences().sizeColumn, values[8]);
        // Reading does not write.
        QCOMPARE(ReadPreferences(data.Path()), values);
    }

    void windowLayoutIsRemembered() {
        kovra::test::TempDir data;
        QSize size;
        QList<int> left;
        QList<int> bottom;
        {
            FrameHarness harness(data.Path());
            MainFrame& frame = harness.Frame();
            // resize is asynchronous on some platforms, so the test waits until the size has taken
            // effect before it records anything.
            frame.resize(900, 650);
            QVERIFY(WaitFor([&] { return frame.size() == QSize(900, 650); }));
            // The splitter may adjust the sizes it is given. The test therefore records what it
            // actually ended up with, not what was requested.
            Widget<QSplitter>(&frame, "leftSplitter")->setSizes({320, 580});
            Widget<QSplitter>(&frame, "bottomSplitter")->setSizes({380, 200});
            QVERIFY(WaitFor([&] {
                return Widget<QSplitter>(&frame, "leftSplitter")->sizes().value(0) == 320;
            }));
            size = frame.size();
            left = Widget<QSplitter>(&frame, "leftSplitter")->sizes();
            bottom = Widget<QSplitter>(&frame, "bottomSplitter")->sizes();
            // Closing saves window.ini. The next frame opened on the same folder must restore
            // these exact sizes.
            harness.Close();
        }
        // Private to the user, as the other settings files are.
        QCOMPARE(std::filesystem::status(data.Path() / "window.ini").permissions(),
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        FrameHarness again(data.Path());
        MainFrame& frame = again.Frame();
        QCOMPARE(frame.size(), size);
        QCOMPARE(Widget<QSplitter>(&frame, "leftSplitter")->sizes(), left);
        QCOMPARE(Widget<QSplitter>(&frame, "bottomSplitter")->sizes(), bottom);

        // A first start keeps the frame's first size.
        FrameHarness fresh;
        QCOMPARE(fresh.Frame().size(), FirstStartSize(fresh.Frame()));
        QVERIFY(Widget<QSplitter>(&fresh.Frame(), "leftSplitter")->sizes() != left);
    }

    // A window.ini that others could have changed is not believed, and it is kept as it is for
    // the user to look at: the frame takes its first size and saves no layout over it.
    void windowLayoutOthersCanChangeIsNeitherReadNorReplaced() {
        kovra::test::TempDir data;
        {
            FrameHarness harness(data.Path());
            harness.Frame().resize(900, 650);
            QVERIFY(WaitFor([&] { return harness.Frame().size() == QSize(900, 650); }));
            harness.Close();
        }
        const std::filesystem::path file = data.Path() / "window.ini";
        // Adding write permission for others makes the file one others could have changed.
        std::filesystem::permissions(file, std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::add);
        const std::string before = ReadFile(file);
        {
            FrameHarness harness(data.Path());
            // Such a file is ignored: the frame opens at the first-start size, not at 900 by 650.
            QCOMPARE(harness.Frame().size(), FirstStartSize(harness.Frame()));
            harness.Frame().resize(800, 600);
            QVERIFY(WaitFor([&] { return harness.Frame().size() == QSize(800, 600); }));
            harness.Close();
        }
        // The closed frame must not overwrite the file. Its content and its others-write bit stay
        // as they were.
        QCOMPARE(ReadFile(file), before);
        QVERIFY((std::filesystem::status(file).permissions() &
                 std::filesystem::perms::others_write) != std::filesystem::perms::none);
    }

    void imagesAreLinkedIn() {
        // Every index from 0 up to, but not including, kFrameImageCount has to yield an icon that
        // renders at 16 and 32 pixels.
        for (int number = 0; number < kovra::desktop::kFrameImageCount; ++number) {
            const QIcon icon = kovra::desktop::FrameIcon(number);
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(number)));
            for (int side : {16, 32}) {
                const QPixmap pixmap = icon.pixmap(side, side);
                QVERIFY2(!pixmap.isNull(), qPrintable(QString("%1 at %2").arg(number).arg(side)));
                QCOMPARE(pixmap.size(), QSize(side, side));
            }
            // Every picture but the empty one draws something.
            const QImage image = icon.pixmap(16, 16).toImage();
            bool drawn = false;
            // A picture counts as drawn once any pixel has non-zero alpha. The scan stops at the
            // first such pixel.
            for (int y = 0; y < image.height() && !drawn; ++y) {
                for (int x = 0; x < image.width() && !drawn; ++x) {
                    drawn = qAlpha(image.pixel(x, y)) != 0;
                }
            }
            // Only kImageEmpty may be fully transparent.
            QCOMPARE(drawn, number != kovra::desktop::kImageEmpty);
        }
        // Indexes outside the range, at either end, give a null icon.
        QVERIFY(kovra::desktop::FrameIcon(kovra::desktop::kFrameImageCount).isNull());
        QVERIFY(kovra::desktop::FrameIcon(-1).isNull());
        const QIcon application = kovra::desktop::ApplicationIcon();
        QVERIFY(!application.isNull());
        QVERIFY(!application.pixmap(16, 16).isNull());
        QVERIFY(!application.pixmap(32, 32).isNull());
    }

    void windowMenuArrangesAndActivates() {
        auto server = kovra::test::StartPyFtpd();
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        std::string failure;
        ConnectionWindow* first = harness.QuickConnectTo(*server, &failure);
        QVERIFY2(first, failure.c_str());
        ConnectionWindow* second = harness.QuickConnectTo(*server, &failure);
        QVERIFY2(second, failure.c_str());
        const QList<QMdiSubWindow*> subs = Widget<QMdiArea>(&frame, "mdiArea")->subWindowList();
        QCOMPARE(subs.size(), 2);
        QCOMPARE(subs[0]->widget(), first);
        QCOMPARE(subs[1]->widget(), second);
        QMenu* menu = Widget<QMenu>(&frame, "WindowMenu");
        const QRect space = Widget<QMdiArea>(&frame, "mdiArea")->viewport()->rect();

        // Tiling horizontally stacks the windows one above the other at the full width. QRect's
        // bottom is top plus height minus 1, so bottom + 1 == top means the windows touch with no
        // gap.
        MenuEntry(menu, "Tile &Horizontally")->trigger();
        QRect a = subs[0]->geometry();
        QRect b = subs[1]->geometry();
        QCOMPARE(a.width(), space.width());
        QCOMPARE(b.width(), space.width());
        QCOMPARE(a.x(), b.x());
        QCOMPARE(a.bottom() + 1, b.top());

        // Tiling vertically puts the windows side by side at the full height, touching edge to
        // edge.
        MenuEntry(menu, "Tile &Vertically")->trigger();
        a = subs[0]->geometry();
        b = subs[1]->geometry();
        QCOMPARE(a.height(), space.height());
        QCOMPARE(b.height(), space.height());
        QCOMPARE(a.y(), b.y());
        QCOMPARE(a.right() + 1, b.left());

        // Cascaded windows overlap and are offset diagonally: the one further right is also
        // further down.
        MenuEntry(menu, "&Cascade")->trigger();
        a = subs[0]->geometry();
        b = subs[1]->geometry();
        QVERIFY(a.intersects(b));
        QVERIFY(a.x() != b.x());
        QVERIFY(a.y() != b.y());
        QCOMPARE(a.x() < b.x(), a.y() < b.y());

        // The list of windows, the active one marked; an entry activates its window.
        QStringList entries = WindowEntries(frame);
        QCOMPARE(entries, QStringList({"&1 127.0.0.1", "&2 127.0.0.1"}));
        MenuEntry(menu, entries[0])->trigger();
        QCOMPARE(Widget<QMdiArea>(&frame, "mdiArea")->activeSubWindow(), subs[0]);
        QVERIFY(MenuEntry(menu, entries[0])->isChecked());
        QVERIFY(!MenuEntry(menu, entries[1])->isChecked());
        MenuEntry(menu, entries[1])->trigger();
        QCOMPARE(Widget<QMdiArea>(&frame, "mdiArea")->activeSubWindow(), subs[1]);
        QVERIFY(MenuEntry(menu, entries[1])->isChecked());

        MenuEntry(menu, "&Minimize All")->trigger();
        QVERIFY(subs[0]->isMinimized());
        QVERIFY(subs[1]->isMinimized());
        // Arranging minimised windows lines them up along the bottom edge of the area without
        // overlap.
        MenuEntry(menu, "&Arrange All")->trigger();
        a = subs[0]->geometry();
        b = subs[1]->geometry();
        QCOMPARE(a.bottom(), space.bottom());
        QCOMPARE(b.bottom(), space.bottom());
        QVERIFY(!a.intersects(b));
    }

    void controlsHaveNamesAndFocusOrder() {
        auto server = kovra::test::StartPyFtpd();
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        std::string failure;
        QVERIFY2(harness.QuickConnectTo(*server, &failure), failure.c_str());

        // Unnamed reports every control that needs a name and has none. The connected window makes
        // sure its controls are included.
        const QStringList offenders = Unnamed(&frame);
        QVERIFY2(offenders.isEmpty(), qPrintable("without a name: " + offenders.join("; ")));
        const QStringList names = Names(&frame);
        for (const char* name : {"Host", "User", "Password", "Port", "Quick Connect",
                                 "Remote Folder", "Remote Directories", "Log Window"}) {
            QVERIFY2(names.contains(name), name);
        }

        // Every control of the quick-connect bar shows at the frame's first size.
        kovra::desktop::QuickConnectBar* bar = Widget<QuickConnectBar>(&frame, "ToolBar3");
        for (QWidget* control : std::initializer_list<QWidget*>{
                 Widget<QComboBox>(bar, "HostName_cmbo"), Widget<QLineEdit>(bar, "UserName"),
                 Widget<QLineEdit>(bar, "Password_txt"), Widget<QLineEdit>(bar, "port"),
                 Widget<QComboBox>(bar, "Protocol_cmbo"), Widget<QComboBox>(bar, "Encryption_cmbo"),
                 Widget<QToolButton>(bar, "ToolButton20"),
                 Widget<QToolButton>(bar, "ToolButton21")}) {
            QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
        }
        QCOMPARE(Widget<QLineEdit>(bar, "Password_txt")->toolTip(), QString("FTP Password"));
        QCOMPARE(Widget<QLineEdit>(bar, "port")->toolTip(), QString("FTP Server Port"));

        // Tab walks the bar from the host box on.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        Widget<QComboBox>(bar, "HostName_cmbo")->setFocus();
        QVERIFY(Widget<QComboBox>(bar, "HostName_cmbo")->hasFocus());
        QStringList reached;
        // Six Tab presses from the host box should pass through the bar's controls in order,
        // ending on ToolButton20.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(reached, QStringList({"UserName", "Password_txt", "port", "Protocol_cmbo",
                                       "Encryption_cmbo", "ToolButton20"}));
    }

    void titleShowsTheActiveConnection() {
        auto server = kovra::test::StartPyFtpd();
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        // With no connection the title is the bare product name. The active window's host is
        // appended after " - ".
        QCOMPARE(frame.windowTitle(), QString("Kovra FTP"));
        std::string failure;
        QVERIFY2(harness.QuickConnectTo(*server, &failure), failure.c_str());
        QCOMPARE(frame.windowTitle(), QString("Kovra FTP - 127.0.0.1"));
        // A second window to "localhost" becomes active, and the title follows it.
        harness.TypeQuickConnect("localhost", server->User(), server->Password(),
                                 std::to_string(server->Port()));
        QCOMPARE(frame.ConnectionWindows().size(), std::size_t{2});
        QCOMPARE(frame.windowTitle(), QString("Kovra FTP - localhost"));

        const QStringList entries = WindowEntries(frame);
        QCOMPARE(entries, QStringList({"&1 127.0.0.1", "&2 localhost"}));
        MenuEntry(Widget<QMenu>(&frame, "WindowMenu"), entries[0])->trigger();
        QCOMPARE(frame.windowTitle(), QString("Kovra FTP - 127.0.0.1"));

        const QList<QMdiSubWindow*> subs = Widget<QMdiArea>(&frame, "mdiArea")->subWindowList();
        // Closing is handled asynchronously, so the test waits for the subwindow list to shrink
        // before checking the title.
        subs[0]->close();
        QVERIFY(WaitFor(
            [&] { return Widget<QMdiArea>(&frame, "mdiArea")->subWindowList().size() == 1; }));
        QCOMPARE(frame.windowTitle(), QString("Kovra FTP - localhost"));
        subs[1]->close();
        QVERIFY(WaitFor(
            [&] { return Widget<QMdiArea>(&frame, "mdiArea")->subWindowList().isEmpty(); }));
        QCOMPARE(frame.windowTitle(), QString("Kovra FTP"));
        QVERIFY(frame.ConnectionWindows().empty());
        QCOMPARE(ToolbarState(frame), kOffline);
    }

    void aboutBoxOpensFromTheHelpMenu() {
        FrameHarness harness;
        MainFrame& frame = harness.Frame();
        QMenu* help = MenuBarMenu(frame, "&Help");
        QVERIFY(help != nullptr);
        QAction* about = MenuEntry(help, "&About...");
        QVERIFY(about != nullptr);
        AboutSeen seen;
        // The watcher has to be armed before trigger(), because trigger() runs the modal box and
        // returns only once it closes.
        WatchForAbout(&seen, 10000);
        about->trigger();  // returns when the box was closed
        QVERIFY(seen.seen);
        QCOMPARE(seen.caption, QString("About"));
        QCOMPARE(seen.product, QString("Kovra FTP"));
        QCOMPARE(seen.parent, &frame);
        // The box opens at a fixed size, with the frame as its parent.
        QCOMPARE(seen.size, QSize(486, 309));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

// Provides main() and runs each private slot as a test, with init and cleanup hooks where defined.
QTEST_MAIN(FrameTest)
#include "FrameTest.moc"
