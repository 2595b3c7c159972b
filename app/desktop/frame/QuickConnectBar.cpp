#include "frame/QuickConnectBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>

#include "EncryptionChoice.h"
#include "frame/FrameImages.h"
#include "shared/PortKeyFilter.h"

namespace kovra::desktop {
namespace {

constexpr int kMaxLength = 200;
// The encryption list takes the width its longest entry needs when the frame has it, and shrinks
// to this in a narrow frame rather than push the connect buttons out of the bar.
constexpr int kEncryptionMinWidth = 56;

// A pick list that shortens its shown choice with "..." when the bar squeezes it; its list still
// shows every entry in full.
class ElidingComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        option.currentText =
            fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QLineEdit* Box(QToolBar* bar, const char* name, const QString& accessible, int width) {
    auto* box = new QLineEdit(bar);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setMaxLength(kMaxLength);
    box->setFixedWidth(width);
    return box;
}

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
    UserName = Box(this, "UserName", "User", 90);
    AddLabel(this, " User: ", UserName);
    addSeparator();
    Password_txt = Box(this, "Password_txt", "Password", 90);
    Password_txt->setEchoMode(QLineEdit::Password);
    Password_txt->setToolTip("FTP Password");
    AddLabel(this, "  Password: ", Password_txt);
    addSeparator();
    port = Box(this, "port", "Port", 50);
    port->setText("21");
    port->setToolTip("FTP Server Port");
    PortKeyFilter::Install(port);
    AddLabel(this, "  Port: ", port);
    Encryption_cmbo = new ElidingComboBox(this);
    Encryption_cmbo->setObjectName("Encryption_cmbo");
    for (const char* entry : kEncryptionEntries) {
        Encryption_cmbo->addItem(entry);
    }
    Encryption_cmbo->setMinimumWidth(kEncryptionMinWidth);
    Encryption_cmbo->setToolTip("Encryption");
    Encryption_cmbo->setAccessibleName("Encryption");
    addWidget(Encryption_cmbo);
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
    connect(Encryption_cmbo, &QComboBox::currentIndexChanged, this, [this](int choice) {
        if (const auto moved = PortAfterEncryptionChange(static_cast<Encryption>(choice),
                                                         port->text().toStdString())) {
            port->setText(QString::fromStdString(*moved));
        }
    });
    for (QLineEdit* box : {HostName_cmbo->lineEdit(), UserName, Password_txt, port}) {
        connect(box, &QLineEdit::returnPressed, this, &QuickConnectBar::connectRequested);
    }
    setTabOrder(HostName_cmbo, UserName);
    setTabOrder(UserName, Password_txt);
    setTabOrder(Password_txt, port);
    setTabOrder(port, Encryption_cmbo);
    setTabOrder(Encryption_cmbo, ToolButton20);
    setTabOrder(ToolButton20, ToolButton21);
}

QuickConnectFields QuickConnectBar::Fields() const {
    return {HostName_cmbo->currentText().toStdString(), UserName->text().toStdString(),
            Password_txt->text().toStdString(), port->text().toStdString(),
            static_cast<Encryption>(Encryption_cmbo->currentIndex())};
}

void QuickConnectBar::SetFields(const QuickConnectFields& fields) {
    UserName->setText(QString::fromStdString(fields.username));
    Password_txt->setText(QString::fromStdString(fields.password));
    // The choice before the port: the given port stays whatever the choice.
    SetEncryption(fields.encryption);
    port->setText(QString::fromStdString(fields.port));
}

void QuickConnectBar::SetEncryption(Encryption encryption) {
    Encryption_cmbo->setCurrentIndex(static_cast<int>(encryption));
}

void QuickConnectBar::ShowConnection(const QuickConnectFields& fields) {
    {
        const QSignalBlocker quiet(HostName_cmbo);
        HostName_cmbo->setEditText(QString::fromStdString(fields.host));
    }
    SetFields(fields);
}

void QuickConnectBar::SetHosts(const std::vector<std::string>& hosts) {
    const QSignalBlocker quiet(HostName_cmbo);
    const QString typed = HostName_cmbo->currentText();
    HostName_cmbo->clear();
    for (const std::string& host : hosts) {
        HostName_cmbo->addItem(QString::fromStdString(host));
    }
    HostName_cmbo->setCurrentIndex(-1);
    HostName_cmbo->setEditText(typed);
}

}  // namespace kovra::desktop
