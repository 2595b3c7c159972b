#pragma once
// The Site Properties dialog: one site's fields on three tabs, checked on OK and saved into the
// site store, as a new site or over the site it was opened for.

#include <QDialog>
#include <filesystem>
#include <string>

#include "settings/KeyStore.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteRecord.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTabWidget;
class QToolButton;

namespace kovra {
struct SiteValues;
}

namespace kovra::desktop {

class EncryptionBox;

class SitePropertiesDialog : public QDialog {
    Q_OBJECT

  public:
    // A dialog for a new site, every control in its initial state.
    SitePropertiesDialog(std::filesystem::path dataFolder, ExchangeKey key, QWidget* parent);

    // A new site from the quick-connect bar: its host, user, password, port, protocol and
    // encryption.
    void Prefill(const QuickConnectFields& bar);
    // Edit mode: OK saves over the site with this node's ID.
    void EditSite(const SiteRecord& site);

    // True until the dialog saved a new site or was opened for a stored one.
    bool IsNewSite() const { return newSite_; }
    // The ID of the site OK saves over; empty for a new site.
    const std::string& SiteId() const { return siteId_; }

  private slots:
    void AuthenticationChosen();
    // Implicit TLS listens on 990 by custom: the default port follows the choice.
    void EncryptionChosen(int choice);
    // SSH listens on 22 by custom: the default port follows the choice, and only the choices of
    // the chosen protocol are offered.
    void ProtocolChosen(int choice);
    void PickKeyFile();
    void PickLocalFolder();
    void SaveAndClose();
    void CancelAndClose();

  private:
    QWidget* MakeGeneralPage();
    QWidget* MakeTypePage();
    QWidget* MakeActionsPage();
    SiteValues Values() const;
    void Fill(const SiteValues& values);
    void ShowError(const QString& text);
    // Offers to set a sites.dat aside that cannot be changed; false when the site cannot be
    // saved now.
    bool SitesFileUsable();

    std::filesystem::path dataFolder_;
    ExchangeKey exchangeKey_;

    bool newSite_ = true;
    std::string siteId_;

    QTabWidget* tabs_ = nullptr;  // "General", "Type", "Actions"
    QLineEdit* labelBox_ = nullptr;
    QLineEdit* hostBox_ = nullptr;
    QLineEdit* userBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QPlainTextEdit* commentsBox_ = nullptr;
    QButtonGroup* authenticationGroup_ = nullptr;  // 0 Regular, 1 Anonymous
    QRadioButton* regularButton_ = nullptr;
    QRadioButton* anonymousButton_ = nullptr;
    QComboBox* protocolBox_ = nullptr;  // in the order of Protocol
    QLineEdit* portBox_ = nullptr;
    QComboBox* connectionTypeBox_ = nullptr;
    QComboBox* transferTypeBox_ = nullptr;
    EncryptionBox* encryptionBox_ = nullptr;
    QComboBox* charsetBox_ = nullptr;  // in the order of OfferedCharsets()
    QLineEdit* keyFileBox_ = nullptr;  // SFTP only
    QToolButton* keyFileButton_ = nullptr;
    QLineEdit* remoteFolderBox_ = nullptr;
    QLineEdit* localFolderBox_ = nullptr;
    QToolButton* localFolderButton_ = nullptr;
    QPushButton* okButton_ = nullptr;      // "OK"
    QPushButton* cancelButton_ = nullptr;  // "Cancel"
};

}  // namespace kovra::desktop
