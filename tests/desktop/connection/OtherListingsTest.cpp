// A connection window reading listings that are not ls -l: a scripted server that writes its
// LIST lines as Windows (IIS) servers do, with a line no layout fits, and pyftpdlib's MLSD, whose
// UTC times the window shows in local time.

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "FrameHarness.h"
#include "common/SizeText.h"
#include "connection/RemoteListModel.h"
#include "support/HostileServer.h"
#include "support/TestFiles.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::RemoteListModel;
namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::test::Widget;

namespace {

// The scripted server as the frame's harness reaches servers.
class ScriptedFtp final : public kt::FtpServer {
  public:
    // Wraps a HostileServer that serves the given tree with the given behaviour, so FrameHarness
    // can connect to it as it does to pyftpdlib.
    ScriptedFtp(kt::HostileTree tree, kt::HostileBehaviour behaviour)
        : server_(std::move(tree), behaviour) {}
    const char* Name() const override { return "scripted"; }
    std::uint16_t Port() const override { return server_.Port(); }
    const std::string& User() const override { return user_; }
    const std::string& Password() const override { return password_; }
    const fs::path& Root() const override { return root_; }

  private:
    kt::HostileServer server_;
    std::string user_ = "ann";
    std::string password_ = "secret";
    fs::path root_;
};

// Finds the row by the name it shows and returns that column's display text, as the window would
// show it.
QString Cell(ConnectionWindow& window, const QString& name, int column) {
    const int row = kt::RowOf(window, name);
    return window.Model()->index(row, column).data().toString();
}

}  // namespace

class OtherListingsTest : public QObject {
    Q_OBJECT

  private slots:
    // The DOS layout lists the tree, and the extra volume line fits no layout, so it should be
    // dropped and counted rather than shown as a row.
    void windowsListingShowsRowsAndFoldersOpen() {
        kt::HostileTree tree;
        tree.SetHome("/up");
        tree.AddFile("/up/read me.txt", "read me\n");
        tree.AddFile("/up/  lead.txt", "lead\n");
        tree.AddFile("/up/big.bin", std::string(12345, 'b'));
        tree.AddFile("/up/sub dir/inner one.txt", "inner\n");
        kt::HostileBehaviour windows;
        windows.layout = kt::RowLayout::kDos;
        windows.extraListingLines = {"Volume in drive C has no label"};
        ScriptedFtp server(std::move(tree), windows);
        kt::FrameHarness frame;
        ConnectionWindow* window = frame.QuickConnectTo(server);
        QVERIFY(window != nullptr);

        // The two spaces that lead "  lead.txt" and the inner spaces in names survive parsing of
        // the DOS lines.
        QCOMPARE(kt::RowNames(*window),
                 QStringList({"  lead.txt", "big.bin", "read me.txt", "sub dir"}));
        // A folder row shows no size text, while a file's size is formatted by SizeText.
        QCOMPARE(Cell(*window, "sub dir", RemoteListModel::kSizeColumn), QString());
        QCOMPARE(Cell(*window, "big.bin", RemoteListModel::kSizeColumn),
                 QString::fromStdString(kovra::SizeText(12345)));
        QCOMPARE(Cell(*window, "big.bin", RemoteListModel::kModifiedColumn),
                 QString("Jan 16 2024 20:05"));
        // Scans every log line, because the count message may come among other connection lines.
        bool counted = false;
        for (const kt::LogLine& line : kt::LogLines(*window)) {
            counted =
                counted || line.text == "1 line of the listing could not be read and was left out.";
        }
        QVERIFY(counted);

        // Opening the folder must issue a new listing; the wait lets its rows replace the home
        // folder's.
        kt::DoubleClickRow(*window, "sub dir");
        QVERIFY(frame.WaitForListing(*window));
        QCOMPARE(kt::RowNames(*window), QStringList({"inner one.txt"}));
    }

    // A link, even one to a folder, does not open; the folder it points to does.
    void linksDoNotOpen() {
        kt::HostileTree tree;
        tree.SetHome("/up");
        tree.AddFile("/up/docs/a.txt", "a\n");
        tree.AddLink("/up/to docs", "docs", true);
        ScriptedFtp server(std::move(tree), {});
        kt::FrameHarness frame;
        ConnectionWindow* window = frame.QuickConnectTo(server);
        QVERIFY(window != nullptr);
        // The link is listed as its own row next to the folder it points to.
        QCOMPARE(kt::RowNames(*window), QStringList({"docs", "to docs"}));
        kt::DoubleClickRow(*window, "to docs");
        QVERIFY(frame.WaitForListing(*window));
        // The path field still shows /up after the double-click, so the link did not open.
        QCOMPARE(Widget<QLineEdit>(window, "remote_dir")->text(), QString("/up"));
        kt::DoubleClickRow(*window, "docs");
        // Polls until the listing of docs has replaced the rows, since the double-click starts it
        // asynchronously.
        QVERIFY(kt::WaitFor([&] { return kt::RowNames(*window) == QStringList({"a.txt"}); }));
    }

    void machineListingTimesAreLocal() {
        // An hour east of UTC here: the server's 2021-03-04 23:30:00 is already the 5th.
        const QByteArray zone = qgetenv("TZ");
        // POSIX TZ signs are inverted, so "CET-1" is UTC+1; tzset makes the C library read it
        // again.
        qputenv("TZ", "CET-1");
        tzset();
        std::unique_ptr<kt::FtpServer> server = kt::StartPyFtpd();
        kt::WriteFile(server->Root() / "dated.txt", "x");
        // 1614900600 is 2021-03-04 23:30:00 UTC, which at UTC+1 is 00:30 on 5 March.
        const auto when = fs::file_time_type::clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(1614900600)));
        fs::last_write_time(server->Root() / "dated.txt", when);
        kt::FrameHarness frame;
        ConnectionWindow* window = frame.QuickConnectTo(*server);
        // The cell is read while TZ is still changed, and TZ is restored before any check, because
        // a failing QVERIFY returns early and would leave the zone set for later tests.
        const QString shown = window == nullptr
                                  ? QString()
                                  : Cell(*window, "dated.txt", RemoteListModel::kModifiedColumn);
        // A null value means TZ was unset at first, which differs from an empty TZ, so it is unset
        // again rather than set to empty.
        if (zone.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", zone);
        }
        tzset();
        QVERIFY(window != nullptr);
        QCOMPARE(shown, QString("Mar 05 2021"));
    }
};

QTEST_MAIN(OtherListingsTest)
#include "OtherListingsTest.moc"
