/*
 * Builds the quick-connect toolbar's boxes and buttons, wires their signals, and reads or writes
 * their values as one QuickConnectFields record. Clicking connect and pressing Return in any text
 * box both emit connectRequested, and host edits emit hostChanged. Changing the encryption or the
 * protocol may rewrite the port through PortAfterEncryptionChange or PortAfterProtocolChange, so
 * SetFields sets both choices before it writes the port. ShowConnection and SetHosts block the
 * host box's signals, so filling that box in code does not look like a user edit.
 */
#include "frame/QuickConnectBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "EncryptionChoice.h"
#include "ProtocolChoice.h"
#include "frame/FrameImages.h"
#include "shared/EncryptionBox.h"
#include "shared/PortKeyFilter.h"

namespace kovra::desktop {
namespace {

// Character limit shared by the host, user, password and port boxes.
constexpr int kMaxLength = 200;
// The encryption list takes the width its longest entry needs when the frame has it, and shrinks
// to this in a narrow frame rather than push the connect buttons out of the bar.
constexpr int kEncryptionMinWidth = 56;

// Makes a fixed-width line edit parented to the bar but not yet placed on it; AddLabel places it.
QLineEdit* Box(QToolBar* bar, const char* name, const QString& accessible, int width) {
    auto* box = new QLineEdit(bar);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setMaxLength(kMaxLength);
    box->setFixedWidth(width);
    return box;
}

// Adds the label and then its buddy widget, so each label sits directly before the box it names.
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

    hostBox_ = new QComboBox(this);
    hostBox_->setObjectName("HostName_cmbo");
    hostBox_->setEditable(true);
    // NoInsert keeps typed hosts out of the list, so the list only ever holds what SetHosts gives
    // it.
    hostBox_->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: it would put a remembered host into the box after its first letters,
    // and the history would fill the bar from a prefix.
    hostBox_->setCompleter(nullptr);
    hostBox_->lineEdit()->setMaxLength(kMaxLength);
    hostBox_->setAccessibleName("Host");
    hostBox_->lineEdit()->setAccessibleName("Host");
    hostBox_->setMinimumWidth(150);
    AddLabel(this, "Host: ", hostBox_);
    addSeparator();
    userBox_ = Box(this, "UserName", "User", 90);
    AddLabel(this, " User: ", userBox_);
    addSeparator();
    passwordBox_ = Box(this, "Password_txt", "Password", 90);
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setToolTip("FTP Password");
    AddLabel(this, "  Password: ", passwordBox_);
    addSeparator();
    portBox_ = Box(this, "port", "Port", 50);
    // This is only the starting text; a later protocol or encryption change may rewrite it.
    portBox_->setText("21");
    portBox_->setToolTip("FTP Server Port");
    PortKeyFilter::Install(portBox_);
    AddLabel(this, "  Port: ", portBox_);
    protocolBox_ = new QComboBox(this);
    protocolBox_->setObjectName("Protocol_cmbo");
    // Items go in the order of kProtocolEntries, and Fields and SetProtocol cast the list index to
    // and from Protocol, so that array must follow the enum's order.
    for (const char* entry : kProtocolEntries) {
        protocolBox_->addItem(entry);
    }
    protocolBox_->setToolTip("Protocol");
    protocolBox_->setAccessibleName("Protocol");
    addWidget(protocolBox_);
    encryptionBox_ = new EncryptionBox(this);
    encryptionBox_->setObjectName("Encryption_cmbo");
    encryptionBox_->setMinimumWidth(kEncryptionMinWidth);
    encryptionBox_->setToolTip("Encryption");
    encryptionBox_->setAccessibleName("Encryption");
    addWidget(encryptionBox_);
    addSeparator();

    connectButton_ = new QToolButton(this);
    connectButton_->setObjectName("ToolButton20");
    connectButton_->setIcon(FrameIcon(kImageConnect));
    connectButton_->setToolTip("Quick Connect");
    connectButton_->setAccessibleName("Quick Connect");
    addWidget(connectButton_);
    addSiteButton_ = new QToolButton(this);
    addSiteButton_->setObjectName("ToolButton21");
    addSiteButton_->setIcon(FrameIcon(kImageNewSite));
    addSiteButton_->setToolTip("Add Site to Site Manager");
    addSiteButton_->setAccessibleName("Add Site to Site Manager");
    addWidget(addSiteButton_);

