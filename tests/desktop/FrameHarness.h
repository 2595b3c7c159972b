#pragma once
// A main window for the window tests: its own data folder and key store in temporary folders, no
// splash, shown on the offscreen platform; and helpers that act through the real widgets (typing
// into the quick-connect bar, clicking, answering message boxes) and wait for the results.

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/ConnectionWindow.h"
#include "frame/MainFrame.h"
#include "support/TestServers.h"
#include "transfer/TransferQueue.h"

class QMainWindow;
class QMenu;
class QMimeData;

namespace kovra::test {

// Ends the test run, naming what was looked for and how many were found.
[[noreturn]] void WidgetNotFound(const QObject* root, const char* type, const char* objectName,
                                 qsizetype found);

// The one way the tests reach a window's widgets, actions and menus: the single child of root
// (at any depth) with that type and object name. None or more than one ends the test run loudly
// with the name, so a renamed or doubled widget cannot let a check pass by finding nothing.
template <class T>
T* Widget(const QObject* root, const char* objectName) {
    const QList<T*> found = root->findChildren<T*>(QString::fromLatin1(objectName));
    if (found.size() != 1) {
        WidgetNotFound(root, T::staticMetaObject.className(), objectName, found.size());
    }
    return found.front();
}

template <class T, class Root>
T* Widget(const std::unique_ptr<Root>& root, const char* objectName) {
    return Widget<T>(root.get(), objectName);
}

// The entry of that text in the menu, after the menu was told it opens (as when the user opens
// it); null when it has none.
QAction* MenuEntry(QMenu* menu, const QString& text);
// The submenu behind the entry of that text; null when there is none.
QMenu* Submenu(QMenu* menu, const QString& text);
// Chooses "Download" in the remote list's popup menu; false when it is not there or disabled.
bool ChooseDownload(desktop::ConnectionWindow& window);
// The menu bar's menu of that title (with its "&"); null when there is none.
QMenu* MenuBarMenu(QMainWindow& frame, const QString& title);

// Sends one drag event with that data to a viewport and tells whether it was accepted. It starts
// out the other way round, so that only the list's own answer can turn it. Qt hands a move or a
// drop to the widget that took the drag's enter, and a drop ends the drag.
bool SendDrag(QWidget* viewport, QEvent::Type type, const QMimeData* data, bool startAccepted);
// Enter, move and drop, as a drag that ends over the viewport: true when the list took all three.
bool DragAndDrop(QWidget* viewport, const QMimeData* data);

// A file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file's bytes.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Waits, running the event loop, until ready() is true; false when the time passed first.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 20000);

// Answers the next message box that opens (within the time-out) with its OK button and keeps its
// caption and text. Made before the gesture that shows the box.
class MessageBoxCatcher {
  public:
    explicit MessageBoxCatcher(int timeoutMs = 10000);
    ~MessageBoxCatcher();
    // Waits for the box; false when none showed.
    bool Wait(int timeoutMs = 10000);
    QString Caption() const { return caption_; }
    QString Text() const { return text_; }

  private:
    void Poll();
    QString caption_;
    QString text_;
    bool seen_ = false;
    bool stopped_ = false;
    int remainingMs_;
    std::shared_ptr<bool> alive_;
};

// Answers the next message boxes that open, one after the other, with the given buttons (a box
// without that button is rejected), and keeps each box's caption and text. Made before the gesture
// that shows the first box.
class MessageBoxAnswers {
  public:
    explicit MessageBoxAnswers(std::vector<QMessageBox::StandardButton> answers,
                               int timeoutMs = 10000);
    ~MessageBoxAnswers();
    // Waits until every answer was given; false when fewer boxes showed.
    bool Wait(int timeoutMs = 10000);
    const QStringList& Captions() const { return captions_; }
    const QStringList& Texts() const { return texts_; }

  private:
    void Poll();
    std::vector<QMessageBox::StandardButton> answers_;
    QStringList captions_;
    QStringList texts_;
    QPointer<QMessageBox> last_;
    int remainingMs_;
    std::shared_ptr<bool> alive_;
};

// Clicks the button of that object name in the next modal dialog that opens (within the
// time-out) and keeps the dialog's title. Made before the gesture that shows the dialog.
class DialogButtonClicker {
  public:
    explicit DialogButtonClicker(QString buttonName, int timeoutMs = 10000);
    ~DialogButtonClicker();
    // Waits until the button was clicked; false when no dialog with it showed.
    bool Wait(int timeoutMs = 10000);
    QString Caption() const { return caption_; }

