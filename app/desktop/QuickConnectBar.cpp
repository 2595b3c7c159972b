/*
 * Builds the quick-connect toolbar and moves text in and out of it: the constructor lays out
 * labelled boxes and two buttons and turns clicks, Return in any box and host edits into the bar's
 * signals; Fields reads all four boxes, while SetFields, ShowConnection and SetHosts fill them,
 * the last two with the host box's signals blocked so that filling it is not taken for a user's
 * edit.
 */
#include "QuickConnectBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "FrameImages.h"
#include "PortKeyFilter.h"

namespace kovra::desktop {
namespace {

// One limit for every box, the host box's editor included, so no field takes more than 200
// characters.
constexpr int kMaxLength = 200;

QLineEdit* Box(QToolBar* bar, const char* name, const QString& accessible, int width) {
    auto* box = new QLineEdit(bar);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setMaxLength(kMaxLength);
    box->setFixedWidth(width);
    return box;
}

// The buddy ties the label to its box, and the label goes in right before the box, so each pair
// sits side by side on the bar.
void AddLabel(QToolBar* bar, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, bar);
    label->setBuddy(buddy);
    bar->addWidget(label);
    bar->addWidget(buddy);
}

}  // namespace

QuickConnectBar::QuickConnectBar(QWidget* parent) : QToolBar("Quick Connect", parent) {
    setObjectName("ToolBar3");
    setIconSize({16, 16});

    HostName_cmbo = new QComboBox(this);
    HostName_cmbo->setObjectName("HostName_cmbo");
    HostName_cmbo->setEditable(true);
    // NoInsert: pressing Return does not add the typed host to the list; the list is filled only
    // by SetHosts.
    HostName_cmbo->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: it would put a remembered host into the box after its first letters,
    // and the history would fill the bar from a prefix.
    HostName_cmbo->setCompleter(nullptr);
    HostName_cmbo->lineEdit()->setMaxLength(kMaxLength);
    HostName_cmbo->setAccessibleName("Host");
    HostName_cmbo->lineEdit()->setAccessibleName("Host");
    HostName_cmbo->setMinimumWidth(150);
    AddLabel(this, "Host: ", HostName_cmbo);
    addSeparator();
    UserName = Box(this, "UserName", "User", 110);
    AddLabel(this, " User: ", UserName);
    addSeparator();
    Password_txt = Box(this, "Password_txt", "Password", 110);
    Password_txt->setEchoMode(QLineEdit::Password);
    Password_txt->setToolTip("FTP Password");
    AddLabel(this, "  Password: ", Password_txt);
    addSeparator();
    port = Box(this, "port", "Port", 50);
    port->setText("21");
    port->setToolTip("FTP Server Port");
    PortKeyFilter::Install(port);
    AddLabel(this, "  Port: ", port);
    addSeparator();

    ToolButton20 = new QToolButton(this);
    ToolButton20->setObjectName("ToolButton20");
    ToolButton20->setIcon(FrameIcon(kImageConnect));
    ToolButton20->setToolTip("Quick Connect");
    ToolButton20->setAccessibleName("Quick Connect");
    addWidget(ToolButton20);
    ToolButton21 = new QToolButton(this);
    ToolButton21->setObjectName("ToolButton21");
    ToolButton21->setIcon(FrameIcon(kImageNewSite));
    ToolButton21->setToolTip("Add Site to Site Manager");
    ToolButton21->setAccessibleName("Add Site to Site Manager");
    addWidget(ToolButton21);

    connect(ToolButton20, &QToolButton::clicked, this, &QuickConnectBar::connectRequested);
    connect(ToolButton21, &QToolButton::clicked, this, &QuickConnectBar::addSiteRequested);
    connect(HostName_cmbo, &QComboBox::currentTextChanged, this, &QuickConnectBar::hostChanged);
    // Return in any of the four boxes asks for a connection, just as the connect button does.
    for (QLineEdit* box : {HostName_cmbo->lineEdit(), UserName, Password_txt, port}) {
        connect(box, &QLineEdit::returnPressed, this, &QuickConnectBar::connectRequested);
    }
    // Focus moves left to right through the boxes and then the two buttons, in the order they
    // appear on the bar.
    setTabOrder(HostName_cmbo, UserName);
    setTabOrder(UserName, Password_txt);
    setTabOrder(Password_txt, port);
    setTabOrder(port, ToolButton20);
    setTabOrder(ToolButton20, ToolButton21);
}

QuickConnectFields QuickConnectBar::Fields() const {
    return {HostName_cmbo->currentText().toStdString(), UserName->text().toStdString(),
            Password_txt->text().toStdString(), port->text().toStdString()};
}

void QuickConnectBar::SetFields(const QuickConnectFields& fields) {
    UserName->setText(QString::fromStdString(fields.username));
    Password_txt->setText(QString::fromStdString(fields.password));
    port->setText(QString::fromStdString(fields.port));
}

void QuickConnectBar::ShowConnection(const QuickConnectFields& fields) {
    {
        // Blocking the box's signals sends no hostChanged for the stored site's host, so the user,
        // password and port that SetFields then writes are the ones that stay.
        const QSignalBlocker quiet(HostName_cmbo);
        HostName_cmbo->setEditText(QString::fromStdString(fields.host));
    }
    SetFields(fields);
}

void QuickConnectBar::SetHosts(const std::vector<std::string>& hosts) {
    const QSignalBlocker quiet(HostName_cmbo);
    // The typed text is saved first, since clearing the list can change the box's edit text.
    const QString typed = HostName_cmbo->currentText();
    HostName_cmbo->clear();
    for (const std::string& host : hosts) {
        HostName_cmbo->addItem(QString::fromStdString(host));
    }
    // Index -1 leaves no list item picked, so the first remembered host is not put in the box; the
    // saved text then goes back.
    HostName_cmbo->setCurrentIndex(-1);
    HostName_cmbo->setEditText(typed);
}

}  // namespace kovra::desktop
