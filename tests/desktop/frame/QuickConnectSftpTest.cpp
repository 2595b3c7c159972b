// The quick-connect bar's protocol through its widgets: the port and the encryption choice that
// follow a pick of SFTP or FTP, an address typed into the host box taken apart on the bar's
// commands, and the history in qc.dat giving the protocol back after a login to a real sshd.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "Gestures.h"
#include "SshTestSupport.h"
#include "connection/LogView.h"
#include "frame/QuickConnectBar.h"
#include "shared/EncryptionBox.h"
#include "sites/SitePropertiesDialog.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::LogView;
using kovra::desktop::QuickConnectBar;
using kovra::desktop::SitePropertiesDialog;
using kovra::test::FrameHarness;
using kovra::test::HostKeyAnswers;
using kovra::test::Pick;
using kovra::test::Retype;
using kovra::test::Widget;
namespace fs = std::filesystem;
namespace kt = kovra::test;

class QuickConnectSftpTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test gets a fresh temporary folder whose "data" subfolder goes to the harness. A qc.dat
    // written by historyKeepsTheProtocol therefore cannot fill the bar in another test.
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        data_ = temp_->Path() / "data";
        fs::create_directories(data_);
    }
    // Teardown runs against the order of dependence. The frame may still hold a connection to the
    // server and files in data_, so it goes first, then the server, then the folder under both.
    void cleanup() {
        frame_.reset();
        server_.reset();
        temp_.reset();
    }

    // Only a port left at the other protocol's usual one moves; the encryption choice is FTP's
    // alone.
    void protocolPickMovesThePort_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("expectedPort");
        QTest::newRow("21 to SFTP") << "21"
                                    << "Plain FTP (insecure)" << QStringList{"SFTP"} << "22";
        // This row starts on 21, and the Implicit TLS pick moves the port to 990 first. The SFTP
        // pick then finds FTP's implicit port and moves it to 22. "back to implicit TLS" goes 21,
        // 990, 22, then back to 990 once FTP is picked with Implicit TLS still chosen.
        QTest::newRow("990 to SFTP") << "21"
                                     << "Implicit TLS" << QStringList{"SFTP"} << "22";
        QTest::newRow("own port stays") << "2121"
                                        << "Plain FTP (insecure)" << QStringList{"SFTP"} << "2121";
        QTest::newRow("back to FTP")
            << "21"
            << "Require explicit TLS" << QStringList{"SFTP", "FTP"} << "21";
        QTest::newRow("back to implicit TLS")
            << "21"
            << "Implicit TLS" << QStringList{"SFTP", "FTP"} << "990";
    }
    void protocolPickMovesThePort() {
        QFETCH(QString, port);
        QFETCH(QString, encryption);
        QFETCH(QStringList, picks);
        QFETCH(QString, expectedPort);
        frame_ = std::make_unique<FrameHarness>(data_);
        auto* bar = Bar();
        auto* protocol = Widget<QComboBox>(bar, "Protocol_cmbo");
        auto* encryptionBox = Widget<QComboBox>(bar, "Encryption_cmbo");
        QCOMPARE(protocol->currentText(), QString("FTP"));
        QCOMPARE(protocol->count(), 2);
        QCOMPARE(protocol->itemText(1), QString("SFTP"));
        QCOMPARE(protocol->accessibleName(), QString("Protocol"));
        QVERIFY(encryptionBox->isEnabled());
        // The port is typed before the encryption pick so that the pick can move it, as the 990
        // rows need. In the other order the Retype would overwrite whatever the pick did.
        Retype(Widget<QLineEdit>(bar, "port"), port);
        QVERIFY(Pick(encryptionBox, encryption));
        for (const QString& pick : picks) {
            QVERIFY2(Pick(protocol, pick), qPrintable(pick));
        }
        QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), expectedPort);
        // Only the last pick decides the protocol in force. With two picks the box must be enabled
        // again after being disabled under SFTP.
        const bool ftp = picks.back() == "FTP";
        QCOMPARE(encryptionBox->isEnabled(), ftp);
        // Under SFTP the box says so instead of a greyed FTP choice; that choice stays.
        auto* shown = dynamic_cast<kovra::desktop::EncryptionBox*>(encryptionBox);
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->ShownText(), ftp ? encryption : QString("Encrypted by SSH"));
        QCOMPARE(encryptionBox->accessibleDescription(),
                 ftp ? QString() : QString("Encrypted by SSH"));
        // Under SFTP, currentText still returns the FTP choice made before. This is what lets a
        // later FTP pick bring it back.
        QCOMPARE(encryptionBox->currentText(), encryption);
    }

    // An address in the host box is taken apart by the bar's commands: the bar then shows the
    // host, protocol, encryption and port it stands for, and a site made from it gets them.
    void typedAddressPicksProtocolAndPort_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<QString>("port");
        const QString plain = "Plain FTP (insecure)";
        QTest::newRow("sftp with a port") << "sftp://sftp.example.net:2222"
                                          << "sftp.example.net"
                                          << "SFTP" << plain << "2222";
        QTest::newRow("sftp") << "sftp://sftp.example.net"
                              << "sftp.example.net"
                              << "SFTP" << plain << "22";
        QTest::newRow("ftps") << "ftps://ftp.example.net"
                              << "ftp.example.net"
                              << "FTP"
                              << "Implicit TLS"
                              << "990";
        // The path after the port is dropped: the host is the name alone, and the typed port wins
        // over FTP's usual one. Without a port, sftp gives 22 and ftps gives Implicit TLS on 990.
        QTest::newRow("ftp with a port") << "ftp://ftp.example.net:2121/pub"
                                         << "ftp.example.net"
                                         << "FTP" << plain << "2121";
    }
    void typedAddressPicksProtocolAndPort() {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        QFETCH(QString, protocol);
        QFETCH(QString, encryption);
        QFETCH(QString, port);
        frame_ = std::make_unique<FrameHarness>(data_);
        auto* bar = Bar();
        Retype(Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(), typed);
        Retype(Widget<QLineEdit>(bar, "UserName"), "joe");
        Retype(Widget<QLineEdit>(bar, "Password_txt"), "secret");
        QStringList shown;
        bool acted = false;
        // The handler is registered before the click on ToolButton21 that opens the dialog. acted
        // records that it ran, so a click that opened no dialog fails the next check instead of
        // passing with an empty list.
        kt::WhenModalShows<SitePropertiesDialog>(
            [&](SitePropertiesDialog& d) {
                // The dialog's four boxes are read while it shows, before Button3 is clicked
                // inside the same handler.
                shown = {Widget<QLineEdit>(&d, "Host_txt")->text(),
                         Widget<QComboBox>(&d, "Protocol_cmbo")->currentText(),
                         Widget<QComboBox>(&d, "Encryption_cmbo")->currentText(),
                         Widget<QLineEdit>(&d, "Port_txt")->text()};
                QTest::mouseClick(Widget<QPushButton>(&d, "Button3"), Qt::LeftButton);
            },
            &acted);
        QTest::mouseClick(Widget<QToolButton>(bar, "ToolButton21"), Qt::LeftButton);
        QVERIFY(acted);
        QCOMPARE(shown, (QStringList{host, protocol, encryption, port}));
        // After the dialog, the bar's own boxes hold the taken-apart values too. The host box
        // keeps only the host, without scheme or port.
        QCOMPARE(Widget<QComboBox>(bar, "HostName_cmbo")->currentText(), host);
        QCOMPARE(Widget<QComboBox>(bar, "Protocol_cmbo")->currentText(), protocol);
        QCOMPARE(Widget<QComboBox>(bar, "Encryption_cmbo")->currentText(), encryption);
        QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), port);
    }

    void otherSchemeIsRefused() {
        frame_ = std::make_unique<FrameHarness>(data_);
        kt::MessageBoxCatcher box;
        // The last argument is the port box text, and 21 is a valid port. The refusal comes from
        // the scheme alone, and no connection window opens.
        frame_->TypeQuickConnect("http://www.example.net", "joe", "secret", "21");
        QVERIFY(box.Wait());
        QCOMPARE(box.Caption(), QString("Error"));
        QCOMPARE(box.Text(), QString("The address must start with ftp://, ftps:// or sftp://."));
        QVERIFY(frame_->Frame().ConnectionWindows().empty());
    }

    // After an SFTP login the history gives the protocol back with the host: a bar turned to FTP
    // turns to SFTP again when the host is typed.
    void historyKeepsTheProtocol() {
        std::string whyNot;
        // whyNot receives the reason sshd did not start. ServersMustRun turns a missing server
        // from a skip into a failure.
        server_ = kt::SshServer::Start(&whyNot);
        if (!server_) {
            if (kt::ServersMustRun()) {
                QFAIL(qPrintable(kt::NoSshd(whyNot)));
            }
            QSKIP(qPrintable(kt::NoSshd(whyNot)));
        }
        // This is written into data_ before the harness is built on that folder.
        kt::WriteDefaultRemoteFolder(data_, server_->Root());
        frame_ = std::make_unique<FrameHarness>(data_);
        // Every host key question is answered with connect. A Count of 1 shows the unknown key was
        // asked about exactly once.
        HostKeyAnswers answers(HostKeyAnswers::Answer::kConnect);
        const QString port = QString::number(server_->Port());
        // The address carries the server's own port. The "21" given for the port box is therefore
        // not what the window connects to.
        frame_->TypeQuickConnect("sftp://127.0.0.1:" + port.toStdString(), server_->User(),
                                 server_->Password(), "21");
        ConnectionWindow* window = frame_->LastWindow();
        QVERIFY(window != nullptr);
        QVERIFY2(frame_->WaitForListing(*window),
                 qPrintable(Widget<LogView>(window, "logs")->toPlainText()));
        QCOMPARE(answers.Count(), 1);
        // qc.dat is waited for rather than checked once, since the test does not tie its writing
        // to the listing.
        QVERIFY(kt::WaitFor([&] { return fs::exists(data_ / "qc.dat"); }));

        auto* bar = Bar();
        // The bar is turned away from everything the history holds: FTP, no user, port 21. Each
        // value compared after the host is typed can then only have come from qc.dat.
        QVERIFY(Pick(Widget<QComboBox>(bar, "Protocol_cmbo"), "FTP"));
        Retype(Widget<QLineEdit>(bar, "UserName"), "");
        Retype(Widget<QLineEdit>(bar, "port"), "21");
        Retype(Widget<QComboBox>(bar, "HostName_cmbo")->lineEdit(), "127.0.0.1");
        QCOMPARE(Widget<QComboBox>(bar, "Protocol_cmbo")->currentText(), QString("SFTP"));
        QCOMPARE(Widget<QLineEdit>(bar, "port")->text(), port);
        QCOMPARE(Widget<QLineEdit>(bar, "UserName")->text(),
                 QString::fromStdString(server_->User()));
        // The SFTP pick brought back by the history disables the encryption box.
        QVERIFY(!Widget<QComboBox>(bar, "Encryption_cmbo")->isEnabled());
    }

  private:
    // The bar is looked up by object name under the harness's frame on every call, so it is always
    // the current frame's bar.
    QuickConnectBar* Bar() { return Widget<QuickConnectBar>(&frame_->Frame(), "ToolBar3"); }

    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
    // Only historyKeepsTheProtocol starts a server; in every other test this stays null.
    std::unique_ptr<kt::SshServer> server_;
    std::unique_ptr<FrameHarness> frame_;
};

QTEST_MAIN(QuickConnectSftpTest)
#include "QuickConnectSftpTest.moc"