    connect(connectButton_, &QToolButton::clicked, this, &QuickConnectBar::connectRequested);
    connect(addSiteButton_, &QToolButton::clicked, this, &QuickConnectBar::addSiteRequested);
    connect(hostBox_, &QComboBox::currentTextChanged, this, &QuickConnectBar::hostChanged);
    // The new index is cast to Encryption. The port text is replaced only when
    // PortAfterEncryptionChange returns a value; otherwise it stays as it is.
    connect(encryptionBox_, &QComboBox::currentIndexChanged, this, [this](int choice) {
        if (const auto moved = PortAfterEncryptionChange(static_cast<Encryption>(choice),
                                                         portBox_->text().toStdString())) {
            portBox_->setText(QString::fromStdString(*moved));
        }
    });
    connect(protocolBox_, &QComboBox::currentIndexChanged, this, &QuickConnectBar::ProtocolChosen);
    // Return in any of the four text boxes acts as a click on connect; for the host combo this is
    // its own line edit.
    for (QLineEdit* box : {hostBox_->lineEdit(), userBox_, passwordBox_, portBox_}) {
        connect(box, &QLineEdit::returnPressed, this, &QuickConnectBar::connectRequested);
    }
    // The tab chain follows the bar's left-to-right order, ending at the two buttons.
    setTabOrder(hostBox_, userBox_);
    setTabOrder(userBox_, passwordBox_);
    setTabOrder(passwordBox_, portBox_);
    setTabOrder(portBox_, protocolBox_);
    setTabOrder(protocolBox_, encryptionBox_);
    setTabOrder(encryptionBox_, connectButton_);
    setTabOrder(connectButton_, addSiteButton_);
}

// The host is read from currentText, so typed text counts even when it matches no list entry; the
// protocol is its list index cast to Protocol.
QuickConnectFields QuickConnectBar::Fields() const {
    return {hostBox_->currentText().toStdString(),
            userBox_->text().toStdString(),
            passwordBox_->text().toStdString(),
            portBox_->text().toStdString(),
            encryptionBox_->Chosen(),
            static_cast<Protocol>(protocolBox_->currentIndex())};
}

// The host is left unchanged here; ShowConnection sets it first with signals blocked.
void QuickConnectBar::SetFields(const QuickConnectFields& fields) {
    userBox_->setText(QString::fromStdString(fields.username));
    passwordBox_->setText(QString::fromStdString(fields.password));
    // The choices before the port: the given port stays whatever the choices.
    SetProtocol(fields.protocol);
    SetEncryption(fields.encryption);
    portBox_->setText(QString::fromStdString(fields.port));
}

void QuickConnectBar::SetEncryption(Encryption encryption) {
    encryptionBox_->Choose(encryption);
}

// setCurrentIndex emits currentIndexChanged only when the index changes, so choosing the protocol
// already shown leaves the port and encryption alone.
void QuickConnectBar::SetProtocol(Protocol protocol) {
    protocolBox_->setCurrentIndex(static_cast<int>(protocol));
}

// The port is worked out from the encryption chosen before FollowProtocol runs; swapping the two
// calls would base it on the choice after the protocol change.
void QuickConnectBar::ProtocolChosen(int choice) {
    const auto protocol = static_cast<Protocol>(choice);
    if (const auto moved = PortAfterProtocolChange(protocol, encryptionBox_->Chosen(),
                                                   portBox_->text().toStdString())) {
        portBox_->setText(QString::fromStdString(*moved));
    }
    encryptionBox_->FollowProtocol(protocol);
}

// The inner scope ends the block before SetFields. Only the host edit is kept from emitting
// hostChanged; protocol and encryption changes still run their handlers.
void QuickConnectBar::ShowConnection(const QuickConnectFields& fields) {
    {
        const QSignalBlocker quiet(hostBox_);
        hostBox_->setEditText(QString::fromStdString(fields.host));
    }
    SetFields(fields);
}

// Signals stay blocked for the whole refill, so clearing and adding items emits no hostChanged;
// the typed text is saved first because clearing the list can change it.
void QuickConnectBar::SetHosts(const std::vector<std::string>& hosts) {
    const QSignalBlocker quiet(hostBox_);
    const QString typed = hostBox_->currentText();
    hostBox_->clear();
    for (const std::string& host : hosts) {
        hostBox_->addItem(QString::fromStdString(host));
    }
    // Index -1 selects no entry, so the first host is not put into the box; the saved text then
    // goes back.
    hostBox_->setCurrentIndex(-1);
    hostBox_->setEditText(typed);
}

}  // namespace kovra::desktop
