#pragma once
// The quick-connect bar: host, user, password, port and encryption, the connect button and the
// button that adds the bar's connection to the site manager.

#include <QToolBar>

#include "settings/QuickConnectHistory.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace kovra::desktop {

class QuickConnectBar : public QToolBar {
    Q_OBJECT

  public:
    explicit QuickConnectBar(QWidget* parent);

    QuickConnectFields Fields() const;
    void SetFields(const QuickConnectFields& fields);  // user, password, port and encryption
    // Every box and the encryption, without filling them again from the history (a stored site's
    // connection).
    void ShowConnection(const QuickConnectFields& fields);
    // The encryption choice alone, as the user picks it (the port follows as it does then).
    void SetEncryption(Encryption encryption);
    // The remembered hosts as the host box's list; the typed text stays.
    void SetHosts(const std::vector<std::string>& hosts);

  signals:
    void connectRequested();
    void addSiteRequested();
    // Every edit of the host box's text and every pick from its list.
    void hostChanged(const QString& host);

  private:
    QComboBox* hostBox_ = nullptr;
    QLineEdit* userBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QComboBox* encryptionBox_ = nullptr;  // in the order of Encryption
    QToolButton* connectButton_ = nullptr;
    QToolButton* addSiteButton_ = nullptr;
};

}  // namespace kovra::desktop
