#include "frame/GlobalOptionsDialog.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>
#include <utility>

#include "EncryptionChoice.h"
#include "common/Numbers.h"
#include "frame/FrameImages.h"
#include "settings/GlobalOptions.h"
#include "shared/FolderPicker.h"
#include "shared/PortKeyFilter.h"

namespace kovra::desktop {
namespace {

constexpr char kErrorCaption[] = "Error";
constexpr char kBadPort[] = "Please enter a valid port number.";
constexpr char kLoadFailedTail[] =
    "\n\nThe dialog shows the initial options; Ok or Apply replaces the file.";
const QColor kHeaderColour(0, 0, 160);

// The tree's entries, in page order, with the header of each page.
struct PageText {
    const char* entry;
    const char* title;
    const char* subtitle;
};
constexpr PageText kPages[] = {
    {"General", "General Options", "Configure various startup and general options"},
    {"Connection", "Connection", "Configure connection related settings"},
    {"Transfer", "Transfer", "Configure transfer options below"},
};

QWidget* HeaderBand(const PageText& text, QWidget* parent) {
    auto* band = new QWidget(parent);
    band->setObjectName("HeaderBand");
    band->setAutoFillBackground(true);
    QPalette colours = band->palette();
    colours.setColor(QPalette::Window, kHeaderColour);
    colours.setColor(QPalette::WindowText, Qt::white);
    band->setPalette(colours);

    auto* title = new QLabel(text.title, band);
    title->setObjectName("HeaderTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* subtitle = new QLabel(text.subtitle, band);
    subtitle->setObjectName("HeaderSubtitle");
    auto* layout = new QVBoxLayout(band);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return band;
}

// A page: its header band, then its groups, the rest of the height left empty.
QVBoxLayout* AddPage(QStackedWidget* pages, const PageText& text) {
    auto* page = new QWidget(pages);
    page->setObjectName(QString("Page_") + text.entry);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HeaderBand(text, page));
    pages->addWidget(page);
    return layout;
}

QGroupBox* AddGroup(QVBoxLayout* page, const QString& title) {
    auto* group = new QGroupBox(title, page->parentWidget());
    page->addWidget(group);
    return group;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& accessible) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    return edit;
}

QComboBox* PickList(QWidget* parent, const char* name, const QString& accessible,
                    const QStringList& entries) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    list->addItems(entries);
    return list;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

}  // namespace

GlobalOptionsDialog::GlobalOptionsDialog(std::filesystem::path dataFolder, QWidget* parent)
    : QDialog(parent), dataFolder_(std::move(dataFolder)) {
    setObjectName("Form2");
    setWindowTitle("Global Options");
    setAccessibleName("Global Options");
    // A fixed frame: nothing to resize, minimise or maximise. Qt centres a dialog on its parent.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    BuildControls();
    LoadControls();
}

