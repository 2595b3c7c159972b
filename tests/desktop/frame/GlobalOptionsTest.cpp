// The Global Options dialog through its widgets: its pages and initial states, what Ok, Apply and
// Cancel leave in gc.dat (read back with the engine), the port check, damaged and hand-edited
// files, the folder button's picker; then, opened from the frame's Tools menu, the saved defaults
// at work in a quick connect to a real pyftpdlib and at the next start of the frame.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "FrameHarness.h"
#include "frame/GlobalOptionsDialog.h"
#include "frame/QuickConnectBar.h"
#include "settings/GlobalOptions.h"

using kovra::ConnectionDefaults;
using kovra::GlobalOptions;
using kovra::LoadReport;
using kovra::desktop::GlobalOptionsDialog;
using kovra::desktop::MainFrame;
using kovra::test::FrameHarness;
using kovra::test::MessageBoxCatcher;
namespace fs = std::filesystem;

using kovra::desktop::QuickConnectBar;
using kovra::test::MenuBarMenu;
using kovra::test::ReadFile;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

// The exact text of the port check's box; portIsChecked and handEditedFileShowsWhatItCan compare
// the whole text against it, so any rewording in the dialog has to be made here too.
const QString kBadPort = "Please enter a valid port number.";
// Position matters: an entry's index is the stored encryption value cast to int in
// okWritesEveryValue, and storedTexts there follows the same order. Entry 0 is what both the
// dialog and the quick connect bar show at first.
const QStringList kEncryptionEntries = {"Plain FTP (insecure)",
                                        "Explicit TLS if the server offers it",
                                        "Require explicit TLS", "Implicit TLS"};
// The dialog puts this after the engine's own status text when a load fails. damagedFileIsToldOnce
// compares the whole box text, and damagedFileThroughTheFrame checks only that the text ends with
// it.
const QString kLoadFailedTail =
    "\n\nThe dialog shows the initial options; Ok or Apply replaces the file.";
// WhenModal looks for its window this often. With its 30000 ms budget that gives up to 1500 looks
// before it stops.
constexpr int kPollMs = 20;

// The options file's path under a folder. The dialog, LoadOptions and SaveOptions all take the
// folder, and the test joins the name on itself only to read, write or check the file directly.
fs::path OptionsFile(const fs::path& folder) {
    return folder / kovra::kGlobalOptionsFileName;
}

// fromStdString reads the bytes as UTF-8, so a folder name with escaped bytes from the engine
// compares equal to the same bytes given to QString::fromUtf8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// What the dialog reads from the folder, and what a frame starting there reads.
GlobalOptions Stored(const fs::path& folder, LoadReport* report = nullptr) {
    // A default GlobalOptions goes in for LoadOptions to fill. The options come back even when the
    // load fails, so a caller that needs to know whether the file was read must pass a report.
    GlobalOptions options;
    const LoadReport loaded = kovra::LoadOptions(folder, options);
    if (report != nullptr) {
        *report = loaded;
    }
    return options;
}

// Seeds or rewrites the file through the engine, so it has the same layout the dialog writes. On
// failure the status text goes to qWarning, so the QVERIFY around the call has a reason in the
// log.
bool SaveRecord(const fs::path& folder, const GlobalOptions& options) {
    const kovra::Status written = kovra::SaveOptions(folder, options);
    if (!written.Ok()) {
        qWarning("%s", written.FullText().c_str());
    }
    return written.Ok();
}

// A dialog on the folder, shown without a loop of its own so the test can go on working it.
std::unique_ptr<GlobalOptionsDialog> Open(const fs::path& folder) {
    // No parent, so the unique_ptr is the only owner and the dialog is destroyed when the test
    // slot returns.
    auto dialog = std::make_unique<GlobalOptionsDialog>(folder, nullptr);
    dialog->show();
    return dialog;
}

// Empties the box with Ctrl+A and Backspace, then types the text.
void Retype(QLineEdit* box, const QString& text) {
    // The box must have focus for the key events to reach it. Ctrl+A selects everything and
    // Backspace deletes the selection; with empty text the box is just left empty. Typed keys go
    // through the box's own input handling, which a setText call would bypass.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Picks an entry of a pick-only list; false when the list has no such entry.
bool Choose(QComboBox* list, const QString& entry) {
    // The match is exact. setCurrentIndex emits currentIndexChanged but not activated, and it
    // works on a list whose page is hidden, so no page needs to be shown first.
    const int index = list->findText(entry, Qt::MatchExactly);
    if (index < 0) {
        return false;
    }
    list->setCurrentIndex(index);
    return true;
}

void ClickEntry(GlobalOptionsDialog& dialog, const QString& text) {
    // Without Qt::MatchRecursive, findItems searches only the top-level entries, which are all the
    // tree has. A QVERIFY2 failure here returns from this helper only; QtTest records it, but the
    // calling slot runs on.
    const QList<QTreeWidgetItem*> found =
        Widget<QTreeWidget>(&dialog, "TreeView1")->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    const QRect cell = Widget<QTreeWidget>(&dialog, "TreeView1")->visualItemRect(found[0]);
    // Clicks the middle of the entry's row through the viewport, as a mouse would, so the tree
    // changes its current item by the user's path rather than by a direct call.
    QTest::mouseClick(Widget<QTreeWidget>(&dialog, "TreeView1")->viewport(), Qt::LeftButton,
                      Qt::NoModifier, cell.center());
}

QString HeaderText(const GlobalOptionsDialog& dialog, const char* label) {
    // Only the page in front is searched, so a label of the same name on another page never
    // counts. A missing or hidden label gives an empty string, which then fails the comparison
    // instead of crashing.
    const QWidget* page = Widget<QStackedWidget>(&dialog, "PageControl1")->currentWidget();
    const auto* found = page != nullptr ? page->findChild<QLabel*>(label) : nullptr;
    return found != nullptr && found->isVisible() ? found->text() : QString();
}

// The colour the current page's header band is painted in, near its top left corner.
QColor HeaderColour(const GlobalOptionsDialog& dialog) {
    auto* band = Widget<QStackedWidget>(&dialog, "PageControl1")
                     ->currentWidget()
                     ->findChild<QWidget*>("HeaderBand");
    // grab() paints the band into a pixmap even when it is partly covered. Pixel (3,3) lies inside
    // the band, clear of its edge and its text. Without a band the result is an invalid QColor,
    // which never equals (0, 0, 160).
    return band != nullptr ? band->grab().toImage().pixelColor(3, 3) : QColor();
}

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    // Item texts in list order, so a QCOMPARE against a QStringList checks both the entries and
    // their order.
    for (int i = 0; i < list->count(); ++i) {
        entries << list->itemText(i);
    }
    return entries;
}

// Counts the message boxes that show, whoever answers them.
class BoxCounter : public QObject {
  public:
    // An event filter on the application sees events for every object, so a box opened by the
    // dialog, the frame or anything else is counted. The destructor removes the filter, so it
    // cannot outlive the counter.
    BoxCounter() { qApp->installEventFilter(this); }
    ~BoxCounter() override { qApp->removeEventFilter(this); }
    int Count() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Counts Show events, so a box that shows twice counts twice. Returning false lets every
        // event go on to its receiver, leaving the box to behave as usual.
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
            ++count_;
        }
        return false;
    }

  private:
    int count_ = 0;
};

