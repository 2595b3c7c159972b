/*
 * Drives a real main frame through its widgets for the desktop tests and waits for the results.
 * Helpers find widgets by object name through Widget, turn a row name into a point on the list's
 * viewport, and send mouse, key and drag events to that point. Each of the four modal watchers
 * re-arms a single-shot timer every kPollMs while its time-out lasts, because a modal box or
 * dialog blocks the caller inside its own event loop. A shared_ptr owned by the watcher expires
 * when the watcher is destroyed, which stops timers that fire later. FrameHarness builds the frame
 * on a key store and a data folder, and the queue helpers decide when transfer requests have
 * ended.
 */
#include "FrameHarness.h"

#include <fstream>
#include <iterator>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

#include "connection/LogView.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "frame/QuickConnectBar.h"
#include "local/LocalExplorer.h"
#include "local/LocalListModel.h"
#include "settings/GlobalOptions.h"
#include "settings/KeyStore.h"

namespace kovra::test {
namespace {

// The period of every polling timer here. Each tick subtracts it from the remaining time, so a
// 10000 ms time-out gives about 500 looks.
constexpr int kPollMs = 20;

// Select and backspace empty the box the way a user does, and clear() also empties a box whose
// selection missed some text. The wait afterwards lasts up to 5 seconds, and its result is not
// returned.
void Retype(QLineEdit* box, const std::string& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    box->clear();
    QTest::keyClicks(box, QString::fromStdString(text));
    // With an AT-SPI listener the keys pass through the accessibility bus first and arrive late.
    WaitFor([&] { return box->text() == QString::fromStdString(text); }, 5000);
}

}  // namespace

// Binary mode reads the bytes without line-ending translation. A file that cannot be opened gives
// the same empty string as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream truncates the file, writes, and closes at the end of the statement. Write
// errors are not reported.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Processes events between checks and returns true at once when ready() already holds.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs) {
    return QTest::qWaitFor(ready, timeoutMs);
}

// Polling starts here, so the catcher must exist before the gesture that opens the box. The first
// look comes kPollMs later.
MessageBoxCatcher::MessageBoxCatcher(int timeoutMs)
    : remainingMs_(timeoutMs), alive_(std::make_shared<bool>(true)) {
    Poll();
}

MessageBoxCatcher::~MessageBoxCatcher() {
    *alive_ = false;
}

// Modal boxes run their own event loop, so the box is found from a timer inside that loop.
void MessageBoxCatcher::Poll() {
    // The lambda holds a raw this. Only this weak copy can tell, when the timer fires, whether the
    // catcher still exists.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kPollMs, [this, alive] {
        if (alive.expired() || stopped_) {
            return;
        }
        // qobject_cast gives null for a modal widget that is not a message box, so such a dialog
        // is skipped for that tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            caption_ = box->windowTitle();
            text_ = box->text();
            seen_ = true;
            // Both flags are set before the click. As a result, Wait sees the catch, and no
            // further tick is armed even if the click blocks.
            stopped_ = true;
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok != nullptr) {
                QTest::mouseClick(ok, Qt::LeftButton);
            } else {
                // A box with no OK button is rejected rather than clicked.
                box->reject();
            }
            return;
        }
        // With a time-out of 50, the ticks leave 30, then 10, then -10. That gives three looks in
        // all.
        remainingMs_ -= kPollMs;
        if (remainingMs_ > 0) {
            Poll();
        }
    });
}

// Only reads seen_. The timers do the finding, and their time-out is separate from this one.
bool MessageBoxCatcher::Wait(int timeoutMs) {
    return WaitFor([this] { return seen_; }, timeoutMs);
}

MessageBoxAnswers::MessageBoxAnswers(std::vector<QMessageBox::StandardButton> answers,
                                     int timeoutMs)
    : answers_(std::move(answers)), remainingMs_(timeoutMs), alive_(std::make_shared<bool>(true)) {
    Poll();
}

MessageBoxAnswers::~MessageBoxAnswers() {
    *alive_ = false;
}

// A box that was answered may still be up while its loop ends; only another box is the next one.
void MessageBoxAnswers::Poll() {
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kPollMs, [this, alive] {
        // Stops once one text has been kept per answer. The count of texts is the index of the
        // next answer.
        if (alive.expired() || texts_.size() >= static_cast<qsizetype>(answers_.size())) {
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // last_ is a QPointer, so a destroyed box reads as null and cannot equal a new box. The
        // box already answered, which may still be up while its loop ends, is skipped.
        if (box != nullptr && box != last_ && box->isVisible()) {
            last_ = box;
            captions_ << box->windowTitle();
            texts_ << box->text();
            QAbstractButton* button =
                box->button(answers_[static_cast<std::size_t>(texts_.size() - 1)]);
            if (button != nullptr) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                box->reject();
            }
        }
        // The countdown runs on after each box, so one time-out covers all the boxes together.
        remainingMs_ -= kPollMs;
        if (remainingMs_ > 0) {
            Poll();
        }
    });
}