void GlobalOptionsDialog::BuildControls() {
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setAccessibleName("Options pages");
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setFixedWidth(130);
    for (const PageText& page : kPages) {
        TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{page.entry}));
    }

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setMinimumWidth(360);

    QVBoxLayout* general = AddPage(PageControl1, kPages[0]);
    QGroupBox* local = AddGroup(general, "Default local folder");
    DefaultFolder_txt = Edit(local, "DefaultFolder_txt", "Default local folder");
    SpeedButton1 = new QToolButton(local);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setIcon(FrameIcon(kImageFolderOpen));
    SpeedButton1->setToolTip("Browse");
    SpeedButton1->setAccessibleName("Browse");
    auto* localRow = new QHBoxLayout(local);
    localRow->addWidget(DefaultFolder_txt);
    localRow->addWidget(SpeedButton1);

    QGroupBox* remote = AddGroup(general, "Default remote folder");
    DefaultRemote_txt = Edit(remote, "DefaultRemote_txt", "Default remote folder");
    (new QHBoxLayout(remote))->addWidget(DefaultRemote_txt);

    QGroupBox* protocol = AddGroup(general, "Default Protocol");
    ProtocolType_cmbo = PickList(protocol, "ProtocolType_cmbo", "Default Protocol", {"FTP"});
    auto* portLabel = new QLabel("Port:", protocol);
    DefaultPort_txt = Edit(protocol, "DefaultPort_txt", "Port");
    DefaultPort_txt->setText("21");
    DefaultPort_txt->setFixedWidth(60);
    PortKeyFilter::Install(DefaultPort_txt);
    portLabel->setBuddy(DefaultPort_txt);
    auto* protocolRow = new QHBoxLayout(protocol);
    protocolRow->addWidget(ProtocolType_cmbo, 1);
    protocolRow->addSpacing(12);
    protocolRow->addWidget(portLabel);
    protocolRow->addWidget(DefaultPort_txt);
    general->addStretch(1);

    QVBoxLayout* connection = AddPage(PageControl1, kPages[1]);
    QGroupBox* connectionType = AddGroup(connection, "Connection Type");
    ConnectionType_cmbo =
        PickList(connectionType, "ConnectionType_cmbo", "Connection Type", {"ACTIVE", "PASSIVE"});
    ConnectionType_cmbo->setCurrentIndex(static_cast<int>(OptionsRecord{}.connection));
    (new QHBoxLayout(connectionType))->addWidget(ConnectionType_cmbo);
    // The quick-connect bar starts with this choice. Unlike a site's, the port here stays as
    // typed: it is the default of every quick connection, whatever its encryption.
    QGroupBox* security = AddGroup(connection, "Security");
    Encryption_cmbo = PickList(security, "Encryption_cmbo", "Encryption", {});
    for (const char* entry : kEncryptionEntries) {
        Encryption_cmbo->addItem(entry);
    }
    auto* encryptionLabel = new QLabel("Encryption:", security);
    encryptionLabel->setBuddy(Encryption_cmbo);
    auto* securityRow = new QHBoxLayout(security);
    securityRow->addWidget(encryptionLabel);
    securityRow->addWidget(Encryption_cmbo, 1);
    connection->addStretch(1);

    QVBoxLayout* transfer = AddPage(PageControl1, kPages[2]);
    QGroupBox* transferType = AddGroup(transfer, "Transfer Type");
    TransferType_cmbo =
        PickList(transferType, "TransferType_cmbo", "Transfer Type", {"Auto", "Ascii", "Binary"});
    (new QHBoxLayout(transferType))->addWidget(TransferType_cmbo);
    transfer->addStretch(1);

    Button1 = Button(this, "Button1", "Ok");
    Button1->setDefault(true);
    Button2 = Button(this, "Button2", "Cancel");
    Button3 = Button(this, "Button3", "Apply");

    auto* body = new QHBoxLayout;
    body->addWidget(TreeView1);
    body->addWidget(PageControl1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {Button1, Button2, Button3}) {
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Left to right, top to bottom; the controls of hidden pages drop out of the chain by
    // themselves.
    QWidget* const order[] = {TreeView1,
                              DefaultFolder_txt,
                              SpeedButton1,
                              DefaultRemote_txt,
                              ProtocolType_cmbo,
                              DefaultPort_txt,
                              ConnectionType_cmbo,
                              Encryption_cmbo,
                              TransferType_cmbo,
                              Button1,
                              Button2,
                              Button3};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            &GlobalOptionsDialog::TreeView1Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &GlobalOptionsDialog::SpeedButton1Click);
    connect(Button1, &QPushButton::clicked, this, &GlobalOptionsDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &GlobalOptionsDialog::Button3Click);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void GlobalOptionsDialog::LoadControls() {
    OptionsRecord options;
    const LoadReport report = LoadOptions(dataFolder_, options);
    for (const std::string& warning : report.warnings) {
        std::cerr << kGlobalOptionsFileName << ": " << warning << std::endl;
    }
    if (!report.Ok()) {
        // Nothing was taken from the file: the controls keep their initial states.
        loadProblem_ = QString::fromStdString(report.status.FullText()) + kLoadFailedTail;
        return;
    }
    DefaultFolder_txt->setText(QString::fromStdString(options.defaultLocalFolder));
    DefaultRemote_txt->setText(QString::fromStdString(options.defaultRemoteFolder));
    ProtocolType_cmbo->setCurrentIndex(options.protocol);
    DefaultPort_txt->setText(QString::fromStdString(options.port));
    ConnectionType_cmbo->setCurrentIndex(static_cast<int>(options.connection));
    TransferType_cmbo->setCurrentIndex(static_cast<int>(options.transfer));
    Encryption_cmbo->setCurrentIndex(static_cast<int>(options.encryption));
}

// The load problem waits for the event loop, so the box stands in front of the shown dialog.
void GlobalOptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (loadProblem_.isEmpty()) {
        return;
    }
    QTimer::singleShot(0, this, [this, text = std::exchange(loadProblem_, QString())] {
        QMessageBox::critical(this, kErrorCaption, text);
    });
}

void GlobalOptionsDialog::TreeView1Change() {
    const QTreeWidgetItem* item = TreeView1->currentItem();
    if (item == nullptr) {
        return;
    }
    for (int i = 0; i < static_cast<int>(std::size(kPages)); ++i) {
        if (item->text(0) == kPages[i].entry) {
            PageControl1->setCurrentIndex(i);
            return;
        }
    }
}

void GlobalOptionsDialog::SpeedButton1Click() {
    if (const std::optional<QString> folder = PickFolder(this, DefaultFolder_txt->text())) {
        DefaultFolder_txt->setText(*folder);
    }
}

void GlobalOptionsDialog::Button1Click() {
    if (SaveControls()) {
        accept();
    }
}

void GlobalOptionsDialog::Button3Click() {
    SaveControls();
}

bool GlobalOptionsDialog::SaveControls() {
    // The key filter stops typed letters, not pasted text; and a port of 0 or above 65535 would
    // only fail later, at connect time. An empty port is allowed: the file format keeps it so.
    const std::string port = DefaultPort_txt->text().toStdString();
    if (!port.empty() && !PortNumber(port)) {
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
        DefaultPort_txt->setFocus();
        DefaultPort_txt->selectAll();
        QMessageBox::critical(this, kErrorCaption, kBadPort);
        return false;
    }
    OptionsRecord options;
    options.defaultLocalFolder = DefaultFolder_txt->text().toStdString();
    options.defaultRemoteFolder = DefaultRemote_txt->text().toStdString();
    options.protocol = std::max(0, ProtocolType_cmbo->currentIndex());
    options.port = port;
    options.connection = static_cast<ConnectionChoice>(ConnectionType_cmbo->currentIndex());
    options.transfer = static_cast<TransferChoice>(TransferType_cmbo->currentIndex());
    options.encryption = static_cast<Encryption>(Encryption_cmbo->currentIndex());
    if (const Status written = SaveOptions(dataFolder_, options); !written.Ok()) {
        QMessageBox::critical(this, kErrorCaption, QString::fromStdString(written.FullText()));
        return false;
    }
    emit saved();
    return true;
}

}  // namespace kovra::desktop
