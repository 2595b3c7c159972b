// The Site Properties dialog's protocol through its widgets: the port and the controls that follow
// a pick of FTP or SFTP, the key file with its check and its picker, and an SFTP site saved into
// a real sites.dat, read back with the engine and edited again.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>

#include "FrameHarness.h"
#include "Gestures.h"
#include "settings/KeyStore.h"
#include "settings/SiteStore.h"
#include "shared/EncryptionBox.h"
#include "sites/SiteDialogSupport.h"
#include "sites/SitePropertiesDialog.h"

using kovra::desktop::SitePropertiesDialog;
namespace fs = std::filesystem;
namespace kt = kovra::test;

using kovra::test::Choose;
using kovra::test::ClickOk;
using kovra::test::ReadFile;
using kovra::test::Retype;
using kovra::test::ShowTab;
using kovra::test::Widget;
using kovra::test::WriteFile;

namespace {

constexpr int kGeneral = 0;
constexpr int kType = 1;
constexpr int kFtp = 0;
constexpr int kSftp = 1;
constexpr int kImplicit = 3;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Which of the protocol's controls take input: the FTP ones, and the key file with its button.
struct Enabled {
    bool ftp;
    bool key;
};

Enabled EnabledOf(SitePropertiesDialog& d) {
    const bool encryption = Widget<QComboBox>(&d, "Encryption_cmbo")->isEnabled();
    const bool key = Widget<QLineEdit>(&d, "KeyFile_txt")->isEnabled();
    // The others follow the same switch: a mismatch shows as neither state.
    if (Widget<QComboBox>(&d, "ConnectionType_cmbo")->isEnabled() != encryption ||
        Widget<QComboBox>(&d, "TransferType_cmbo")->isEnabled() != encryption ||
        Widget<QToolButton>(&d, "KeyFile_btn")->isEnabled() != key) {
        return {encryption, encryption};
    }
    return {encryption, key};
}

}  // namespace

class SftpSitePropertiesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        keyFolder_ = std::make_unique<kt::TempDir>();
        const auto store = kovra::InitKeyStore(keyFolder_->Path());
        QVERIFY2(store.Ok(), store.status.FullText().c_str());
        const auto key = kovra::GetExchangeKey(store.value);
        QVERIFY2(key.Ok(), key.status.FullText().c_str());
        key_ = key.value;
    }
    void init() {
        temp_ = std::make_unique<kt::TempDir>();
        data_ = temp_->Path() / "data";
        fs::create_directory(data_);
        keyFile_ = temp_->Path() / "keys" / "id_ed25519";
        fs::create_directories(keyFile_.parent_path());
        WriteFile(keyFile_, "not read by the dialog");
    }
    void cleanup() { temp_.reset(); }

    // Only a port left at the other protocol's usual one moves; SFTP turns the FTP choices off
    // and the key file on, and FTP turns them back.
    void protocolPickMovesPortAndSwitchesControls_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("encryption");
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<QString>("expectedPort");
        QTest::addColumn<bool>("ftpEnabled");
        QTest::newRow("21 to SFTP") << "21" << 0 << QList<int>{kSftp} << "22" << false;
        QTest::newRow("990 of implicit TLS to SFTP")
            << "21" << kImplicit << QList<int>{kSftp} << "22" << false;
        QTest::newRow("own port stays") << "2121" << 0 << QList<int>{kSftp} << "2121" << false;
        QTest::newRow("back to FTP") << "21" << 0 << QList<int>{kSftp, kFtp} << "21" << true;
        QTest::newRow("back to implicit TLS")
            << "21" << kImplicit << QList<int>{kSftp, kFtp} << "990" << true;
    }
    void protocolPickMovesPortAndSwitchesControls() {
        QFETCH(QString, port);
        QFETCH(int, encryption);
        QFETCH(QList<int>, picks);
        QFETCH(QString, expectedPort);
        QFETCH(bool, ftpEnabled);
        auto dialog = Open();
        SitePropertiesDialog& d = *dialog;
        QVERIFY(ShowTab(d, kType));
        QCOMPARE(EnabledOf(d).ftp, true);
        QCOMPARE(EnabledOf(d).key, false);
        Retype(Widget<QLineEdit>(&d, "Port_txt"), port);
        Choose(Widget<QComboBox>(&d, "Encryption_cmbo"), encryption);
        for (int pick : picks) {
            Choose(Widget<QComboBox>(&d, "Protocol_cmbo"), pick);
            QCOMPARE(Widget<QComboBox>(&d, "Protocol_cmbo")->currentIndex(), pick);
        }
        QCOMPARE(Widget<QLineEdit>(&d, "Port_txt")->text(), expectedPort);
        QCOMPARE(EnabledOf(d).ftp, ftpEnabled);
        QCOMPARE(EnabledOf(d).key, !ftpEnabled);
        auto* encryptionBox =
            dynamic_cast<kovra::desktop::EncryptionBox*>(Widget<QComboBox>(&d, "Encryption_cmbo"));
        QVERIFY(encryptionBox != nullptr);
        QCOMPARE(encryptionBox->ShownText(),
                 ftpEnabled ? encryptionBox->currentText() : QString("Encrypted by SSH"));
    }

    // An SFTP site with a key file and no password (a key without a passphrase) is saved as
    // ProtocolType 1 with its KeyFile, opens again as it was saved, and keeps its key file when
    // it turns FTP.
    void sftpSiteRoundTrip() {
        auto dialog = Open();
        SitePropertiesDialog& d = *dialog;
        FillGood(d, "sftp");
        Retype(Widget<QLineEdit>(&d, "Password_txt"), "");
        QVERIFY(ShowTab(d, kType));
        Choose(Widget<QComboBox>(&d, "Protocol_cmbo"), kSftp);
        Retype(Widget<QLineEdit>(&d, "Port_txt"), "2222");
        Retype(Widget<QLineEdit>(&d, "KeyFile_txt"), Q(keyFile_));
        QCOMPARE(ClickOk(d), QString());
        QCOMPARE(d.result(), int(QDialog::Accepted));

        const std::string file = ReadFile(data_ / "sites.dat");
        QVERIFY2(file.find("<ProtocolType>1</ProtocolType>") != std::string::npos, file.c_str());
        QVERIFY2(file.find("<KeyFile>" + keyFile_.string() + "</KeyFile>") != std::string::npos,
                 file.c_str());
        kovra::SiteList list = kovra::LoadSites(data_, key_);
        QVERIFY(list.report.Ok());
        QCOMPARE(list.sites.size(), std::size_t(1));
        QCOMPARE(list.sites[0].protocolType, std::string("1"));
        QCOMPARE(list.sites[0].keyFile, keyFile_.string());
        QCOMPARE(list.sites[0].port, std::string("2222"));

        auto edit = Open();
        edit->EditSite(list.sites[0]);
        QCOMPARE(Widget<QComboBox>(edit, "Protocol_cmbo")->currentText(), QString("SFTP"));
        QCOMPARE(Widget<QLineEdit>(edit, "Port_txt")->text(), QString("2222"));
        QCOMPARE(Widget<QLineEdit>(edit, "KeyFile_txt")->text(), Q(keyFile_));
        QCOMPARE(EnabledOf(*edit).ftp, false);
        QCOMPARE(EnabledOf(*edit).key, true);

        QVERIFY(ShowTab(*edit, kGeneral));
        Retype(Widget<QLineEdit>(edit, "Password_txt"), "secret");
        QVERIFY(ShowTab(*edit, kType));
        Choose(Widget<QComboBox>(edit, "Protocol_cmbo"), kFtp);
        QCOMPARE(EnabledOf(*edit).key, false);
        QCOMPARE(ClickOk(*edit), QString());
        list = kovra::LoadSites(data_, key_);
        QCOMPARE(list.sites.size(), std::size_t(1));
        QCOMPARE(list.sites[0].protocolType, std::string("0"));
        QCOMPARE(list.sites[0].port, std::string("2222"));
        QCOMPARE(list.sites[0].keyFile, keyFile_.string());
    }

    // A key file that is not there is refused on the Type tab; nothing is written. An SFTP site
    // without a key file still needs its password.
    void sftpChecks_data() {
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tab");
        QTest::newRow("no such key file") << "/nowhere/id_ed25519"
                                          << ""
                                          << "Please enter a valid key file." << kType;
        QTest::newRow("no key, no password") << ""
                                             << ""
                                             << "Please enter a valid password." << kGeneral;
    }
    void sftpChecks() {
        QFETCH(QString, keyFile);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, tab);
        auto dialog = Open();
        SitePropertiesDialog& d = *dialog;
        FillGood(d, "sftp");
        Retype(Widget<QLineEdit>(&d, "Password_txt"), password);
        QVERIFY(ShowTab(d, kType));
        Choose(Widget<QComboBox>(&d, "Protocol_cmbo"), kSftp);
        Retype(Widget<QLineEdit>(&d, "KeyFile_txt"), keyFile);
        QCOMPARE(ClickOk(d), message);
        QVERIFY(d.isVisible());
        QCOMPARE(Widget<QTabWidget>(&d, "PageControl1")->currentIndex(), tab);
        QVERIFY(!fs::exists(data_ / "sites.dat"));
    }

    // The browse button opens a file picker where keys live; a file chosen there fills the box,
    // a cancel leaves it.
    void keyFilePicker() {
        auto dialog = Open();
        SitePropertiesDialog& d = *dialog;
        QVERIFY(ShowTab(d, kType));
        QVERIFY(!Widget<QToolButton>(&d, "KeyFile_btn")->isEnabled());
        Choose(Widget<QComboBox>(&d, "Protocol_cmbo"), kSftp);
        Retype(Widget<QLineEdit>(&d, "KeyFile_txt"), Q(keyFile_.parent_path() / "typed"));

        bool acted = false;
        QString title;
        kt::WhenModalShows<QFileDialog>(
            [&title](QFileDialog& picker) {
                title = picker.windowTitle();
                picker.reject();
            },
            &acted);
        QTest::mouseClick(Widget<QToolButton>(&d, "KeyFile_btn"), Qt::LeftButton);
        QVERIFY(acted);
        QCOMPARE(title, QString("Please select a key file:"));
        QCOMPARE(Widget<QLineEdit>(&d, "KeyFile_txt")->text(), Q(keyFile_.parent_path() / "typed"));

        acted = false;
        QString shownFolder;
        kt::WhenModalShows<QFileDialog>(
            [&](QFileDialog& picker) {
                shownFolder = picker.directory().absolutePath();
                // A click on the file, once the picker has listed the folder it opened in.
                auto* list = picker.findChild<QAbstractItemView*>("listView");
                kt::WaitFor(
                    [&] {
                        return list != nullptr && list->model()->rowCount(list->rootIndex()) > 0;
                    },
                    5000);
                if (list != nullptr) {
                    const QModelIndex file = list->model()->index(0, 0, list->rootIndex());
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualRect(file).center());
                }
                auto* buttons = picker.findChild<QDialogButtonBox*>("buttonBox");
                QPushButton* open =
                    buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
                if (open == nullptr) {
                    picker.reject();
                    return;
                }
                // It takes a file once it has listed its folder.
                kt::WaitFor([&] { return open->isEnabled(); }, 5000);
                QTest::mouseClick(open, Qt::LeftButton);
                if (picker.isVisible()) {
                    picker.reject();  // the choice did not take: the checks below say so
                }
            },
            &acted);
        QTest::mouseClick(Widget<QToolButton>(&d, "KeyFile_btn"), Qt::LeftButton);
        QVERIFY(acted);
        QCOMPARE(shownFolder, Q(keyFile_.parent_path()));
        QCOMPARE(Widget<QLineEdit>(&d, "KeyFile_txt")->text(), Q(keyFile_));
    }

    // A site from the quick-connect bar takes its protocol, and its port as it is.
    void prefillTakesTheBarsProtocol() {
        auto dialog = Open();
        dialog->Prefill({"h", "u", "p", "2200", kovra::Encryption::kPlain, kovra::Protocol::kSftp});
        QCOMPARE(Widget<QComboBox>(dialog, "Protocol_cmbo")->currentText(), QString("SFTP"));
        QCOMPARE(Widget<QLineEdit>(dialog, "Port_txt")->text(), QString("2200"));
        QCOMPARE(EnabledOf(*dialog).key, true);
    }

  private:
    std::unique_ptr<SitePropertiesDialog> Open() { return kt::OpenSiteDialog(data_, key_); }
    void FillGood(SitePropertiesDialog& dialog, const QString& label) {
        kt::FillGoodSite(dialog, label);
    }

    std::unique_ptr<kt::TempDir> keyFolder_;
    kovra::ExchangeKey key_;
    std::unique_ptr<kt::TempDir> temp_;
    fs::path data_;
    fs::path keyFile_;
};

QTEST_MAIN(SftpSitePropertiesTest)
#include "SftpSitePropertiesTest.moc"
