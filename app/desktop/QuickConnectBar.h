#pragma once
// The quick-connect bar: host, user, password and port, the connect button and the button that
// adds the bar's connection to the site manager.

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
    void SetFields(const QuickConnectFields& fields);  // user, password and port
    // All four boxes, without filling them again from the history (a stored site's connection).
    void ShowConnection(const QuickConnectFields& fields);
    // The remembered hosts as the host box's list; the typed text stays.
    void SetHosts(const std::vector<std::string>& hosts);

    QComboBox* HostName_cmbo = nullptr;
    QLineEdit* UserName = nullptr;
    QLineEdit* Password_txt = nullptr;
    QLineEdit* port = nullptr;
    QToolButton* ToolButton20 = nullptr;
    QToolButton* ToolButton21 = nullptr;

  signals:
    void connectRequested();
    void addSiteRequested();
    // Every edit of the host box's text and every pick from its list.
    void hostChanged(const QString& host);
};

}  // namespace kovra::desktop