// Acts once on the modal window of type T, from a timer inside its own loop, when it is up with
// nothing in front of it and ready() holds. Made before the gesture that opens the window.
template <typename T>
class WhenModal {
  public:
    // Polling starts here because the gesture that opens the window runs the window's modal loop
    // and returns only after it closes. Only a timer queued before the gesture can act inside that
    // loop.
    explicit WhenModal(std::function<void(T&)> act, std::function<bool()> ready = {})
        : act_(std::move(act)), ready_(std::move(ready)), alive_(std::make_shared<bool>(true)) {
        Poll();
    }
    bool Acted() const { return acted_; }

  private:
    void Poll() {
        // The timer's lambda holds a raw this. Its weak copy of alive_ expires when the WhenModal
        // is destroyed, so a timer that fires after the object's scope has ended returns without
        // touching it.
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(kPollMs, [this, alive] {
            if (alive.expired() || acted_) {
                return;
            }
            // activeModalWidget is the topmost modal window. When a message box sits in front of
            // the dialog, the cast to T fails and polling goes on, which is how "nothing in front
            // of it" holds.
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (window != nullptr && window->isVisible() && (!ready_ || ready_())) {
                // Set before act_ runs, so the guard above turns away any later firing and the act
                // is never repeated, even if act_ runs nested loops of its own.
                acted_ = true;
                act_(*window);
                return;
            }
            // On a failed look the budget shrinks by kPollMs and polling goes on while time is
            // left. From 30000 that is 1500 tries; after that polling ends silently, Acted() stays
            // false, and the test's QVERIFY on it fails.
            remainingMs_ -= kPollMs;
            if (remainingMs_ > 0) {
                Poll();
            }
        });
    }

    std::function<void(T&)> act_;
    std::function<bool()> ready_;
    bool acted_ = false;
    int remainingMs_ = 30000;
    std::shared_ptr<bool> alive_;
};

// Clicks the row of that name in the picker's file view once the folder's listing has arrived;
// false when the row never showed or the click did not select it.
bool ClickPickerRow(QFileDialog& picker, const QString& name) {
    QAbstractItemView* view = nullptr;
    // The views are the children Qt's own widget-based picker names "listView" and "treeView". If
    // several are visible the last one found is used, and if none is (for example with a native
    // picker) the result is false.
    for (QAbstractItemView* candidate : picker.findChildren<QAbstractItemView*>()) {
        const QString role = candidate->objectName();
        if (candidate->isVisible() && (role == "listView" || role == "treeView")) {
            view = candidate;
        }
    }
    if (view == nullptr) {
        return false;
    }
    QModelIndex row;
    // The rows may not be in the model when the picker first shows, so the model is searched again
    // and again until the name appears, with 10000 as the limit passed.
    const bool listed = kovra::test::WaitFor(
        [&] {
            const QAbstractItemModel* model = view->model();
            // rootIndex is the folder the view shows. Only column 0's display text is compared,
            // which for a file view is the entry's name.
            for (int i = 0; i < model->rowCount(view->rootIndex()); ++i) {
                const QModelIndex index = model->index(i, 0, view->rootIndex());
                if (index.data().toString() == name) {
                    row = index;
                    return true;
                }
            }
            return false;
        },
        10000);
    if (!listed) {
        return false;
    }
    // Scrolling first keeps the row's rectangle inside the viewport, so the click lands on the
    // row. The return value checks that the row was actually selected rather than assuming the
    // click worked.
    view->scrollTo(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(row).center());
    return view->selectionModel()->isRowSelected(row.row(), row.parent());
}

QMenu* MenuBarMenu(MainFrame& frame, const QString& text) {
    // Action texts are compared as they stand, mnemonic ampersand included, which is why callers
    // pass "&Tools". The result is nullptr when no top-level action matches, and it is the
    // action's menu, which may itself be null.
    for (QAction* action : frame.menuBar()->actions()) {
        if (action->text() == text) {
            return action->menu();
        }
    }
    return nullptr;
}

// Chooses Tools > Global Options as the user does; false when the entry is not there.
bool ChooseGlobalOptions(MainFrame& frame) {
    QMenu* tools = MenuBarMenu(frame, "&Tools");
    if (tools == nullptr) {
        return false;
    }
    // Emitting aboutToShow runs any handler that fills or enables entries when the menu opens,
    // without popping up the menu. trigger() then runs the entry's slot at once, so a dialog it
    // opens modally keeps this call open until the dialog closes.
    emit tools->aboutToShow();
    for (QAction* entry : tools->actions()) {
        if (entry->objectName() == "GlobalOptions1" && entry->text() == "Global Options") {
            entry->trigger();
            return true;
        }
    }
    return false;
}