bool MessageBoxAnswers::Wait(int timeoutMs) {
    return WaitFor([this] { return texts_.size() >= static_cast<qsizetype>(answers_.size()); },
                   timeoutMs);
}

DialogButtonClicker::DialogButtonClicker(QString buttonName, int timeoutMs)
    : buttonName_(std::move(buttonName)),
      remainingMs_(timeoutMs),
      alive_(std::make_shared<bool>(true)) {
    Poll();
}

DialogButtonClicker::~DialogButtonClicker() {
    *alive_ = false;
}

// Like the message box catcher: the dialog runs its own event loop, so a timer finds it.
void DialogButtonClicker::Poll() {
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kPollMs, [this, alive] {
        if (alive.expired() || clicked_) {
            return;
        }
        // Any modal widget is searched at any depth for a button of that object name. A modal
        // without one is simply looked at again on the next tick.
        QWidget* dialog = QApplication::activeModalWidget();
        auto* button =
            dialog != nullptr ? dialog->findChild<QAbstractButton*>(buttonName_) : nullptr;
        if (button != nullptr) {
            caption_ = dialog->windowTitle();
            // Set before the click, because the click may itself open a nested modal loop and not
            // return for a while.
            clicked_ = true;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        remainingMs_ -= kPollMs;
        if (remainingMs_ > 0) {
            Poll();
        }
    });
}

bool DialogButtonClicker::Wait(int timeoutMs) {
    return WaitFor([this] { return clicked_; }, timeoutMs);
}

DialogAnswers::DialogAnswers(QStringList actions, int timeoutMs)
    : actions_(std::move(actions)), remainingMs_(timeoutMs), alive_(std::make_shared<bool>(true)) {
    Poll();
}

DialogAnswers::~DialogAnswers() {
    *alive_ = false;
}

// As for message boxes: each dialog runs its own loop, and only another dialog is the next one.
void DialogAnswers::Poll() {
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kPollMs, [this, alive] {
        // There is no stop when the actions run out. Extra dialogs keep being closed and counted
        // until the time-out ends.
        if (alive.expired()) {
            return;
        }
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr && dialog != last_ && dialog->isVisible()) {
            last_ = dialog;
            captions_ << dialog->windowTitle();
            QStringList labels;
            // Label texts are joined with newlines in findChildren order. A dialog with no labels
            // gives an empty string.
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                labels << label->text();
            }
            texts_ << labels.join('\n');
            // captions_ already counts this dialog, so the third dialog takes actions_[2]. Any
            // dialog past the list gets "close".
            const QString action = captions_.size() <= actions_.size()
                                       ? actions_[captions_.size() - 1]
                                       : QString("close");
            QWidget* focus = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
            // The button lookup comes first. So a button whose object name is "Return", "Escape"
            // or "close" is clicked instead of the key being typed.
            auto* button = dialog->findChild<QAbstractButton*>(action);
            if (button != nullptr) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else if (action == "Return") {
                QTest::keyClick(focus, Qt::Key_Return);
            } else if (action == "Escape") {
                QTest::keyClick(focus, Qt::Key_Escape);
            } else {
                dialog->close();
            }
        }
        remainingMs_ -= kPollMs;
        if (remainingMs_ > 0) {
            Poll();
        }
    });
}

// Extra dialogs count here too, so Wait also succeeds with more dialogs than actions. With an
// empty action list it succeeds at once.
bool DialogAnswers::Wait(int timeoutMs) {
    return WaitFor([this] { return captions_.size() >= actions_.size(); }, timeoutMs);
}

void WriteDefaultLocalFolder(const std::filesystem::path& dataFolder,
                             const std::filesystem::path& localFolder) {
    // Created first, because SaveOptions writes into this folder.
    std::filesystem::create_directories(dataFolder);
    GlobalOptions options;
    options.defaultLocalFolder = localFolder.string();
    options.connection = ConnectionChoice::kPassive;
    options.transfer = TransferChoice::kBinary;
    const Status saved = SaveOptions(dataFolder, options);
    if (!saved.Ok()) {
        // A failed save ends the test with the status text rather than letting the frame start on
        // defaults.
        throw std::runtime_error("gc.dat: " + saved.FullText());
    }
}

