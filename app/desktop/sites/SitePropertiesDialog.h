#pragma once
// The Site Properties dialog: one site's fields on three tabs, checked on OK and saved into the
// site store, as a new site or over the site it was opened for.

#include <QDialog>
#include <filesystem>
#include <string>

#include "settings/KeyStore.h"
#include "settings/MyTreeNode.h"
#include "settings/QuickConnectHistory.h"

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

class SitePropertiesDialog : public QDialog {
    Q_OBJECT

  public:
    // A dialog for a new site, every control in its initial state.
    SitePropertiesDialog(std::filesystem::path dataFolder, ExchangeKey key, QWidget* parent);

    // A new site from the quick-connect bar: its host, user, password, port and encryption.
    void Prefill(const QuickConnectFields& bar);
    // Edit mode: OK saves over the site with this node's ID.
    void EditSite(const TMyTreeNode& site);

    bool NewSite = true;
    std::string SiteID;

    QTabWidget* PageControl1 = nullptr;  // "General", "Type", "Actions"
    QLineEdit* Label_txt = nullptr;
    QLineEdit* Host_txt = nullptr;
    QLineEdit* Username_txt = nullptr;
    QLineEdit* Password_txt = nullptr;
    QPlainTextEdit* Comments_txt = nullptr;
    QButtonGroup* Authentication_radio = nullptr;  // 0 Regular, 1 Anonymous
    QRadioButton* Regular_radio = nullptr;
    QRadioButton* Anonymous_radio = nullptr;
    QComboBox* Protocol_cmbo = nullptr;
    QLineEdit* Port_txt = nullptr;
    QComboBox* ConnectionType_cmbo = nullptr;
    QComboBox* TransferType_cmbo = nullptr;
    QComboBox* Encryption_cmbo = nullptr;  // in the order of Encryption
    QLineEdit* DefaultRemoteFolder_txt = nullptr;
    QLineEdit* DefaultLocalFolder_txt = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QPushButton* Button2 = nullptr;  // "OK"
    QPushButton* Button3 = nullptr;  // "Cancel"

  private slots:
    void Authentication_radioClick();
    // Implicit TLS listens on 990 by custom: the default port follows the choice.
    void Encryption_cmboChange(int choice);
    void SpeedButton2Click();
    void Button2Click();
    void Button3Click();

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
};

}  // namespace kovra::desktop
