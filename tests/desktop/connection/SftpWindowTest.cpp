// Connection windows over SFTP against a real sshd on loopback: a site stored through the Site
// Properties dialog connects, meets the host-key question, and "Always trust" keeps the key in the
// data folder's known_hosts, so the next connection is not asked; from the quick-connect bar,
// Cancel connects nowhere and Connect trusts the key for that window alone; a changed key is
// refused with a warning and never offered; Enter and Escape answer the question with Cancel.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>

#include "Gestures.h"
#include "SshTestSupport.h"
#include "connection/HostKeyDialog.h"
#include "connection/LogView.h"
#include "connection/RemoteListModel.h"
#include "frame/QuickConnectBar.h"
#include "settings/KnownHostsStore.h"
#include "settings/SiteStore.h"
#include "sites/SiteManager.h"
#include "sites/SitePropertiesDialog.h"
#include "sites/SiteTreeModel.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::HostKeyDialog;
using kovra::desktop::LogView;
using kovra::desktop::QuickConnectBar;
using kovra::desktop::SiteManager;
using kovra::desktop::SitePropertiesDialog;
using kovra::test::FrameHarness;
using kovra::test::HostKeyAnswers;
using kovra::test::Retype;
using kovra::test::Widget;
namespace fs = std::filesystem;
namespace kt = kovra::test;

namespace {

using Answer = HostKeyAnswers::Answer;

// The key's base64 part of "ssh-ed25519 AAAA... comment".
std::string KeyBlob(const std::string& publicLine) {
    const std::size_t start = publicLine.find(' ') + 1;
    return publicLine.substr(start, publicLine.find(' ', start) - start);
}

// The list's names in name order, whatever order the list shows them in.
QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

QString Log(ConnectionWindow* window) {
    return window == nullptr ? QString("no window")
                             : Widget<LogView>(window, "logs")->toPlainText();
}

}  // namespace

class SftpWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        std::string whyNot;
        server_ = kt::SshServer::Start(&whyNot);
        if (!server_) {
            if (kt::ServersMustRun()) {
                QFAIL(qPrintable(kt::NoSshd(whyNot)));
            }
            QSKIP(qPrintable(kt::NoSshd(whyNot)));
        }
        kt::WriteFile(server_->Root() / "readme.txt", "over SSH");
        fs::create_directory(server_->Root() / "photos");
    }
    void cleanupTestCase() { server_.reset(); }
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        data_ = temp_->Path() / "data";
        kt::WriteDefaultRemoteFolder(data_, server_->Root());
        frame_ = std::make_unique<FrameHarness>(data_);
    }
    void cleanup() {
        frame_.reset();
        temp_.reset();
    }

    // A site made in the Site Properties dialog: SFTP moves its port to 22 before the server's
    // port is typed; connecting asks once, and "Always trust" puts the key into the data folder's
    // known_hosts (private to the user), where the next connection finds it.
    void siteAsksOnceAndAlwaysTrustKeepsTheKey() {
        HostKeyAnswers answers(Answer::kAlwaysTrust);
        bool acted = false;
        QString portAfterPick;
        kt::WhenModalShows<SitePropertiesDialog>(
            [&](SitePropertiesDialog& d) {
                Retype(Widget<QLineEdit>(&d, "Label_txt"), "loopback");
                Retype(Widget<QLineEdit>(&d, "Host_txt"), "127.0.0.1");
                Retype(Widget<QLineEdit>(&d, "Username_txt"), Q(server_->User()));
                Retype(Widget<QLineEdit>(&d, "Password_txt"), Q(server_->Password()));
                kt::ShowTab(Widget<QTabWidget>(&d, "PageControl1"), 1);
                auto* protocol = Widget<QComboBox>(&d, "Protocol_cmbo");
                protocol->setFocus();
                QTest::keyClick(protocol, Qt::Key_Down);
                portAfterPick = Widget<QLineEdit>(&d, "Port_txt")->text();
                Retype(Widget<QLineEdit>(&d, "Port_txt"), QString::number(server_->Port()));
                kt::ShowTab(Widget<QTabWidget>(&d, "PageControl1"), 2);
                Retype(Widget<QLineEdit>(&d, "DefaultRemoteFolder_txt"), Q(server_->Root()));
                QTest::mouseClick(Widget<QPushButton>(&d, "Button2"), Qt::LeftButton);
            },
            &acted);
        Widget<QAction>(&frame_->Frame(), "ToolButton9")->trigger();
        QVERIFY(acted);
        QCOMPARE(portAfterPick, QString("22"));
        const kovra::SiteList stored = kovra::LoadSitesWithKeyStore(data_, frame_->KeyFolder());
        QCOMPARE(stored.sites.size(), std::size_t(1));
        QCOMPARE(stored.sites[0].protocolType, std::string("1"));

        ConnectionWindow* window = ConnectToSite();
        QVERIFY2(window != nullptr && frame_->WaitForListing(*window), qPrintable(Log(window)));
        QCOMPARE(answers.Count(), 1);
        const QString server = QString("127.0.0.1:%1").arg(server_->Port());
        QCOMPARE(answers.Caption(), QString("Unknown host key"));
        QCOMPARE(answers.Server(), server);
        QCOMPARE(answers.KeyType(), QString("ssh-ed25519"));
        QCOMPARE(answers.Fingerprint(), Q(server_->HostKey().fingerprint));
        QVERIFY(answers.Fingerprint().startsWith("SHA256:"));
        QVERIFY(answers.FingerprintSelectable());
        QCOMPARE(answers.AlwaysText(), "Always trust this key for " + server);
        QCOMPARE(Sorted(kt::RowNames(*window)), (QStringList{"photos", "readme.txt"}));
        QCOMPARE(window->Settings()->protocol, kovra::Protocol::kSftp);
        QCOMPARE(window->Settings()->ssh.knownHostsFile, kovra::KnownHostsPath(data_).string());

        const fs::path knownHosts = kovra::KnownHostsPath(data_);
        QCOMPARE(knownHosts.parent_path(), data_);
        const std::string kept = kt::ReadFile(knownHosts);
        QVERIFY2(kept.find(KeyBlob(server_->HostKey().publicLine)) != std::string::npos,
                 kept.c_str());
        QCOMPARE(fs::status(knownHosts).permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write);

        ConnectionWindow* second = ConnectToSite();
        QVERIFY(second != window);
        QVERIFY2(second != nullptr && frame_->WaitForListing(*second), qPrintable(Log(second)));
        QCOMPARE(answers.Count(), 1);
        QCOMPARE(Sorted(kt::RowNames(*second)), (QStringList{"photos", "readme.txt"}));
    }

    // From the quick-connect bar, an address picks SFTP and the port. Cancel connects nowhere and
    // trusts nothing; Connect trusts the key for that window only, so the next one asks again;
    // "Always trust" is asked once.
    void answersFromTheBar_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("keyKept");
        QTest::newRow("Cancel") << int(Answer::kCancel) << false << false;
        QTest::newRow("Connect") << int(Answer::kConnect) << true << false;
        QTest::newRow("Always trust") << int(Answer::kAlwaysTrust) << true << true;
    }
    void answersFromTheBar() {
        QFETCH(int, answer);
        QFETCH(bool, listed);
        QFETCH(bool, keyKept);
        HostKeyAnswers answers(static_cast<Answer>(answer));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const std::string host =
                attempt == 1 ? "sftp://127.0.0.1:" + std::to_string(server_->Port()) : "127.0.0.1";
            frame_->TypeQuickConnect(host, server_->User(), server_->Password(),
                                     attempt == 1 ? "21" : std::to_string(server_->Port()));
            QCOMPARE(frame_->Frame().ConnectionWindows().size(), std::size_t(attempt));
            ConnectionWindow* window = frame_->LastWindow();
            if (listed) {
                QVERIFY2(frame_->WaitForListing(*window), qPrintable(Log(window)));
                QCOMPARE(Sorted(kt::RowNames(*window)), (QStringList{"photos", "readme.txt"}));
            } else {
                QVERIFY(kt::WaitFor([&] { return answers.Count() == attempt; }));
                QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
                QVERIFY(!window->Connected());
                QCOMPARE(window->Model()->RowCount(), 0);
            }
            // The bar shows what connected: the host alone, SFTP, the address's port.
            auto* bar = Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3");
            QCOMPARE(Widget<QComboBox>(bar, "HostName_cmbo")->currentText(), QString("127.0.0.1"));
            QCOMPARE(Widget<QComboBox>(bar, "Protocol_cmbo")->currentText(), QString("SFTP"));
            QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), QString::number(server_->Port()));
            QVERIFY(!Widget<QComboBox>(bar, "Encryption_cmbo")->isEnabled());
            QCOMPARE(answers.Count(), keyKept ? 1 : attempt);
            QCOMPARE(fs::exists(kovra::KnownHostsPath(data_)), keyKept);
        }
        // Only a login is remembered.
        QCOMPARE(fs::exists(data_ / "qc.dat"), listed);
    }

    // Another key for this host in the data folder's known_hosts: the login is refused with the
    // engine's warning, and the key is never offered for trust.
    void changedKeyIsRefusedWithoutAQuestion() {
        const kt::SshKey other = kt::MakeSshKey(temp_->Path() / "other");
        kt::WriteFile(kovra::KnownHostsPath(data_),
                      server_->KnownHostsLine(other.publicLine) + "\n");
        HostKeyAnswers answers(Answer::kAlwaysTrust);
        kt::MessageBoxCatcher box(30000);
        frame_->TypeQuickConnect("sftp://127.0.0.1:" + std::to_string(server_->Port()),
                                 server_->User(), server_->Password(), "21");
        QVERIFY(box.Wait(30000));
        QCOMPARE(box.Caption(), QString("Host key changed"));
        QVERIFY2(box.Text().contains(Q(server_->HostKey().fingerprint)), qPrintable(box.Text()));
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(kt::WaitFor([&] { return window->Idle(); }));
        QVERIFY(!window->Connected());
        QCOMPARE(answers.Count(), 0);
        QCOMPARE(kt::ReadFile(kovra::KnownHostsPath(data_)),
                 server_->KnownHostsLine(other.publicLine) + "\n");
    }

    // Enter and Escape answer with Cancel wherever the focus is: trusting a key takes a click on
    // Connect.
    void enterAndEscapeCancel_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        for (const char* focus : {"", "Fingerprint", "AlwaysTrust"}) {
            const QString where = *focus == 0 ? QString("as opened") : QString(focus);
            QTest::newRow(qPrintable(where + ", Enter")) << QString(focus) << int(Qt::Key_Return);
            QTest::newRow(qPrintable(where + ", Escape")) << QString(focus) << int(Qt::Key_Escape);
        }
    }
    void enterAndEscapeCancel() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        HostKeyDialog dialog("sftp.example.net:22", "ssh-ed25519",
                             "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(kt::PressKeyWithFocusOn(dialog, focus, static_cast<Qt::Key>(key)));
        QVERIFY(kt::WaitFor([&] { return !dialog.isVisible(); }));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.AlwaysTrust());
    }

  private:
    static QString Q(const std::string& text) { return QString::fromStdString(text); }
    static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

    // Connects to the first stored site from the site manager's popup; the new window, or null.
    ConnectionWindow* ConnectToSite() {
        const std::size_t before = frame_->Frame().ConnectionWindows().size();
        Widget<QAction>(&frame_->Frame(), "ToolButton8")->trigger();  // the site manager in front
        auto& sites = *Widget<SiteManager>(&frame_->Frame(), "SiteManager");
        QTreeView* tree = Widget<QTreeView>(&sites, "TreeView2");
        QApplication::processEvents();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualRect(sites.Model()->SiteIndex(0)).center());
        Widget<QAction>(&sites, "Connect1")->trigger();
        return frame_->Frame().ConnectionWindows().size() == before + 1 ? frame_->LastWindow()
                                                                        : nullptr;
    }

    std::unique_ptr<kt::SshServer> server_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
    std::unique_ptr<FrameHarness> frame_;
};

QTEST_MAIN(SftpWindowTest)
#include "SftpWindowTest.moc"