  private:
    void Poll();
    QString buttonName_;
    QString caption_;
    bool clicked_ = false;
    int remainingMs_;
    std::shared_ptr<bool> alive_;
};

// Answers the next modal dialogs that open, one after the other, each with its action: the object
// name of a button to click, "Return" or "Escape" typed into the dialog's focus widget, or "close"
// for the title bar's close box. A dialog beyond the actions is closed and counted. Keeps each
// dialog's caption and the texts of its labels. Made before the gesture that shows the first one.
class DialogAnswers {
  public:
    explicit DialogAnswers(QStringList actions, int timeoutMs = 60000);
    ~DialogAnswers();
    // Waits until every action was taken; false when fewer dialogs showed.
    bool Wait(int timeoutMs = 60000);
    // The dialogs seen so far, extra ones included.
    int Count() const { return static_cast<int>(captions_.size()); }
    const QStringList& Captions() const { return captions_; }
    const QStringList& Texts() const { return texts_; }

  private:
    void Poll();
    QStringList actions_;
    QStringList captions_;
    QStringList texts_;
    QPointer<QWidget> last_;
    int remainingMs_;
    std::shared_ptr<bool> alive_;
};

// Runs act on the next modal window of type T once it shows, from inside its own event loop (made
// before the gesture that opens it); *acted tells whether it ran.
template <class T>
void WhenModalShows(std::function<void(T&)> act, bool* acted, int triesLeft = 500) {
    QTimer::singleShot(20, [act = std::move(act), acted, triesLeft] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible()) {
            if (triesLeft > 0) {
                WhenModalShows<T>(act, acted, triesLeft - 1);
            }
            return;
        }
        *acted = true;
        act(*modal);
    });
}

// Writes gc.dat into dataFolder so that a frame made afterwards starts its local folder in
// localFolder; the other options keep the values a frame without the file uses.
void WriteDefaultLocalFolder(const std::filesystem::path& dataFolder,
                             const std::filesystem::path& localFolder);

// The remote list as the user sees it: names in row order, a row by its name (-1 when absent),
// and clicks on a row's name cell in the list's viewport.
QStringList RowNames(const desktop::ConnectionWindow& window);
int RowOf(const desktop::ConnectionWindow& window, const QString& name);
void ClickRow(desktop::ConnectionWindow& window, const QString& name,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickRow(desktop::ConnectionWindow& window, const QString& name);

// The local list as the user sees it: names in row order, a row by its name (-1 when absent),
// and clicks on a row's name in the view that shows it.
QStringList LocalRowNames(desktop::MainFrame& frame);
int LocalRowOf(desktop::MainFrame& frame, const QString& name);
void ClickLocalRow(desktop::MainFrame& frame, const QString& name,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickLocalRow(desktop::MainFrame& frame, const QString& name);

// True when a cell of the view that wide shows the text whole, as the view's style lays it out
// (its margins, and a 16-pixel image before the text when decorated): not cut short with "...".
bool TextFits(const QAbstractItemView& view, const QString& text, int width,
              bool decorated = false);
// A late day and hour (28 September 2028, 20:58:58): among the widest a date column shows.
QDateTime LateDate();

// One line of a connection's log with the colour it is shown in.
struct LogLine {
    QString text;
    QColor colour;
};
std::vector<LogLine> LogLines(const desktop::ConnectionWindow& window);

class FrameHarness {
  public:
    // dataFolder: where the frame's files live; a temporary folder when empty. keyFolder: its key
    // store (a frame after another on the same files reads their passwords with the same key); a
    // temporary folder when empty.
    explicit FrameHarness(std::filesystem::path dataFolder = {},
                          std::filesystem::path keyFolder = {});
    ~FrameHarness();

    desktop::MainFrame& Frame() { return *frame_; }
    const std::filesystem::path& DataFolder() const { return dataFolder_; }
    const std::filesystem::path& KeyFolder() const { return keyFolder_; }

    // Types the four boxes of the quick-connect bar (each emptied first) and clicks its connect
    // button.
    void TypeQuickConnect(const std::string& host, const std::string& user,
                          const std::string& password, const std::string& port);
    // A quick connect to the server through the bar; waits until the new window is logged in
    // and its listing has arrived. Null (with the reason in failure) when it did not.
    desktop::ConnectionWindow* QuickConnectTo(const FtpServer& server, std::string* failure);
    // The same, telling the test's log why it failed.
    desktop::ConnectionWindow* QuickConnectTo(const FtpServer& server);
    // The connection window opened last; null when none is open.
    desktop::ConnectionWindow* LastWindow();
    // Waits until the window's worker is idle and the list shows the current folder.
    bool WaitForListing(desktop::ConnectionWindow& window, int timeoutMs = 20000);
    // Closes the frame as a user does; the frame is gone afterwards.
    void Close();

  private:
    std::unique_ptr<TempDir> temp_;
    std::filesystem::path dataFolder_;
    std::filesystem::path keyFolder_;
    std::unique_ptr<desktop::MainFrame> frame_;
};

// The request added to the queue last.
const QueueEntry& LastRequest(const TransferQueue& queue);
// True when the request's worker is through and its entry no longer waits, connects or runs.
bool RequestEnded(const TransferQueue& queue, EntryId request);
// Waits until n requests are in the queue and each of them has ended.
bool WaitForRequests(const TransferQueue& queue, std::size_t n, int timeoutMs = 20000);

}  // namespace kovra::test