QStringList RowNames(const desktop::ConnectionWindow& window) {
    QStringList names;
    for (int i = 0; i < window.Model()->RowCount(); ++i) {
        // As shown: the server's bytes of another character set are not what the user reads.
        names << QString::fromStdString(window.Model()->ShownName(i));
    }
    return names;
}

// indexOf gives -1 when the name is absent. When names repeat, the first row wins.
int RowOf(const desktop::ConnectionWindow& window, const QString& name) {
    return static_cast<int>(RowNames(window).indexOf(name));
}

namespace {

// Scrolling comes first: visualRect of a row outside the viewport is not a point a click can land
// on. A missing name throws instead of clicking somewhere arbitrary.
QPoint NameCell(desktop::ConnectionWindow& window, const QString& name) {
    const int row = RowOf(window, name);
    if (row < 0) {
        throw std::runtime_error("no row named " + name.toStdString());
    }
    const QModelIndex index = window.Model()->index(row, desktop::RemoteListModel::kNameColumn);
    Widget<desktop::RemoteListView>(&window, "remote_list")->scrollTo(index);
    return Widget<desktop::RemoteListView>(&window, "remote_list")->visualRect(index).center();
}

}  // namespace

void ClickRow(desktop::ConnectionWindow& window, const QString& name,
              Qt::KeyboardModifiers modifiers) {
    // The point is in viewport coordinates, and modifiers allow Ctrl or Shift selections.
    const QPoint at = NameCell(window, name);
    QTest::mouseClick(Widget<desktop::RemoteListView>(&window, "remote_list")->viewport(),
                      Qt::LeftButton, modifiers, at);
}

