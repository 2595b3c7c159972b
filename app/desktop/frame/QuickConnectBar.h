#pragma once
// The quick-connect bar: host, user, password, port, protocol and encryption, the connect button
// and the button that adds the bar's connection to the site manager.

#include <QToolBar>

#include "settings/QuickConnectHistory.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace kovra::desktop {

class EncryptionBox;

class QuickConnectBar : public QToolBar {
    Q_OBJECT

  public:
    explicit QuickConnectBar(QWidget* parent);

    QuickConnectFields Fields() const;
    // User, password, port, protocol and encryption.
    void SetFields(const QuickConnectFields& fields);
    // Every box and choice, without filling them again from the history (a stored site's
    // connection, an address taken apart).
    void ShowConnection(const QuickConnectFields& fields);
    // The encryption choice alone, as the user picks it (the port follows as it does then).
    void SetEncryption(Encryption encryption);
    // The protocol choice alone, as the user picks it: the port follows, and the encryption choice
    // is offered for FTP only.
    void SetProtocol(Protocol protocol);
    // The remembered hosts as the host box's list; the typed text stays.
    void SetHosts(const std::vector<std::string>& hosts);

  signals:
    void connectRequested();
    void addSiteRequested();
    // Every edit of the host box's text and every pick from its list.
    void hostChanged(const QString& host);

  private:
    void ProtocolChosen(int choice);

    QComboBox* hostBox_ = nullptr;
    QLineEdit* userBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QComboBox* protocolBox_ = nullptr;  // in the order of Protocol
    EncryptionBox* encryptionBox_ = nullptr;
    QToolButton* connectButton_ = nullptr;
    QToolButton* addSiteButton_ = nullptr;
};

}  // namespace kovra::desktop
