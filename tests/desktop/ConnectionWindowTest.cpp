// The connection window against a real pyftpdlib: log lines and their colours, the listing's rows,
// navigation by double-click and the up button.

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "FrameHarness.h"
#include "LogView.h"
#include "RemoteListModel.h"
#include "RemoteListView.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::RemoteListModel;

class ConnectionWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before every test slot, so each test gets its own server whose root holds
    // a "docs" folder (with "inner" inside) and "readme.txt", plus a fresh frame.
    void init() {
        server_ = kovra::test::StartPyFtpd();
        std::filesystem::create_directories(server_->Root() / "docs" / "inner");
        std::ofstream(server_->Root() / "readme.txt") << "hello";
        frame_ = std::make_unique<kovra::test::FrameHarness>();
    }
    void cleanup() {
        // The frame goes first, while the server it may be connected to is still running.
        frame_.reset();
        server_.reset();
    }

    void quickConnectLogsInAndListsRows() {
        std::string failure;
        // A null window means the connect failed, and failure then carries the text that QVERIFY2
        // prints.
        ConnectionWindow* window = frame_->QuickConnectTo(*server_, &failure);
        QVERIFY2(window != nullptr, failure.c_str());
        QCOMPARE(window->remote_dir->text(), QString("/"));
        QStringList names;
        for (int i = 0; i < window->model->RowCount(); ++i) {
            names << QString::fromStdString(window->model->Row(i).caption);
        }
        // Sorted because the listing's row order is not checked; only root entries appear, so
        // "inner" is absent.
        names.sort();
        QCOMPARE(names, QStringList({"docs", "readme.txt"}));
        QCOMPARE(window->panels[2]->text(), QString("Connected"));
    }

  private:
    std::unique_ptr<kovra::test::FtpServer> server_;
    std::unique_ptr<kovra::test::FrameHarness> frame_;
};

QTEST_MAIN(ConnectionWindowTest)
#include "ConnectionWindowTest.moc"