// Press, release, double-click, release: a view opens a row only when the double-click lands
// where the press did.
void DoubleClickRow(desktop::ConnectionWindow& window, const QString& name) {
    const QPoint at = NameCell(window, name);
    QWidget* viewport = Widget<desktop::RemoteListView>(&window, "remote_list")->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

QStringList LocalRowNames(desktop::MainFrame& frame) {
    QStringList names;
    const desktop::LocalListModel& model =
        *Widget<desktop::LocalExplorer>(&frame, "LocalDrives")->Model();
    for (int i = 0; i < model.RowCount(); ++i) {
        // Names come straight from the model entries, without the remote list's shown-name
        // conversion.
        names << QString::fromStdString(model.Entry(i).name);
    }
    return names;
}

int LocalRowOf(desktop::MainFrame& frame, const QString& name) {
    return static_cast<int>(LocalRowNames(frame).indexOf(name));
}

namespace {

// The index, the scroll and the hit point all use the view ShownView returns at this moment.
QPoint LocalNameCell(desktop::MainFrame& frame, const QString& name) {
    const int row = LocalRowOf(frame, name);
    if (row < 0) {
        throw std::runtime_error("no local row named " + name.toStdString());
    }
    desktop::LocalExplorer& explorer = *Widget<desktop::LocalExplorer>(&frame, "LocalDrives");
    const QModelIndex index = explorer.Model()->index(row, desktop::LocalListModel::kName);
    explorer.ShownView()->scrollTo(index);
    return explorer.ShownView()->visualRect(index).center();
}

}  // namespace

void ClickLocalRow(desktop::MainFrame& frame, const QString& name,
                   Qt::KeyboardModifiers modifiers) {
    const QPoint at = LocalNameCell(frame, name);
    QTest::mouseClick(
        Widget<desktop::LocalExplorer>(&frame, "LocalDrives")->ShownView()->viewport(),
        Qt::LeftButton, modifiers, at);
}

void DoubleClickLocalRow(desktop::MainFrame& frame, const QString& name) {
    // The same press, double-click and release sequence as DoubleClickRow, aimed at the local
    // list's shown view.
    const QPoint at = LocalNameCell(frame, name);
    QWidget* viewport =
        Widget<desktop::LocalExplorer>(&frame, "LocalDrives")->ShownView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

bool TextFits(const QAbstractItemView& view, const QString& text, int width, bool decorated) {
    // If the style's focus-frame margin is 2, then margin is 3. A width of 100 leaves 94, and with
    // decoration a 16-pixel icon takes 16 + 6 more, leaving 72.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int room = width - 2 * margin;
    if (decorated) {
        room -= view.iconSize().width() + 2 * margin;
    }
    // ElideRight returns the text unchanged only when it fits in room.
    return view.fontMetrics().elidedText(text, Qt::ElideRight, room) == text;
}

QDateTime LateDate() {
    // A fixed value, so the result does not depend on the clock.
    return QDateTime(QDate(2028, 9, 28), QTime(20, 58, 58));
}

void WidgetNotFound(const QObject* root, const char* type, const char* objectName,
                    qsizetype found) {
    // qFatal ends the process, which is why the declaration is noreturn. The message gives the
    // count found, the type, the name, and the root's class and name.
    qFatal("%lld %s named \"%s\" under %s \"%s\" (a test needs exactly one)",
           static_cast<long long>(found), type, objectName, root->metaObject()->className(),
           qPrintable(root->objectName()));
}

QAction* MenuEntry(QMenu* menu, const QString& text) {
    // Emitting aboutToShow lets a menu that fills or enables its entries on opening do so without
    // being shown. The match is exact, "&" included.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

bool ChooseDownload(desktop::ConnectionWindow& window) {
    QAction* entry = MenuEntry(Widget<QMenu>(&window, "RemoteFolderPopupMenu1"), "Download");
    if (entry == nullptr || !entry->isEnabled()) {
        return false;
    }
    // trigger() runs the action as choosing it would, without showing the menu.
    entry->trigger();
    return true;
}

QMenu* Submenu(QMenu* menu, const QString& text) {
    QAction* entry = MenuEntry(menu, text);
    return entry != nullptr ? entry->menu() : nullptr;
}

QMenu* MenuBarMenu(QMainWindow& frame, const QString& title) {
    for (QAction* action : frame.menuBar()->actions()) {
        // Only entries that carry a menu count, so a plain action with the same title is skipped.
        if (action->text() == title && action->menu() != nullptr) {
            return action->menu();
        }
    }
    return nullptr;
}

// Any type other than DragEnter or DragMove is sent as a drop. The event goes to the viewport's
// centre and offers only a copy.
bool SendDrag(QWidget* viewport, QEvent::Type type, const QMimeData* data, bool startAccepted) {
    const QPoint at = viewport->rect().center();
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter) {
        event = std::make_unique<QDragEnterEvent>(at, Qt::CopyAction, data, Qt::LeftButton,
                                                  Qt::NoModifier);
    } else if (type == QEvent::DragMove) {
        event = std::make_unique<QDragMoveEvent>(at, Qt::CopyAction, data, Qt::LeftButton,
                                                 Qt::NoModifier);
    } else {
        event = std::make_unique<QDropEvent>(QPointF(at), Qt::CopyAction, data, Qt::LeftButton,
                                             Qt::NoModifier);
    }
    // The flag is set after construction, so the value the caller asks for is what the receiver
    // starts from. sendEvent returns only once the receiver is done, so the flag read afterwards
    // is its answer.
    event->setAccepted(startAccepted);
    QApplication::sendEvent(viewport, event.get());
    return event->isAccepted();
}

bool DragAndDrop(QWidget* viewport, const QMimeData* data) {
    // The && stops at the first refusal, so a refused enter sends neither a move nor a drop.
    return SendDrag(viewport, QEvent::DragEnter, data, false) &&
           SendDrag(viewport, QEvent::DragMove, data, false) &&
           SendDrag(viewport, QEvent::Drop, data, false);
}

std::vector<LogLine> LogLines(const desktop::ConnectionWindow& window) {
    std::vector<LogLine> lines;
    const QTextDocument* document = Widget<desktop::LogView>(&window, "logs")->document();
    for (int i = 0; i < document->blockCount(); ++i) {
        // One entry per text block. The colour is looked up by the same block number.
        lines.push_back({document->findBlockByNumber(i).text(),
                         Widget<desktop::LogView>(&window, "logs")->LineColour(i)});
    }
    return lines;
}

FrameHarness::FrameHarness(std::filesystem::path dataFolder, std::filesystem::path keyFolder)
    : dataFolder_(std::move(dataFolder)), keyFolder_(std::move(keyFolder)) {
    // Only when a folder is left to it: a frame killed in a child process leaves nothing behind.
    if (dataFolder_.empty() || keyFolder_.empty()) {
        // A temporary folder is made only when at least one path is missing. When both are given,
        // nothing is made.
        temp_ = std::make_unique<TempDir>();
    }
    if (dataFolder_.empty()) {
        dataFolder_ = temp_->Path() / "data";
    }
    std::filesystem::create_directories(dataFolder_);
    if (keyFolder_.empty()) {
        keyFolder_ = temp_->Path() / "keys";
    }
    Result<KeyStore> store = InitKeyStore(keyFolder_);
    // The key is asked for only when the store opened. The error names whichever of the two steps
    // failed.
    Result<ExchangeKey> key = store.Ok() ? GetExchangeKey(store.value) : Result<ExchangeKey>{};
    if (!store.Ok() || !key.Ok()) {
        throw std::runtime_error("key store: " +
                                 (store.Ok() ? key.status : store.status).FullText());
    }
    desktop::FrameOptions options;
    options.dataFolder = dataFolder_;
    options.key = key.value;
    options.splash = false;
    frame_ = std::make_unique<desktop::MainFrame>(std::move(options));
    frame_->show();
    // Throws when the window is not exposed within QTest's default wait.
    if (!QTest::qWaitForWindowExposed(frame_.get())) {
        throw std::runtime_error("the frame did not show");
    }
}

FrameHarness::~FrameHarness() {
    // frame_ is declared after temp_, so the frame is gone before its temporary folders are
    // removed either way.
    Close();
}

void FrameHarness::Close() {
    // Calling Close again does nothing, because frame_ is null after the first call.
    if (frame_) {
        frame_->close();
        frame_.reset();
    }
}

void FrameHarness::TypeQuickConnect(const std::string& host, const std::string& user,
                                    const std::string& password, const std::string& port) {
    // Each box is found by object name, so a renamed control ends the run through WidgetNotFound.
    desktop::QuickConnectBar* bar = Widget<desktop::QuickConnectBar>(frame_.get(), "ToolBar3");
    Retype(Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(), host);
    Retype(Widget<QLineEdit>(bar, "UserName"), user);
    Retype(Widget<QLineEdit>(bar, "Password_txt"), password);
    Retype(Widget<QLineEdit>(bar, "port"), port);
    QTest::mouseClick(Widget<QToolButton>(bar, "ToolButton20"), Qt::LeftButton);
}

desktop::ConnectionWindow* FrameHarness::LastWindow() {
    const auto& windows = frame_->ConnectionWindows();
    // The last element of the frame's window list; null when the list is empty.
    return windows.empty() ? nullptr : windows.back().window;
}

bool FrameHarness::WaitForListing(desktop::ConnectionWindow& window, int timeoutMs) {
    const QLineEdit* folder = Widget<QLineEdit>(&window, "remote_dir");
    // All three must hold at once: logged in, no work pending, and a folder path shown in the box.
    return WaitFor([&] { return window.Connected() && window.Idle() && !folder->text().isEmpty(); },
                   timeoutMs);
}

desktop::ConnectionWindow* FrameHarness::QuickConnectTo(const FtpServer& server,
                                                        std::string* failure) {
    const std::size_t before = frame_->ConnectionWindows().size();
    TypeQuickConnect(server.Host(), server.User(), server.Password(),
                     std::to_string(server.Port()));
    // Checked right after the click with no wait, so the window must be added during the click
    // itself.
    if (frame_->ConnectionWindows().size() != before + 1) {
        *failure = "no connection window opened";
        return nullptr;
    }
    desktop::ConnectionWindow* window = LastWindow();
    if (!WaitForListing(*window)) {
        *failure = "not logged in: " +
                   Widget<desktop::LogView>(window, "logs")->toPlainText().toStdString();
        return nullptr;
    }
    return window;
}

desktop::ConnectionWindow* FrameHarness::QuickConnectTo(const FtpServer& server) {
    std::string failure;
    // The failure text is passed to qWarning, and the same null is returned.
    desktop::ConnectionWindow* window = QuickConnectTo(server, &failure);
    if (window == nullptr) {
        qWarning("%s", failure.c_str());
    }
    return window;
}

const QueueEntry& LastRequest(const TransferQueue& queue) {
    // Needs at least one top-level request; back() on an empty list is undefined.
    return *queue.Find(queue.Children(kNoEntry).back());
}

bool RequestEnded(const TransferQueue& queue, EntryId request) {
    // The request must exist, since Find's result is dereferenced. Any state other than waiting,
    // connecting or running, with no worker running, counts as ended.
    const EntryState state = queue.Find(request)->state;
    return !queue.WorkerRunning(request) && state != EntryState::kWaiting &&
           state != EntryState::kConnecting && state != EntryState::kRunning;
}

bool WaitForRequests(const TransferQueue& queue, std::size_t n, int timeoutMs) {
    return WaitFor(
        [&] {
            const auto& requests = queue.Children(kNoEntry);
            // The count must equal n exactly: one request too many keeps the wait going until the
            // time-out.
            return requests.size() == n &&
                   std::all_of(requests.begin(), requests.end(),
                               [&](EntryId request) { return RequestEnded(queue, request); });
        },
        timeoutMs);
}

}  // namespace kovra::test