bool HasLine(const kovra::desktop::ConnectionWindow& window, const QString& start) {
    // A prefix match against every log line, so arguments or text after a command do not matter.
    for (const kovra::test::LogLine& line : kovra::test::LogLines(window)) {
        if (line.text.startsWith(start)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name. Every test makes its own temporary folder, so no file is shared between
// tests or rows.
class GlobalOptionsTest : public QObject {
    Q_OBJECT

  private slots:
    // Without gc.dat: the form, its tree and the controls' initial states; opening writes nothing.
    void opensWithInitialStates() {
        // The folder starts empty, so everything the controls show comes from the dialog's initial
        // states and not from a file.
        kovra::test::TempDir temp;
        auto dialog = Open(temp.Path());
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->objectName(), QString("Form2"));
        QCOMPARE(dialog->windowTitle(), QString("Global Options"));
        // Equal minimum and maximum sizes fix the dialog's size, so it cannot be resized; the
        // window flags also leave out the maximize button.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->size(), dialog->minimumSize());
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        QTreeWidget* tree = Widget<QTreeWidget>(dialog, "TreeView1");
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Exactly three entries, none with children, so the tree is flat and page i goes with
        // entry i.
        QCOMPARE(tree->topLevelItemCount(), 3);
        const QStringList entries = {"General", "Connection", "Transfer"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tree->topLevelItem(i)->text(0), entries[i]);
            QCOMPARE(tree->topLevelItem(i)->childCount(), 0);
        }
        QCOMPARE(tree->currentItem()->text(0), QString("General"));
        QCOMPARE(Widget<QStackedWidget>(dialog, "PageControl1")->currentIndex(), 0);
        QCOMPARE(HeaderText(*dialog, "HeaderTitle"), QString("General Options"));

        QVERIFY(Widget<QLineEdit>(dialog, "DefaultFolder_txt")->isVisible());
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultFolder_txt")->text(), QString());
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultRemote_txt")->text(), QString());
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultPort_txt")->text(), QString("21"));
        const QComboBox* lists[] = {Widget<QComboBox>(dialog, "ProtocolType_cmbo"),
                                    Widget<QComboBox>(dialog, "ConnectionType_cmbo"),
                                    Widget<QComboBox>(dialog, "TransferType_cmbo"),
                                    Widget<QComboBox>(dialog, "Encryption_cmbo")};
        // choices[i] and initial[i] belong to lists[i] by position: FTP, PASSIVE, Auto and plain
        // FTP are selected at first.
        const QStringList choices[] = {
            {"FTP"}, {"ACTIVE", "PASSIVE"}, {"Auto", "Ascii", "Binary"}, kEncryptionEntries};
        // Passive: active connections fail behind the NAT and firewalls most users sit behind.
        const int initial[] = {0, 1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!lists[i]->isEditable());
            QCOMPARE(Entries(lists[i]), choices[i]);
            QCOMPARE(lists[i]->currentIndex(), initial[i]);
        }
        QCOMPARE(Widget<QToolButton>(dialog, "SpeedButton1")->toolTip(), QString("Browse"));
        QVERIFY(!Widget<QToolButton>(dialog, "SpeedButton1")->icon().isNull());

        QCOMPARE(Widget<QPushButton>(dialog, "Button1")->text(), QString("Ok"));
        QCOMPARE(Widget<QPushButton>(dialog, "Button2")->text(), QString("Cancel"));
        QCOMPARE(Widget<QPushButton>(dialog, "Button3")->text(), QString("Apply"));
        // The default button answers Enter pressed in a line edit, so Enter works as Ok.
        QVERIFY(Widget<QPushButton>(dialog, "Button1")->isDefault());
        QVERIFY(!fs::exists(OptionsFile(temp.Path())));
    }

    // Clicking an entry shows its page with the page's header band; the keys move along the tree.
    void treeShowsThePageOfTheEntry() {
        kovra::test::TempDir temp;
        auto dialog = Open(temp.Path());
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        struct Step {
            const char* entry;
            int page;
            const char* title;
            const char* subtitle;
            QWidget* control;
        };
        // Starting from General, each step moves to a different page, so every step proves a page
        // change and not just a page left as it was.
        const Step steps[] = {
            {"Transfer", 2, "Transfer", "Configure transfer options below",
             Widget<QComboBox>(dialog, "TransferType_cmbo")},
            {"Connection", 1, "Connection", "Configure connection related settings",
             Widget<QComboBox>(dialog, "Encryption_cmbo")},
            {"General", 0, "General Options", "Configure various startup and general options",
             Widget<QLineEdit>(dialog, "DefaultPort_txt")},
        };
        for (const Step& step : steps) {
            ClickEntry(*dialog, step.entry);
            QCOMPARE(Widget<QTreeWidget>(dialog, "TreeView1")->currentItem()->text(0),
                     QString(step.entry));
            QCOMPARE(Widget<QStackedWidget>(dialog, "PageControl1")->currentIndex(), step.page);
            // A page's control is visible only while its page is in front, so this shows the right
            // page is actually displayed, not only the right index set.
            QVERIFY2(step.control->isVisible(), step.entry);
            QCOMPARE(HeaderText(*dialog, "HeaderTitle"), QString(step.title));
            QCOMPARE(HeaderText(*dialog, "HeaderSubtitle"), QString(step.subtitle));
            QCOMPARE(HeaderColour(*dialog), QColor(0, 0, 160));
            auto* title = Widget<QStackedWidget>(dialog, "PageControl1")
                              ->currentWidget()
                              ->findChild<QLabel*>("HeaderTitle");
            QVERIFY(title->font().bold());
            QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));
        }
        // The loop ends on General. Down then moves the current entry to Connection (page 1), and
        // again to Transfer (page 2), with no click.
        QTest::keyClick(Widget<QTreeWidget>(dialog, "TreeView1"), Qt::Key_Down);
        QCOMPARE(Widget<QStackedWidget>(dialog, "PageControl1")->currentIndex(), 1);
        QTest::keyClick(Widget<QTreeWidget>(dialog, "TreeView1"), Qt::Key_Down);
        QCOMPARE(Widget<QStackedWidget>(dialog, "PageControl1")->currentIndex(), 2);
        QVERIFY(Widget<QComboBox>(dialog, "TransferType_cmbo")->isVisible());
        QVERIFY(!Widget<QLineEdit>(dialog, "DefaultPort_txt")->isVisible());
    }

    // Every control is named for assistive tools; Tab walks each page from the tree to Apply.
    void controlsHaveNamesAndFocusOrder() {
        kovra::test::TempDir temp;
        auto dialog = Open(temp.Path());
        // Focus and Tab take effect only in the active window, so the dialog is made active and
        // waited for before any focus checks.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // A null name asks only that the control has some accessible name, without fixing its
        // text.
        const std::pair<QWidget*, const char*> named[] = {
            {Widget<QTreeWidget>(dialog, "TreeView1"), nullptr},
            {Widget<QLineEdit>(dialog, "DefaultFolder_txt"), "Default local folder"},
            {Widget<QToolButton>(dialog, "SpeedButton1"), "Browse"},
            {Widget<QLineEdit>(dialog, "DefaultRemote_txt"), "Default remote folder"},
            {Widget<QComboBox>(dialog, "ProtocolType_cmbo"), "Default Protocol"},
            {Widget<QLineEdit>(dialog, "DefaultPort_txt"), "Port"},
            {Widget<QComboBox>(dialog, "ConnectionType_cmbo"), "Connection Type"},
            {Widget<QComboBox>(dialog, "Encryption_cmbo"), "Encryption"},
            {Widget<QComboBox>(dialog, "TransferType_cmbo"), "Transfer Type"},
            {Widget<QSpinBox>(dialog, "Retries_spin"), "Retries"},
            {Widget<QSpinBox>(dialog, "Simultaneous_spin"), "Simultaneous transfers"},
            {Widget<QSpinBox>(dialog, "DownloadLimit_spin"), "Download limit"},
            {Widget<QSpinBox>(dialog, "UploadLimit_spin"), "Upload limit"},
            {Widget<QPushButton>(dialog, "Button1"), "Ok"},
            {Widget<QPushButton>(dialog, "Button2"), "Cancel"},
            {Widget<QPushButton>(dialog, "Button3"), "Apply"},
        };
        for (const auto& [control, name] : named) {
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
            if (name != nullptr) {
                QCOMPARE(control->accessibleName(), QString(name));
            }
        }
        const std::pair<const char*, QWidget*> captions[] = {
            {"Port:", Widget<QLineEdit>(dialog, "DefaultPort_txt")},
            {"Encryption:", Widget<QComboBox>(dialog, "Encryption_cmbo")},
            {"Retries:", Widget<QSpinBox>(dialog, "Retries_spin")},
            {"Simultaneous transfers:", Widget<QSpinBox>(dialog, "Simultaneous_spin")},
            {"Download limit:", Widget<QSpinBox>(dialog, "DownloadLimit_spin")},
            {"Upload limit:", Widget<QSpinBox>(dialog, "UploadLimit_spin")},
        };
        for (const auto& [text, control] : captions) {
            QLabel* caption = nullptr;
            // If several labels carry the same text the last one wins. Its buddy must be the
            // control, so the label's shortcut and assistive tools lead to that control.
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == text) {
                    caption = label;
                }
            }
            QVERIFY2(caption != nullptr, text);
            QCOMPARE(caption->buddy(), control);
        }

        struct Walk {
            const char* entry;
            QStringList reached;
        };
        // Hidden pages' controls take no focus, so each walk lists only its own page, then the
        // three buttons, then back to the tree. The number of Tab presses equals the list's
        // length, so the last press must land on the tree again.
        const Walk walks[] = {
            {"General",
             {"DefaultFolder_txt", "SpeedButton1", "DefaultRemote_txt", "ProtocolType_cmbo",
              "DefaultPort_txt", "Button1", "Button2", "Button3", "TreeView1"}},
            {"Connection",
             {"ConnectionType_cmbo", "Encryption_cmbo", "charsetCombo", "Button1", "Button2",
              "Button3", "TreeView1"}},
            {"Transfer",
             {"TransferType_cmbo", "Retries_spin", "Simultaneous_spin", "DownloadLimit_spin",
              "UploadLimit_spin", "Button1", "Button2", "Button3", "TreeView1"}},
        };
        for (const Walk& walk : walks) {
            ClickEntry(*dialog, walk.entry);
            Widget<QTreeWidget>(dialog, "TreeView1")->setFocus();
            QVERIFY(Widget<QTreeWidget>(dialog, "TreeView1")->hasFocus());
            QStringList reached;
            for (qsizetype i = 0; i < walk.reached.size(); ++i) {
                // Each Tab is sent to whatever has focus at that moment, because focus moves with
                // every press.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                reached << QApplication::focusWidget()->objectName();
            }
            QCOMPARE(reached, walk.reached);
        }
    }

    // Ok writes every control into gc.dat, as the engine reads it back for the dialog and for
    // the frame's global settings; Auto and Binary are both stored as "I", so Auto reopens as
    // Binary.
    void okWritesEveryValue_data() {
        // Per row: the connection and transfer entries to choose, the transfer code the frame's
        // reader should give, what the transfer list shows on reopening, and an index into
        // kEncryptionEntries. The rows cover all four encryption choices and both codes.
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reopened");
        QTest::addColumn<int>("encryption");
        QTest::newRow("passive, auto, plain") << "PASSIVE"
                                              << "Auto"
                                              << "I"
                                              << "Binary" << 0;
        QTest::newRow("active, ascii, explicit if offered") << "ACTIVE"
                                                            << "Ascii"
                                                            << "A"
                                                            << "Ascii" << 1;
        QTest::newRow("active, binary, explicit required") << "ACTIVE"
                                                           << "Binary"
                                                           << "I"
                                                           << "Binary" << 2;
        QTest::newRow("passive, ascii, implicit") << "PASSIVE"
                                                  << "Ascii"
                                                  << "A"
                                                  << "Ascii" << 3;
    }
    void okWritesEveryValue() {
        QFETCH(QString, connection);
        QFETCH(QString, transfer);
        QFETCH(QString, code);
        QFETCH(QString, reopened);
        QFETCH(int, encryption);
        const QString choice = kEncryptionEntries[encryption];
        // Indexed like kEncryptionEntries. Row "passive, ascii, implicit", for example, expects
        // the raw file to hold <Encryption>IMPLICIT</Encryption>.
        const char* const storedTexts[] = {"PLAIN", "EXPLICIT", "EXPLICIT_REQUIRED", "IMPLICIT"};
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        auto dialog = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The spy must exist before the click, or the saved emission would not be counted.
        QSignalSpy saved(dialog.get(), &GlobalOptionsDialog::saved);
        Retype(Widget<QLineEdit>(dialog, "DefaultFolder_txt"), "/home/kovra/My Downloads");
        Retype(Widget<QLineEdit>(dialog, "DefaultRemote_txt"), "/pub/incoming files");
        Retype(Widget<QLineEdit>(dialog, "DefaultPort_txt"), "2121");
        ClickEntry(*dialog, "Connection");
        QVERIFY(Choose(Widget<QComboBox>(dialog, "ConnectionType_cmbo"), connection));
        QVERIFY(Choose(Widget<QComboBox>(dialog, "Encryption_cmbo"), choice));
        // The default port is every quick connection's: no choice moves it.
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultPort_txt")->text(), QString("2121"));
        ClickEntry(*dialog, "Transfer");
        QVERIFY(Choose(Widget<QComboBox>(dialog, "TransferType_cmbo"), transfer));
        QTest::mouseClick(Widget<QPushButton>(dialog, "Button1"), Qt::LeftButton);

        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Reading the raw bytes checks the stored form on its own, apart from what either reader
        // makes of it.
        QVERIFY(ReadFile(OptionsFile(folder))
                    .find(std::string("<Encryption>") + storedTexts[encryption] +
                          "</Encryption>") != std::string::npos);
        QCOMPARE(saved.count(), 1);

        LoadReport report;
        const GlobalOptions stored = Stored(folder, &report);
        QVERIFY2(report.Ok(), report.status.FullText().c_str());
        QVERIFY(report.warnings.empty());
        QCOMPARE(Q(stored.defaultLocalFolder), QString("/home/kovra/My Downloads"));
        QCOMPARE(Q(stored.defaultRemoteFolder), QString("/pub/incoming files"));
        QCOMPARE(stored.protocol, 0);
        QCOMPARE(Q(stored.port), QString("2121"));
        QCOMPARE(static_cast<int>(stored.encryption), encryption);

        // The second reader fills the frame's ConnectionDefaults. There protocol is the string
        // "0", the port the number 2121, and the transfer is a code; in row "passive, auto, plain"
        // that code is "I".
        ConnectionDefaults config;
        const LoadReport global = kovra::LoadGlobalOptions(folder, config);
        QVERIFY2(global.Ok() && global.warnings.empty(), global.status.FullText().c_str());
        QCOMPARE(Q(config.protocolType), QString("0"));
        QCOMPARE(config.port, 2121);
        QCOMPARE(Q(config.defaultLocalFolder), QString("/home/kovra/My Downloads"));
        QCOMPARE(Q(config.defaultRemoteFolder), QString("/pub/incoming files"));
        QCOMPARE(Q(config.connectionType), connection);
        QCOMPARE(Q(config.transferType), code);
        QCOMPARE(static_cast<int>(config.encryption), encryption);

        // A new dialog on the same folder reads the file afresh. In row "passive, auto, plain" the
        // list reopens on Binary, because Auto was stored as "I".
        auto again = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QCOMPARE(Widget<QLineEdit>(again, "DefaultFolder_txt")->text(),
                 QString("/home/kovra/My Downloads"));
        QCOMPARE(Widget<QLineEdit>(again, "DefaultRemote_txt")->text(),
                 QString("/pub/incoming files"));
        QCOMPARE(Widget<QLineEdit>(again, "DefaultPort_txt")->text(), QString("2121"));
        QCOMPARE(Widget<QComboBox>(again, "ConnectionType_cmbo")->currentText(), connection);
        QCOMPARE(Widget<QComboBox>(again, "TransferType_cmbo")->currentText(), reopened);
        QCOMPARE(Widget<QComboBox>(again, "Encryption_cmbo")->currentText(), choice);
    }

    // Cancel, or Escape, closes without writing: no file appears, an existing one keeps its bytes.
    void cancelWritesNothing_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("escape");
        QTest::newRow("no file, Cancel") << false << false;
        QTest::newRow("no file, Escape") << false << true;
        QTest::newRow("file, Cancel") << true << false;
        QTest::newRow("file, Escape") << true << true;
    }
    void cancelWritesNothing() {
        QFETCH(bool, existing);
        QFETCH(bool, escape);
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        std::string before;
        // The seeded file is written through the engine, and its bytes are kept so Cancel can be
        // checked byte for byte.
        if (existing) {
            GlobalOptions options;
            options.defaultRemoteFolder = "/kept";
            options.connection = kovra::ConnectionChoice::kPassive;
            options.transfer = kovra::TransferChoice::kAscii;
            QVERIFY(SaveRecord(folder, options));
            before = ReadFile(OptionsFile(folder));
        }
        auto dialog = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy saved(dialog.get(), &GlobalOptionsDialog::saved);
        Retype(Widget<QLineEdit>(dialog, "DefaultRemote_txt"), "/changed");
        Retype(Widget<QLineEdit>(dialog, "DefaultPort_txt"), "990");
        // These controls sit on pages that are not in front; Choose sets them directly. With a
        // seeded file, ACTIVE differs from the seeded PASSIVE, so a write would change the bytes.
        QVERIFY(Choose(Widget<QComboBox>(dialog, "ConnectionType_cmbo"),
                       existing ? "ACTIVE" : "PASSIVE"));
        QVERIFY(Choose(Widget<QComboBox>(dialog, "TransferType_cmbo"), "Binary"));
        if (escape) {
            // Escape is not used by the line edit, so it reaches the dialog, which rejects it, as
            // Cancel does.
            QTest::keyClick(Widget<QLineEdit>(dialog, "DefaultPort_txt"), Qt::Key_Escape);
        } else {
            QTest::mouseClick(Widget<QPushButton>(dialog, "Button2"), Qt::LeftButton);
        }
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(saved.count(), 0);
        // The file exists afterwards only in the rows that seeded one.
        QCOMPARE(fs::exists(OptionsFile(folder)), existing);
        if (existing) {
            QCOMPARE(ReadFile(OptionsFile(folder)), before);
        }
    }

    // Apply saves and leaves the dialog open; a Cancel after it keeps what Apply saved.
    void applyThenCancelKeepsWhatApplySaved() {
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        auto dialog = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy saved(dialog.get(), &GlobalOptionsDialog::saved);
        Retype(Widget<QLineEdit>(dialog, "DefaultRemote_txt"), "/applied");
        QVERIFY(Choose(Widget<QComboBox>(dialog, "ConnectionType_cmbo"), "PASSIVE"));
        QVERIFY(Choose(Widget<QComboBox>(dialog, "TransferType_cmbo"), "Ascii"));
        QTest::mouseClick(Widget<QPushButton>(dialog, "Button3"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(saved.count(), 1);
        // The file as Apply left it; the Cancel after further edits must leave these exact bytes.
        const std::string applied = ReadFile(OptionsFile(folder));
        GlobalOptions stored = Stored(folder);
        QCOMPARE(Q(stored.defaultRemoteFolder), QString("/applied"));
        QVERIFY(stored.connection == kovra::ConnectionChoice::kPassive);
        QVERIFY(stored.transfer == kovra::TransferChoice::kAscii);

        Retype(Widget<QLineEdit>(dialog, "DefaultRemote_txt"), "/not applied");
        QVERIFY(Choose(Widget<QComboBox>(dialog, "TransferType_cmbo"), "Binary"));
        QTest::mouseClick(Widget<QPushButton>(dialog, "Button2"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(ReadFile(OptionsFile(folder)), applied);
    }

    // The port box drops every typed character but digits.
    void portBoxTakesDigitsOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Every character that is not a digit is dropped as typed. In "-2 1+." the minus, blank,
        // plus and dot go, leaving "21"; in "ftp" nothing is left.
        QTest::newRow("letters between digits") << "8a0b8x0"
                                                << "8080";
        QTest::newRow("signs and blanks") << "-2 1+."
                                          << "21";
        QTest::newRow("letters only") << "ftp"
                                      << "";
    }
    void portBoxTakesDigitsOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        kovra::test::TempDir temp;
        auto dialog = Open(temp.Path());
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        Retype(Widget<QLineEdit>(dialog, "DefaultPort_txt"), typed);
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultPort_txt")->text(), shown);
    }

    // Ok and Apply take an empty port or a whole number from 1 to 65535; anything else, typed or
    // pasted, is refused with the General page in front and nothing written.
    void portIsChecked_data() {
        // The paste rows place text that typing could not: "21ab" and " 21" land whole, as the
        // check at the end of the input step shows. So Ok and Apply must check the port
        // themselves. The accepted rows mark the bounds: 1 and 65535 pass, 0 and 65536 fail.
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("70000 on Ok") << "70000" << false << "Button1" << false;
        QTest::newRow("0 on Apply") << "0" << false << "Button3" << false;
        QTest::newRow("65536 on Ok") << "65536" << false << "Button1" << false;
        QTest::newRow("pasted 70000 on Apply") << "70000" << true << "Button3" << false;
        QTest::newRow("pasted letters on Ok") << "21ab" << true << "Button1" << false;
        QTest::newRow("pasted blank on Apply") << " 21" << true << "Button3" << false;
        QTest::newRow("1 on Ok") << "1" << false << "Button1" << true;
        QTest::newRow("65535 on Apply") << "65535" << false << "Button3" << true;
        QTest::newRow("empty on Ok") << "" << false << "Button1" << true;
    }
    void portIsChecked() {
        QFETCH(QString, entered);
        QFETCH(bool, paste);
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        auto dialog = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy saved(dialog.get(), &GlobalOptionsDialog::saved);
        if (paste) {
            // The clipboard is filled first, the box emptied, then Ctrl+V pastes the whole text at
            // once instead of typing it key by key.
            QGuiApplication::clipboard()->setText(entered);
            Retype(Widget<QLineEdit>(dialog, "DefaultPort_txt"), "");
            QTest::keyClick(Widget<QLineEdit>(dialog, "DefaultPort_txt"), Qt::Key_V,
                            Qt::ControlModifier);
        } else {
            Retype(Widget<QLineEdit>(dialog, "DefaultPort_txt"), entered);
        }
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultPort_txt")->text(), entered);
        // Moving to Transfer lets the refused rows show that the dialog brings General back to the
        // front.
        ClickEntry(*dialog, "Transfer");
        QCOMPARE(Widget<QStackedWidget>(dialog, "PageControl1")->currentIndex(), 2);

        // The catcher exists before the click, since the box opens modally inside it.
        MessageBoxCatcher catcher;
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        if (!accepted) {
            QVERIFY(catcher.Wait());
            QCOMPARE(catcher.Caption(), QString("Error"));
            QCOMPARE(catcher.Text(), kBadPort);
            QVERIFY(dialog->isVisible());
            QCOMPARE(Widget<QStackedWidget>(dialog, "PageControl1")->currentIndex(), 0);
            QCOMPARE(Widget<QTreeWidget>(dialog, "TreeView1")->currentItem()->text(0),
                     QString("General"));
            // Focus returns to the port box, so the user can correct the value at once.
            QCOMPARE(dialog->focusWidget(), Widget<QLineEdit>(dialog, "DefaultPort_txt"));
            QCOMPARE(saved.count(), 0);
            QVERIFY(!fs::exists(OptionsFile(folder)));
            return;
        }
        // A box would have shown, and been answered, inside the click.
        QVERIFY(!catcher.Wait(0));
        QCOMPARE(saved.count(), 1);
        // Ok closes the dialog and Apply leaves it open, so it is visible only in the Button3
        // rows.
        QCOMPARE(dialog->isVisible(), button == "Button3");
        // An empty stored port leaves the frame's record at its initial 0, and the dialog's box
        // at its initial "21".
        ConnectionDefaults config;
        QVERIFY(kovra::LoadGlobalOptions(folder, config).warnings.empty());
        // For example, "65535" reads back as 65535 in both records, while "" gives 0 here and "21"
        // in the dialog's record.
        QCOMPARE(config.port, entered.isEmpty() ? 0 : entered.toInt());
        LoadReport report;
        QCOMPARE(Q(Stored(folder, &report).port), entered.isEmpty() ? QString("21") : entered);
        QVERIFY(report.Ok() && report.warnings.empty());
    }

    // A gc.dat that cannot be read or parsed is told once, naming the file; the controls keep
    // their initial states and Ok replaces the file with a good one.
    void damagedFileIsToldOnce_data() {
        QTest::addColumn<QByteArray>("contents");
        // Three ways to fail: XML cut off, key=value text that is not XML, and a file of zero
        // bytes.
        QTest::newRow("truncated") << QByteArray("<Global><Options>");
        QTest::newRow("not XML") << QByteArray("ProtocolType=0\nPort=21\n");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedFileIsToldOnce() {
        QFETCH(QByteArray, contents);
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        WriteFile(OptionsFile(folder), contents.toStdString());
        GlobalOptions untouched;
        // The engine loads first, both to confirm that it refuses this file and to get the exact
        // status text the box must show.
        const LoadReport engine = kovra::LoadOptions(folder, untouched);
        QVERIFY(!engine.Ok());

        BoxCounter boxes;
        MessageBoxCatcher catcher;
        auto dialog = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The box comes while the dialog opens, so the catcher is made before Open.
        QVERIFY(catcher.Wait());
        QCOMPARE(catcher.Caption(), QString("Error"));
        QCOMPARE(catcher.Text(), Q(engine.status.FullText()) + kLoadFailedTail);
        QVERIFY2(catcher.Text().contains(Q(OptionsFile(folder).string())),
                 qPrintable(catcher.Text()));
        // Shown again later, the dialog has nothing more to tell (a second box would be answered
        // here, and counted).
        MessageBoxCatcher second;
        // Hiding and showing again runs the dialog's show handling a second time. The 100 ms wait
        // gives a queued box time to appear; the counter still reads 1.
        dialog->hide();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::qWait(100);
        QCOMPARE(boxes.Count(), 1);

        // Nothing from the damaged file reaches the controls: they show the same initial states as
        // with no file.
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultFolder_txt")->text(), QString());
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultRemote_txt")->text(), QString());
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultPort_txt")->text(), QString("21"));
        QCOMPARE(Widget<QComboBox>(dialog, "ConnectionType_cmbo")->currentText(),
                 QString("PASSIVE"));
        QCOMPARE(Widget<QComboBox>(dialog, "TransferType_cmbo")->currentText(), QString("Auto"));

        QTest::mouseClick(Widget<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        LoadReport report;
        const GlobalOptions stored = Stored(folder, &report);
        QVERIFY2(report.Ok(), report.status.FullText().c_str());
        QCOMPARE(Q(stored.port), QString("21"));
        QVERIFY(stored.connection == kovra::ConnectionChoice::kPassive);
        // The new file holds the initial states, PASSIVE and Auto.
        QVERIFY(stored.transfer == kovra::TransferChoice::kBinary);  // Auto is stored as "I"
    }

    // A hand-edited file shows what it can: lower-case "active" is PASSIVE, an unknown transfer
    // code is Auto, a port that is no number stands in the box (and the problems go to stderr
    // without a box) until Ok refuses it.
    void handEditedFileShowsWhatItCan() {
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        // Each field is odd in its own way: ProtocolType 7 has no entry, Port "x1" is not a
        // number, the local folder holds escaped bytes, ConnectionType is lower case and
        // TransferType "Z" is no known code.
        WriteFile(OptionsFile(folder),
                  "<Global><Options><ProtocolType>7</ProtocolType><Port>x1</Port>"
                  "<DefaultLocalFolder>/srv/Gr\xc3\xb6\xc3\x9f"
                  "e</DefaultLocalFolder>"
                  "<DefaultRemoteFolder>/r</DefaultRemoteFolder>"
                  "<ConnectionType>active</ConnectionType><TransferType>Z</TransferType>"
                  "</Options></Global>");
        BoxCounter boxes;
        // Answers a box that should not show, so the test fails on the count instead of waiting.
        auto unexpected = std::make_unique<MessageBoxCatcher>();
        std::ostringstream errors;
        // std::cerr is redirected only while the dialog is built, which is when the file is
        // loaded, and is restored at once so later output goes to the real stream.
        std::streambuf* const stderrBuffer = std::cerr.rdbuf(errors.rdbuf());
        auto dialog = Open(folder);
        std::cerr.rdbuf(stderrBuffer);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::qWait(100);
        // A hand-edited file brings no box at all.
        QCOMPARE(boxes.Count(), 0);
        // Ended here, before the catcher for Ok's box is made.
        unexpected.reset();
        const QStringList lines = Q(errors.str()).split('\n', Qt::SkipEmptyParts);
        // Exactly two lines, each starting with the file name; together they name Port and
        // ProtocolType. So the lower-case connection type and the unknown transfer code add no
        // line.
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith("gc.dat: "), qPrintable(line));
        }
        QVERIFY(lines.join('\n').contains("\"Port\""));
        QVERIFY(lines.join('\n').contains("\"ProtocolType\""));

        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultFolder_txt")->text(),
                 QString::fromUtf8("/srv/Gr\xc3\xb6\xc3\x9f"
                                   "e"));
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultRemote_txt")->text(), QString("/r"));
        // Protocol 7 has no entry, so the list shows FTP, its only one.
        QCOMPARE(Widget<QComboBox>(dialog, "ProtocolType_cmbo")->currentText(), QString("FTP"));
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultPort_txt")->text(), QString("x1"));
        QCOMPARE(Widget<QComboBox>(dialog, "ConnectionType_cmbo")->currentText(),
                 QString("PASSIVE"));
        QCOMPARE(Widget<QComboBox>(dialog, "TransferType_cmbo")->currentText(), QString("Auto"));

        MessageBoxCatcher catcher;
        QTest::mouseClick(Widget<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        // "x1" reaches the box from the file, where no key filter applied, and is refused only at
        // Ok.
        QVERIFY(catcher.Wait());
        QCOMPARE(catcher.Text(), kBadPort);
        Retype(Widget<QLineEdit>(dialog, "DefaultPort_txt"), "2121");
        QTest::mouseClick(Widget<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        const GlobalOptions stored = Stored(folder);
        // The escaped bytes survive the round trip from file to box and back to file unchanged.
        QCOMPARE(stored.defaultLocalFolder, std::string("/srv/Gr\xc3\xb6\xc3\x9f"
                                                        "e"));
        QCOMPARE(Q(stored.port), QString("2121"));
        QVERIFY(stored.connection == kovra::ConnectionChoice::kPassive);
    }

    // When gc.dat cannot be written (here a folder stands in its place), Ok tells why and the
    // dialog stays open with nothing reported saved.
    void failedSaveKeepsTheDialogOpen() {
        kovra::test::TempDir temp;
        const fs::path folder = temp.Path();
        // A folder that is not empty stands where the file should be. Loading fails with a box
        // naming the path, and the check at the end shows the folder still stands after both
        // attempts.
        fs::create_directories(OptionsFile(folder) / "inside");
        MessageBoxCatcher loadBox;
        auto dialog = Open(folder);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(loadBox.Wait());
        QVERIFY2(loadBox.Text().startsWith(Q(OptionsFile(folder).string())),
                 qPrintable(loadBox.Text()));
        QSignalSpy saved(dialog.get(), &GlobalOptionsDialog::saved);
        // The engine's own save to the same folder gives the exact text each button's box must
        // show.
        const kovra::Status engine = kovra::SaveOptions(folder, GlobalOptions{});
        QVERIFY(!engine.Ok());

        // Ok and Apply each get their own catcher. After either one, the dialog stays up and the
        // spy's count is still 0.
        for (QPushButton* button :
             {Widget<QPushButton>(dialog, "Button1"), Widget<QPushButton>(dialog, "Button3")}) {
            MessageBoxCatcher catcher;
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(catcher.Wait());
            QCOMPARE(catcher.Caption(), QString("Error"));
            QCOMPARE(catcher.Text(), Q(engine.FullText()));
            QVERIFY(dialog->isVisible());
            QCOMPARE(saved.count(), 0);
        }
        QVERIFY(fs::is_directory(OptionsFile(folder) / "inside"));
    }

    // The folder button opens the folder picker in the current folder; a chosen folder fills the
    // box, a cancelled picker leaves it as it was.
    void folderButtonPicksTheLocalFolder_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void folderButtonPicksTheLocalFolder() {
        QFETCH(bool, choose);
        kovra::test::TempDir temp;
        // Both names contain blanks, so the picker and the box have to carry paths with blanks.
        const fs::path start = temp.Path() / "start here";
        const fs::path target = start / "chosen folder";
        fs::create_directories(start);
        fs::create_directories(target);
        auto dialog = Open(temp.Path());
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The folder box's text is the folder the picker opens in.
        Retype(Widget<QLineEdit>(dialog, "DefaultFolder_txt"), Q(start.string()));

        QString title;
        QString shownIn;
        bool clicked = false;
        // Made before the click, so the act runs inside the picker's modal loop, which the click
        // starts.
        WhenModal<QFileDialog> picker([&](QFileDialog& picked) {
            title = picked.windowTitle();
            shownIn = picked.directory().absolutePath();
            auto* buttons = picked.findChild<QDialogButtonBox*>();
            if (choose) {
                // Open is clicked even if the row click failed. clicked records the failure for
                // the check after the picker closes.
                clicked = ClickPickerRow(picked, "chosen folder");
                QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            } else {
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            }
        });
        QTest::mouseClick(Widget<QToolButton>(dialog, "SpeedButton1"), Qt::LeftButton);
        QVERIFY(picker.Acted());
        QCOMPARE(clicked, choose);
        QCOMPARE(title, QString("Please select a folder:"));
        // The picker's directory as an absolute path must be the box's earlier text.
        QCOMPARE(shownIn, Q(start.string()));
        QCOMPARE(Widget<QLineEdit>(dialog, "DefaultFolder_txt")->text(),
                 Q((choose ? target : start).string()));
        QVERIFY(dialog->isVisible());
    }

    // From the frame's Tools menu: the dialog opens centred on the frame, its saved defaults serve
    // the next quick connect against pyftpdlib (active mode, ASCII, the remote folder, TLS if
    // offered: the bar shows that choice over the one made in it) and the frame's next start,
    // whose bar and dialog read them afresh.
    void savedOptionsServeQuickConnectAndNextStart() {
        auto server = kovra::test::StartPyFtpd();
        // The remote folder the saved options name has to exist on the server for the connection
        // to enter it.
        fs::create_directories(server->Root() / "incoming");
        kovra::test::TempDir temp;
        const fs::path data = temp.Path() / "data";
        const fs::path local = temp.Path() / "local";
        fs::create_directories(local);
        kovra::test::WriteDefaultLocalFolder(data, local);  // PASSIVE and "I"
        {
            FrameHarness harness(data);
            MainFrame& frame = harness.Frame();
            QCOMPARE(Q(frame.Defaults().connectionType), QString("PASSIVE"));
            QComboBox* barEncryption =
                Widget<QComboBox>(Widget<QuickConnectBar>(&frame, "ToolBar3"), "Encryption_cmbo");
            QCOMPARE(barEncryption->currentText(), kEncryptionEntries[0]);
            // The bar's own choice made before the dialog; once the dialog saves, the bar shows
            // the saved choice instead (checked after the menu returns).
            QVERIFY(Choose(barEncryption, "Implicit TLS"));
            QPoint offCentre;
            QWidget* owner = nullptr;
            WhenModal<GlobalOptionsDialog> options([&](GlobalOptionsDialog& dialog) {
                owner = dialog.parentWidget();
                // The offset between the dialog's centre and the frame's; below, up to 4 pixels in
                // all are allowed.
                offCentre = dialog.frameGeometry().center() - frame.frameGeometry().center();
                if (Widget<QComboBox>(&dialog, "ConnectionType_cmbo")->currentText() != "PASSIVE") {
                    return;  // left open: the test fails below
                }
                ClickEntry(dialog, "Connection");
                Choose(Widget<QComboBox>(&dialog, "ConnectionType_cmbo"), "ACTIVE");
                Choose(Widget<QComboBox>(&dialog, "Encryption_cmbo"),
                       "Explicit TLS if the server offers it");
                ClickEntry(dialog, "Transfer");
                Choose(Widget<QComboBox>(&dialog, "TransferType_cmbo"), "Ascii");
                ClickEntry(dialog, "General");
                Retype(Widget<QLineEdit>(&dialog, "DefaultRemote_txt"), "/incoming");
                QTest::mouseClick(Widget<QPushButton>(&dialog, "Button1"), Qt::LeftButton);
            });
            // Returns only after the dialog's modal loop ends, here with Ok clicked by the act.
            QVERIFY(ChooseGlobalOptions(frame));
            QVERIFY(options.Acted());
            QCOMPARE(owner, &frame);
            QVERIFY2(offCentre.manhattanLength() <= 4,
                     qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
            // The frame's defaults follow the save at once, without a restart.
            QCOMPARE(Q(frame.Defaults().connectionType), QString("ACTIVE"));
            QCOMPARE(Q(frame.Defaults().transferType), QString("A"));
            QCOMPARE(Q(frame.Defaults().defaultRemoteFolder), QString("/incoming"));
            QVERIFY(frame.Defaults().encryption == kovra::Encryption::kExplicitIfOffered);
            QCOMPARE(barEncryption->currentText(), QString("Explicit TLS if the server offers it"));

            std::string failure;
            kovra::desktop::ConnectionWindow* window = harness.QuickConnectTo(*server, &failure);
            QVERIFY2(window != nullptr, failure.c_str());
            QCOMPARE(window->Settings()->mode, kovra::DataMode::kActive);
            QCOMPARE(window->Settings()->transfer, kovra::TransferMode::kAscii);
            QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/incoming"));
            // TYPE A shows the ASCII transfer; PORT with no PASV or EPSV shows active mode.
            QVERIFY(HasLine(*window, "TYPE A"));
            QVERIFY(HasLine(*window, "PORT "));
            QVERIFY(!HasLine(*window, "PASV"));
            QVERIFY(!HasLine(*window, "EPSV"));
            // The server has no TLS: "if offered" asked for it and went on without.
            QVERIFY(window->Settings()->encryption == kovra::Encryption::kExplicitIfOffered);
            QVERIFY(HasLine(*window, "AUTH TLS"));
        }
        // The block above has closed, so the first frame is gone; this frame reads the file on
        // start.
        FrameHarness next(data);
        const ConnectionDefaults& settings = next.Frame().Defaults();
        QCOMPARE(Q(settings.connectionType), QString("ACTIVE"));
        QCOMPARE(Q(settings.transferType), QString("A"));
        QCOMPARE(Q(settings.defaultRemoteFolder), QString("/incoming"));
        // The local folder written by WriteDefaultLocalFolder survives, since the dialog saved it
        // back untouched.
        QCOMPARE(Q(settings.defaultLocalFolder), Q(local.string()));
        QCOMPARE(Q(settings.protocolType), QString("0"));
        // The port stays 21 because the dialog's port box was never changed.
        QCOMPARE(settings.port, 21);
        QVERIFY(settings.encryption == kovra::Encryption::kExplicitIfOffered);
        QCOMPARE(
            Widget<QComboBox>(Widget<QuickConnectBar>(&next.Frame(), "ToolBar3"), "Encryption_cmbo")
                ->currentText(),
            QString("Explicit TLS if the server offers it"));

        // The file's bytes before a Cancel that follows a change to PASSIVE.
        const std::string before = ReadFile(OptionsFile(data));
        QStringList shown;
        WhenModal<GlobalOptionsDialog> cancel([&](GlobalOptionsDialog& dialog) {
            shown << Widget<QComboBox>(&dialog, "ConnectionType_cmbo")->currentText()
                  << Widget<QComboBox>(&dialog, "TransferType_cmbo")->currentText()
                  << Widget<QLineEdit>(&dialog, "DefaultRemote_txt")->text()
                  << Widget<QLineEdit>(&dialog, "DefaultFolder_txt")->text()
                  << Widget<QComboBox>(&dialog, "Encryption_cmbo")->currentText();
            Choose(Widget<QComboBox>(&dialog, "ConnectionType_cmbo"), "PASSIVE");
            QTest::mouseClick(Widget<QPushButton>(&dialog, "Button2"), Qt::LeftButton);
        });
        QVERIFY(ChooseGlobalOptions(next.Frame()));
        QVERIFY(cancel.Acted());
        QCOMPARE(shown, QStringList({"ACTIVE", "Ascii", "/incoming", Q(local.string()),
                                     "Explicit TLS if the server offers it"}));
        QCOMPARE(ReadFile(OptionsFile(data)), before);
        // settings refers to the frame's live defaults, so a Cancel that changed them would show
        // here.
        QCOMPARE(Q(settings.connectionType), QString("ACTIVE"));
    }

    // Through the frame, a damaged gc.dat is told once in front of the dialog; Ok then replaces it
    // and the frame's defaults follow the new file.
    void damagedFileThroughTheFrame() {
        kovra::test::TempDir temp;
        const fs::path data = temp.Path() / "data";
        fs::create_directories(data);
        // A cut-off file the frame meets both at start and when the dialog opens.
        WriteFile(OptionsFile(data), "<Global><Options>");
        FrameHarness harness(data);
        MainFrame& frame = harness.Frame();

        BoxCounter boxes;
        MessageBoxCatcher catcher;
        QString shownPort;
        // The dialog is modal from the start, but the box sits in front of it, so the act waits
        // for a counted box and for the dialog to be topmost again.
        WhenModal<GlobalOptionsDialog> options(
            [&](GlobalOptionsDialog& dialog) {
                shownPort = Widget<QLineEdit>(&dialog, "DefaultPort_txt")->text();
                QTest::mouseClick(Widget<QPushButton>(&dialog, "Button1"), Qt::LeftButton);
            },
            [&] { return boxes.Count() > 0; });
        QVERIFY(ChooseGlobalOptions(frame));
        QVERIFY(options.Acted());
        // The box was answered while the dialog was open, so there is nothing left to wait for.
        QVERIFY(catcher.Wait(0));
        QCOMPARE(catcher.Caption(), QString("Error"));
        // The text starts with the file's path and ": ", then the engine's reason.
        QVERIFY2(catcher.Text().startsWith(Q(OptionsFile(data).string()) + ": "),
                 qPrintable(catcher.Text()));
        QVERIFY(catcher.Text().endsWith(kLoadFailedTail));
        QCOMPARE(boxes.Count(), 1);
        // The port box shows its initial "21", not anything from the file.
        QCOMPARE(shownPort, QString("21"));

        LoadReport report;
        // The file now loads, so Ok has replaced the damaged one.
        Stored(data, &report);
        QVERIFY2(report.Ok(), report.status.FullText().c_str());
        QCOMPARE(Q(frame.Defaults().connectionType), QString("PASSIVE"));
        // The frame took the new file: PASSIVE and "I", which is Auto as stored.
        QCOMPARE(Q(frame.Defaults().transferType), QString("I"));
    }
};

// QTEST_MAIN supplies main, builds the application and runs every slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(GlobalOptionsTest)
#include "GlobalOptionsTest.moc"
