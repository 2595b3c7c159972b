// The connection window against a real pyftpdlib: log lines and their colours, the listing's rows,
// navigation by mouse and keys, refreshes, sorting by a column, the tab strips of several windows,
// the end of the connection when the window closes, and failures in the status bar.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "FrameHarness.h"
#include "common/EntryTexts.h"
#include "connection/LogView.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::RemoteListModel;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::LogView;
using kovra::desktop::RemoteListView;
using kovra::test::Widget;

namespace {

// Writes size copies of 'x', then sets the mode, so the listing's size and attribute columns have
// known values to match.
void WriteFile(const fs::path& path, std::size_t size, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    fs::permissions(path, mode);
}

// Sets both the access and the modification time to when, in whole seconds. QVERIFY in this void
// helper only returns from it on failure.
void SetModified(const fs::path& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

// Takes its list by value and sorts the copy, for comparisons that ignore order.
QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

// Log lines from position `from` on whose text starts with prefix.
int CountLines(const ConnectionWindow& window, const QString& prefix, std::size_t from = 0) {
    const std::vector<kt::LogLine> lines = kt::LogLines(window);
    int count = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        count += lines[i].text.startsWith(prefix) ? 1 : 0;
    }
    return count;
}

// A reply is three digits followed by a space, a hyphen or the end of the line. So "230 Logged in"
// and "211-Features" match, while "TYPE I" does not.
bool IsReply(const QString& line) {
    static const QRegularExpression reply("^[0-9]{3}( |-|$)");
    return reply.match(line).hasMatch();
}

// The column's texts in row order.
QStringList ColumnTexts(const ConnectionWindow& window, int column) {
    // Reads the display text of each row through the model, in its current row order.
    QStringList texts;
    for (int i = 0; i < window.Model()->RowCount(); ++i) {
        texts << window.Model()->index(i, column).data().toString();
    }
    return texts;
}

// Clicks the middle of the section inside the header's viewport. Below, a first click sorts
// ascending and a second one reverses the order.
void ClickHeader(ConnectionWindow& window, int section) {
    QHeaderView* header = Widget<RemoteListView>(&window, "remote_list")->header();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Captions of the window's "TabSet1" strip in tab order.
QStringList TabTexts(const ConnectionWindow& window) {
    QStringList texts;
    for (int i = 0; i < Widget<QTabBar>(&window, "TabSet1")->count(); ++i) {
        texts << Widget<QTabBar>(&window, "TabSet1")->tabText(i);
    }
    return texts;
}

}  // namespace

// Every test starts a pyftpdlib server whose root holds "docs/inner" and "readme.txt", together
// with a fresh FrameHarness.
class ConnectionWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        server_ = kovra::test::StartPyFtpd();
        std::filesystem::create_directories(server_->Root() / "docs" / "inner");
        std::ofstream(server_->Root() / "readme.txt") << "hello";
        frame_ = std::make_unique<kovra::test::FrameHarness>();
    }
    // The frame goes first, so its windows drop their connections before the server stops.
    void cleanup() {
        frame_.reset();
        server_.reset();
    }

    void quickConnectLogsInAndListsRows() {
        std::string failure;
        // On failure, QuickConnectTo writes the reason into failure for the QVERIFY2 message.
        ConnectionWindow* window = frame_->QuickConnectTo(*server_, &failure);
        QVERIFY2(window != nullptr, failure.c_str());
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/"));
        QStringList names;
        for (int i = 0; i < window->Model()->RowCount(); ++i) {
            names << QString::fromStdString(window->Model()->Row(i).name);
        }
        names.sort();
        QCOMPARE(names, QStringList({"docs", "readme.txt"}));
        QCOMPARE(Widget<QLabel>(window, "StatePanel")->text(), QString("Connected"));
    }

    // The client's own lines and commands black (the password hidden), every reply blue.
    void logShowsCommandsBlackAndRepliesBlue() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        const std::vector<kt::LogLine> lines = kt::LogLines(*window);
        QStringList black;
        int replies = 0;
        bool inFeatures = false;  // the lines between "211-" and "211 " carry no code
        for (const kt::LogLine& line : lines) {
            // The real password must appear in no line, whatever its colour.
            QVERIFY2(!line.text.contains(QString::fromStdString(server_->Password())),
                     qPrintable(line.text));
            if (line.text.startsWith("211-")) {
                inFeatures = true;
            } else if (line.text.startsWith("211 ")) {
                inFeatures = false;
            }
            if (inFeatures && !IsReply(line.text)) {
                QVERIFY2(line.colour == QColor(Qt::blue), qPrintable(line.text));
            } else if (IsReply(line.text)) {
                QVERIFY2(line.colour == QColor(Qt::blue), qPrintable(line.text));
                ++replies;
            } else {
                QVERIFY2(line.colour == QColor(Qt::black), qPrintable(line.text));
                black << line.text;
            }
        }
        // The client's own black lines, in order: two status lines, then each command from login
        // to the first listing.
        const QStringList expected = {
            "Trying to connect with 127.0.0.1",
            "Connection Established",
            "USER " + QString::fromStdString(server_->User()),
            "PASS *******",
            "SYST",
            "TYPE I",
            "FEAT",
            "OPTS UTF8 ON",
            "OPTS MLST type;perm;size;modify;unix.mode;unix.uid;unix.gid;",
            "PWD",
            "EPSV",
            "MLSD"};
        QCOMPARE(black, expected);
        // Greeting, USER, PASS, SYST, TYPE, FEAT's first and last line, both OPTS, PWD, EPSV, and
        // the listing's preliminary and final.
        QCOMPARE(replies, 13);
        // Exactly one login success reply is logged.
        QVERIFY(CountLines(*window, "230 ") == 1);
    }

    void wrongPasswordIsLoggedRed() {
        // The password is typed directly, so the test waits for the failure and not for a listing.
        const std::string wrong = "Wrong" + server_->Password();
        frame_->TypeQuickConnect(server_->Host(), server_->User(), wrong,
                                 std::to_string(server_->Port()));
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(window != nullptr);
        auto failed = [&] {
            for (const kt::LogLine& line : kt::LogLines(*window)) {
                if (line.colour == QColor(Qt::red)) {
                    return true;
                }
            }
            return false;
        };
        // Waits for a red line and an idle worker together, so the log is complete before it is
        // read.
        QVERIFY(kt::WaitFor([&] { return failed() && window->Idle(); }));
        QStringList red;
        bool refusalBlue = false;
        bool passBlack = false;
        for (const kt::LogLine& line : kt::LogLines(*window)) {
            // The wrong password must not show in any line either.
            QVERIFY2(!line.text.contains(QString::fromStdString(wrong)), qPrintable(line.text));
            if (line.colour == QColor(Qt::red)) {
                red << line.text;
            }
            // The server's 530 refusal stays blue like any reply. The single red line is the
            // client's own summary.
            refusalBlue |= line.text.startsWith("530 ") && line.colour == QColor(Qt::blue);
            passBlack |= line.text == "PASS *******" && line.colour == QColor(Qt::black);
        }
        QCOMPARE(red, QStringList({"Authentication failed."}));
        QVERIFY(refusalBlue);
        QVERIFY(passBlack);
        // After the failure the window is disconnected and says so in the state panel. The failure
        // panel starts with "Login failed: " and the list is empty.
        QVERIFY(!window->Connected());
        QCOMPARE(Widget<QLabel>(window, "StatePanel")->text(), QString("Disconnected"));
        QVERIFY2(Widget<QLabel>(window, "FailurePanel")->text().startsWith("Login failed: "),
                 qPrintable(Widget<QLabel>(window, "FailurePanel")->text()));
        QCOMPARE(window->Model()->RowCount(), 0);
    }

    // The Modified column shows the server's UTC times (pyftpdlib's MLSD) in local time as ls
    // writes a date: to the minute within the last half year, else with the year.
    void modifiedShowsTheDateAsListed() {
        // readme.txt gets a fixed old time and recent.bin a time one hour ago, so each of the two
        // date formats is hit once.
        const fs::path root = server_->Root();
        const std::time_t old = 1262520000;  // 2010-01-03 12:00 UTC
        const std::time_t recent = std::time(nullptr) - 3600;
        SetModified(root / "readme.txt", old);
        WriteFile(root / "recent.bin", 3, fs::perms(0644));
        SetModified(root / "recent.bin", recent);
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        std::tm parts{};
        // The expected text for the recent file comes from strftime's "%b %d %H:%M" on gmtime_r's
        // fields of the same time.
        gmtime_r(&recent, &parts);
        char recentText[32] = {};
        std::strftime(recentText, sizeof recentText, "%b %d %H:%M", &parts);
        const std::pair<const char*, QString> expected[] = {{"readme.txt", "Jan 03 2010"},
                                                            {"recent.bin", recentText}};
        for (const auto& [name, text] : expected) {
            const int at = kt::RowOf(*window, name);
            QVERIFY2(at >= 0, name);
            QCOMPARE(window->Model()->index(at, RemoteListModel::kModifiedColumn).data().toString(),
                     text);
        }
        // The parsed time of readme.txt keeps second precision and is flagged UTC, with year,
        // month and day 2010, 1 and 3.
        const kovra::RemoteTime& time =
            window->Model()->Row(kt::RowOf(*window, "readme.txt")).modified;
        QCOMPARE(time.precision, kovra::RemoteTime::Precision::kSecond);
        QVERIFY(time.utc);
        QCOMPARE(time.year, 2010);
        QCOMPARE(time.month, 1);
        QCOMPARE(time.day, 3);
    }

    void headerCaptionsFollowTheColumns() {
        // A bare model with an empty icon and no connection is enough here, since only header data
        // is read.
        RemoteListModel model{QIcon()};
        const std::pair<int, QString> captions[] = {{RemoteListModel::kNameColumn, "File Name"},
                                                    {RemoteListModel::kSizeColumn, "Size"},
                                                    {RemoteListModel::kUserColumn, "User"},
                                                    {RemoteListModel::kGroupColumn, "Group"},
                                                    {RemoteListModel::kModifiedColumn, "Modified"},
                                                    {RemoteListModel::kAttribsColumn, "Attribs"}};
        // Seven columns. The image column has no caption at all (an invalid variant), and the
        // other six carry the captions in the table.
        QCOMPARE(model.columnCount(), 7);
        QVERIFY(!model.headerData(RemoteListModel::kImageColumn, Qt::Horizontal).isValid());
        for (const auto& [column, caption] : captions) {
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), caption);
        }
    }

    // Worked sizes: 5 bytes show "5 b" and 1024 show "1024 b", while 3000 show "2 KB", since
    // 3000/1024 is about 2.9 and the fraction is dropped.
    void rowsShowSizeAndAttribs() {
        const fs::path root = server_->Root();
        fs::permissions(root / "readme.txt", fs::perms(0644));
        WriteFile(root / "exact.bin", 1024, fs::perms(0600));
        WriteFile(root / "big.bin", 3000, fs::perms(0755));
        fs::permissions(root / "docs", fs::perms(0755));
        // The link's target is relative, so it resolves to readme.txt in the same folder.
        fs::create_symlink("readme.txt", root / "lnk");
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        struct Expected {
            const char* name;
            const char* size;
            const char* attribs;
        };
        const Expected table[] = {
            {"readme.txt", "5 b", "-rw-r--r--"}, {"exact.bin", "1024 b", "-rw-------"},
            {"big.bin", "2 KB", "-rwxr-xr-x"},   {"docs", "", "drwxr-xr-x"},
            {"lnk", "5 b", "-rw-r--r--"},  // pyftpdlib's MLSD describes the file linked to
        };
        // Exactly these five rows are listed, no more.
        QCOMPARE(window->Model()->RowCount(), int(std::size(table)));
        // pyftpdlib's MLSD names the owner by number.
        const QString owner = QString::number(getuid());
        for (const Expected& row : table) {
            const int at = kt::RowOf(*window, row.name);
            QVERIFY2(at >= 0, row.name);
            // Checks the entry's own fields and then the view's size text, which must match the
            // text taken from the entry.
            const kovra::RemoteEntry& entry = window->Model()->Row(at);
            QCOMPARE(QString::fromStdString(kovra::EntrySizeText(entry)), QString(row.size));
            QCOMPARE(QString::fromStdString(entry.permissions), QString(row.attribs));
            QCOMPARE(QString::fromStdString(entry.owner), owner);
            // The view shows the same texts.
            const QModelIndex size = window->Model()->index(at, RemoteListModel::kSizeColumn);
            QCOMPARE(size.data().toString(), QString(row.size));
        }
    }

    // Each double-click on a folder enters it, and up_btn walks back one level at a time.
    // "/docs/inner" lists nothing.
    void doubleClickOpensFolderAndUpGoesBack() {
        std::ofstream(server_->Root() / "docs" / "a.txt") << "a";
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        kt::DoubleClickRow(*window, "docs");
        QVERIFY(WaitShows(*window, "/docs", {"a.txt", "inner"}));
        kt::DoubleClickRow(*window, "inner");
        QVERIFY(WaitShows(*window, "/docs/inner", {}));
        QTest::mouseClick(Widget<QToolButton>(window, "up_btn"), Qt::LeftButton);
        QVERIFY(WaitShows(*window, "/docs", {"a.txt", "inner"}));
        QTest::mouseClick(Widget<QToolButton>(window, "up_btn"), Qt::LeftButton);
        QVERIFY(WaitShows(*window, "/", {"docs", "readme.txt"}));
    }

    // Enter opens the selected folder, Backspace goes up, F5 lists again.
    void keysOpenGoUpAndRefresh() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        // The folder is selected first, because Return acts on the selected row.
        kt::ClickRow(*window, "docs");
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_Return);
        QVERIFY(WaitShows(*window, "/docs", {"inner"}));
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_Backspace);
        QVERIFY(WaitShows(*window, "/", {"docs", "readme.txt"}));
        // The file is added on the server behind the window's back, so only the new listing that
        // F5 starts can show it.
        std::ofstream(server_->Root() / "later.txt") << "later";
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_F5);
        QVERIFY(WaitShows(*window, "/", {"docs", "later.txt", "readme.txt"}));
    }

    // Only folders open: a file row changes nothing (links: OtherListingsTest, as pyftpdlib's MLSD
    // shows what a link points to).
    void filesDoNotOpen() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        const QStringList rows = kt::RowNames(*window);
        // The mark leaves out every line logged while connecting.
        const std::size_t mark = kt::LogLines(*window).size();
        // Tries both a double-click and Return on the file row, checking the path after the
        // double-click.
        for (const char* name : {"readme.txt"}) {
            kt::DoubleClickRow(*window, name);
            QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/"));
            kt::ClickRow(*window, name);
            QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_Return);
        }
        // Requests are handled in order: a change of folder would come before this listing.
        QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        // Only the refresh's MLSD appears after the mark, with no CWD or CDUP, so the file row
        // sent nothing.
        QCOMPARE(CountLines(*window, "MLSD", mark), 1);
        QCOMPARE(CountLines(*window, "CWD", mark), 0);
        QCOMPARE(CountLines(*window, "CDUP", mark), 0);
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/"));
        QCOMPARE(kt::RowNames(*window), rows);
    }

    // Every listing starts with an empty list.
    void refreshNeverDoublesRows() {
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        const QStringList before = Sorted(kt::RowNames(*window));
        QCOMPARE(before, QStringList({"docs", "readme.txt"}));
        const std::size_t mark = kt::LogLines(*window).size();
        // Three refreshes in a row, by button, key and button again.
        QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_F5);
        QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        // All three listings ran, yet the rows equal the two from before, so each listing replaced
        // the rows instead of adding to them.
        QCOMPARE(CountLines(*window, "MLSD", mark), 3);
        QCOMPARE(Sorted(kt::RowNames(*window)), before);
    }

    // Folders first whichever way; sizes by their value, not their text; the order survives a
    // new listing.
    void headerClickSortsFoldersFirstAndSizesByValue() {
        // Sizes of 5, 30000, 1500 and 1024 bytes, beside readme.txt's 5 bytes, so two rows tie on
        // size.
        const fs::path root = server_->Root();
        fs::create_directory(root / "zeta");
        fs::create_directory(root / "alpha");
        WriteFile(root / "a.bin", 5, fs::perms(0644));
        WriteFile(root / "b.bin", 30000, fs::perms(0644));
        WriteFile(root / "c.bin", 1500, fs::perms(0644));
        WriteFile(root / "d.bin", 1024, fs::perms(0644));
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);

        ClickHeader(*window, RemoteListModel::kSizeColumn);
        // Ascending: the folders come first, in name order. a.bin and readme.txt tie at 5 bytes
        // and keep name order. 1500 ("1 KB") sorts after 1024 ("1024 b"), which comparing the
        // texts would not give.
        QCOMPARE(kt::RowNames(*window), QStringList({"alpha", "docs", "zeta", "a.bin", "readme.txt",
                                                     "d.bin", "c.bin", "b.bin"}));
        QCOMPARE(ColumnTexts(*window, RemoteListModel::kSizeColumn),
                 QStringList({"", "", "", "5 b", "5 b", "1024 b", "1 KB", "29 KB"}));
        ClickHeader(*window, RemoteListModel::kSizeColumn);
        // A second click gives descending order. The folders come in reverse but still first, and
        // the tie at 5 bytes is reversed too.
        QCOMPARE(kt::RowNames(*window), QStringList({"zeta", "docs", "alpha", "b.bin", "c.bin",
                                                     "d.bin", "readme.txt", "a.bin"}));

        ClickHeader(*window, RemoteListModel::kNameColumn);
        const QStringList byName = {"alpha", "docs",  "zeta",  "a.bin",
                                    "b.bin", "c.bin", "d.bin", "readme.txt"};
        QCOMPARE(kt::RowNames(*window), byName);
        // aa.bin must land between a.bin and b.bin after the refresh, proving the name order is
        // applied to the new listing.
        WriteFile(root / "aa.bin", 1, fs::perms(0644));
        QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        // The count of nine ties the wait to the new listing rather than to the idle state before
        // it starts.
        QVERIFY(kt::WaitFor([&] { return window->Idle() && window->Model()->RowCount() == 9; }));
        QCOMPARE(kt::RowNames(*window), QStringList({"alpha", "docs", "zeta", "a.bin", "aa.bin",
                                                     "b.bin", "c.bin", "d.bin", "readme.txt"}));
    }

    void tabStripsFollowTheOpenWindows() {
        // Three spellings of the loopback address give three captions.
        const QStringList hosts = {"127.0.0.1", "localhost", "127.1"};
        std::vector<ConnectionWindow*> windows;
        for (const QString& host : hosts) {
            frame_->TypeQuickConnect(host.toStdString(), server_->User(), server_->Password(),
                                     std::to_string(server_->Port()));
            ConnectionWindow* window = frame_->LastWindow();
            // Each quick connect must open a new window, not reuse the last one.
            QVERIFY(window != nullptr && (windows.empty() || window != windows.back()));
            // On failure the message shows the window's log.
            QVERIFY2(frame_->WaitForListing(*window),
                     qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
            windows.push_back(window);
        }
        // The strips are rebuilt after the event that changed the list.
        QVERIFY(kt::WaitFor([&] {
            return std::all_of(windows.begin(), windows.end(), [](ConnectionWindow* w) {
                return Widget<QTabBar>(w, "TabSet1")->count() == 3;
            });
        }));
        for (int i = 0; i < 3; ++i) {
            // Each window's title is its host as typed. Every strip lists all three hosts in
            // opening order, with its own window as the current tab.
            QCOMPARE(windows[i]->windowTitle(), hosts[i]);
            QCOMPARE(TabTexts(*windows[i]), hosts);
            QCOMPARE(Widget<QTabBar>(windows[i], "TabSet1")->currentIndex(), i);
        }
        // The first window opened maximised, and each later one joined it in front.
        QVERIFY(StripsFollowMaximised());
        // The last window opened is maximised, with its strip visible.
        QVERIFY(Sub(windows[2])->isMaximized());
        QVERIFY(Widget<QTabBar>(windows[2], "TabSet1")->isVisibleTo(windows[2]));
        for (ConnectionWindow* window : windows) {
            // Returning every window to normal hides every strip.
            Sub(window)->showNormal();
        }
        QVERIFY(kt::WaitFor([&] {
            return std::none_of(windows.begin(), windows.end(), [](ConnectionWindow* w) {
                return Widget<QTabBar>(w, "TabSet1")->isVisibleTo(w);
            });
        }));
        QVERIFY(StripsFollowMaximised());

        QMdiSubWindow* first = Sub(windows[0]);
        // Maximising the first window again shows its strip.
        first->showMaximized();
        QVERIFY(kt::WaitFor(
            [&] { return Widget<QTabBar>(windows[0], "TabSet1")->isVisibleTo(windows[0]); }));
        QVERIFY(StripsFollowMaximised());

        // The first window's strip chooses the third window.
        QTabBar* strip = Widget<QTabBar>(windows[0], "TabSet1");
        // Clicking the third tab activates the third subwindow. The first window's strip keeps
        // index 0, and the third's points at itself.
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->tabRect(2).center());
        QCOMPARE(Widget<QMdiArea>(&frame_->Frame(), "mdiArea")->activeSubWindow(), Sub(windows[2]));
        QCOMPARE(strip->currentIndex(), 0);
        QCOMPARE(Widget<QTabBar>(windows[2], "TabSet1")->currentIndex(), 2);
        QVERIFY(StripsFollowMaximised());

        // Closing the second window drops its tab from the others.
        const std::string closedId = windows[1]->Id();
        Sub(windows[1])->close();
        QVERIFY(kt::WaitFor([&] {
            return Widget<QTabBar>(windows[0], "TabSet1")->count() == 2 &&
                   Widget<QTabBar>(windows[2], "TabSet1")->count() == 2;
        }));
        const auto& open = frame_->Frame().ConnectionWindows();
        QCOMPARE(int(open.size()), 2);
        // The two remaining windows keep their opening order in the frame's list.
        QVERIFY(open[0].window == windows[0] && open[1].window == windows[2]);
        QVERIFY(open[0].id != closedId && open[1].id != closedId);
        for (int i : {0, 2}) {
            QCOMPARE(TabTexts(*windows[i]), QStringList({hosts[0], hosts[2]}));
            // In both remaining strips the first window is at index 0 and the third has moved to
            // index 1.
            QCOMPARE(Widget<QTabBar>(windows[i], "TabSet1")->currentIndex(), i == 0 ? 0 : 1);
        }

        // Visible exactly while maximised.
        for (ConnectionWindow* window : {windows[0], windows[2]}) {
            Sub(window)->showMaximized();
            QVERIFY(kt::WaitFor(
                [&] { return Widget<QTabBar>(window, "TabSet1")->isVisibleTo(window); }));
            QVERIFY(StripsFollowMaximised());
            Sub(window)->showNormal();
            QVERIFY(kt::WaitFor(
                [&] { return !Widget<QTabBar>(window, "TabSet1")->isVisibleTo(window); }));
            QVERIFY(StripsFollowMaximised());
        }
    }

    // The server sees the control connection end when the window closes.
    void closingTheWindowEndsItsConnection() {
        // Each entry pairs an expected command with the replies to send. The empty first key pairs
        // with the 220 greeting, and PASV is refused with 502.
        kt::ScriptedServer server({
            {"", {"220 ready"}},
            {"USER bob", {"331 Password required"}},
            {"PASS secret", {"230 Logged in"}},
            {"SYST", {"215 UNIX Type: L8"}},
            {"TYPE I", {"200 Type set to I"}},
            {"PWD", {"257 \"/home\" is current"}},
            {"PASV", {"502 Not here"}},
        });
        frame_->TypeQuickConnect("127.0.0.1", "bob", "secret", std::to_string(server.Port()));
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(window != nullptr);
        QVERIFY2(frame_->WaitForListing(*window),
                 qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
        // The "/home" from the PWD reply becomes the path box text.
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/home"));
        // The six commands USER to PASV have arrived. A zero-length wait finds the client still
        // connected.
        QVERIFY(server.WaitForReceived(6, std::chrono::seconds(10)));
        QVERIFY(!server.WaitForClientGone(std::chrono::milliseconds(0)));
        // Closing the subwindow empties the frame's window list at once, and the server then sees
        // the client leave.
        Sub(window)->close();
        QVERIFY(frame_->Frame().ConnectionWindows().empty());
        QVERIFY(server.WaitForClientGone(std::chrono::seconds(10)));
        // No command came that the script did not expect.
        QVERIFY(server.Mismatches().empty());
    }

    // A request that fails says so in the first status panel; the next success clears it.
    void failedChangeOfFolderShowsInStatusBar() {
        // "gone" is in the first listing but removed from disk before the double-click, so the
        // server refuses the change of folder with 550.
        fs::create_directory(server_->Root() / "gone");
        ConnectionWindow* window = Connect();
        QVERIFY(window != nullptr);
        QVERIFY(Widget<QLabel>(window, "FailurePanel")->text().isEmpty());
        fs::remove(server_->Root() / "gone");
        kt::DoubleClickRow(*window, "gone");
        QVERIFY(kt::WaitFor([&] {
            return window->Idle() && !Widget<QLabel>(window, "FailurePanel")->text().isEmpty();
        }));
        QVERIFY2(
            Widget<QLabel>(window, "FailurePanel")->text().startsWith("Change folder failed: 550 "),
            qPrintable(Widget<QLabel>(window, "FailurePanel")->text()));
        // The path and the state panel stay as they were before the failure.
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/"));
        QCOMPARE(Widget<QLabel>(window, "StatePanel")->text(), QString("Connected"));
        // The next listing succeeds, and the failure panel must be empty after it.
        QTest::keyClick(Widget<RemoteListView>(window, "remote_list"), Qt::Key_F5);
        QVERIFY(WaitShows(*window, "/", {"docs", "readme.txt"}));
        QVERIFY(Widget<QLabel>(window, "FailurePanel")->text().isEmpty());
    }

  private:
    // Quick-connects the frame to this test's server, returning null on failure.
    ConnectionWindow* Connect() { return frame_->QuickConnectTo(*server_); }

    // Waits until the window's worker is idle, showing the folder with those rows (any order).
    bool WaitShows(ConnectionWindow& window, const QString& folder, const QStringList& names) {
        // Waits for an idle worker, the folder in the path box and the same set of rows, all at
        // once. On timeout it logs what is shown, so the failure can be read.
        const bool shown = kt::WaitFor([&] {
            return window.Idle() && Widget<QLineEdit>(&window, "remote_dir")->text() == folder &&
                   Sorted(kt::RowNames(window)) == Sorted(names);
        });
        if (!shown) {
            qWarning("shows %s with %s",
                     qPrintable(Widget<QLineEdit>(&window, "remote_dir")->text()),
                     qPrintable(kt::RowNames(window).join(", ")));
        }
        return shown;
    }

    // Scans the MDI area's subwindows for the one wrapping this window, returning null if there is
    // none.
    QMdiSubWindow* Sub(ConnectionWindow* window) {
        for (QMdiSubWindow* sub : Widget<QMdiArea>(&frame_->Frame(), "mdiArea")->subWindowList()) {
            if (sub->widget() == window) {
                return sub;
            }
        }
        return nullptr;
    }

    // Requires each open connection window's strip to be visible exactly when its subwindow is
    // maximised. A missing subwindow fails as well, and the first mismatch is logged.
    bool StripsFollowMaximised() {
        for (const auto& entry : frame_->Frame().ConnectionWindows()) {
            QMdiSubWindow* sub = Sub(entry.window);
            if (sub == nullptr ||
                Widget<QTabBar>(entry.window, "TabSet1")->isVisibleTo(entry.window) !=
                    sub->isMaximized()) {
                qWarning("%s: strip %d, maximised %d", qPrintable(entry.window->windowTitle()),
                         int(Widget<QTabBar>(entry.window, "TabSet1")->isVisibleTo(entry.window)),
                         int(sub != nullptr && sub->isMaximized()));
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<kovra::test::FtpServer> server_;
    std::unique_ptr<kovra::test::FrameHarness> frame_;
};

QTEST_MAIN(ConnectionWindowTest)
#include "ConnectionWindowTest.moc"
