#include "sites/SitePropertiesDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <system_error>
#include <utility>

#include "EncryptionChoice.h"
#include "SiteFormRules.h"
#include "frame/FrameImages.h"
#include "settings/SiteStore.h"
#include "shared/FolderPicker.h"
#include "shared/PortKeyFilter.h"

namespace kovra::desktop {
namespace {

constexpr char kCaption[] = "Site Properties for:";
constexpr char kErrorCaption[] = "Error";
constexpr char kConfirmCaption[] = "Confirmation";
constexpr char kSetAsideQuestion[] =
    "\n\nThe site cannot be saved into this file. Set the file aside as sites.dat.damaged and save "
    "the site in a new file?";
constexpr char kProtocolEntry[] = "FTP (Standard File Transfer Protocol)";
constexpr char kInitialPort[] = "21";
constexpr int kPageWidth = 400;
constexpr int kCommentsHeight = 80;

const QColor kDisabledBackground(128, 128, 128);
const QColor kEnabledBackground(255, 255, 255);

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

// A label for the control; the control is named after it for screen readers.
QLabel* Caption(const QString& text, QWidget* control) {
    auto* label = new QLabel(text, control->parentWidget());
    label->setBuddy(control);
    QString name = text;
    if (name.endsWith(':')) {
        name.chop(1);
    }
    control->setAccessibleName(name);
    return label;
}

QComboBox* PickList(QWidget* parent, const char* name, const QStringList& entries) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->addItems(entries);
    return list;
}

// The colour is set for every state so that it shows whether the box is enabled or not.
void SetBackground(QLineEdit* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

bool LocalEntryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

}  // namespace

SitePropertiesDialog::SitePropertiesDialog(std::filesystem::path dataFolder, ExchangeKey key,
                                           QWidget* parent)
    : QDialog(parent), dataFolder_(std::move(dataFolder)), exchangeKey_(std::move(key)) {
    setObjectName("Form1");
    setWindowTitle(kCaption);
    setAccessibleName(kCaption);
    // A fixed border: a title with a close box, nothing to resize, minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->addTab(MakeGeneralPage(), "General");
    PageControl1->addTab(MakeTypePage(), "Type");
    PageControl1->addTab(MakeActionsPage(), "Actions");
    PageControl1->setMinimumWidth(kPageWidth);

    Button2 = new QPushButton("OK", this);
    Button2->setObjectName("Button2");
    Button2->setDefault(true);
    Button3 = new QPushButton("Cancel", this);
    Button3->setObjectName("Button3");
    connect(Button2, &QPushButton::clicked, this, &SitePropertiesDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &SitePropertiesDialog::Button3Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Authentication_radioClick();
    Label_txt->setFocus();
}

QWidget* SitePropertiesDialog::MakeGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName("General");
    Label_txt = Edit(page, "Label_txt");
    Host_txt = Edit(page, "Host_txt");
    Username_txt = Edit(page, "Username_txt");
    Password_txt = Edit(page, "Password_txt");
    Password_txt->setEchoMode(QLineEdit::Password);
    Comments_txt = new QPlainTextEdit(page);
    Comments_txt->setObjectName("Comments_txt");
    // Enter starts a new line here; Tab moves on, as in the other boxes.
    Comments_txt->setTabChangesFocus(true);
    Comments_txt->setFixedHeight(kCommentsHeight);

    auto* group = new QGroupBox("Authentication", page);
    group->setObjectName("Authentication");
    Regular_radio = new QRadioButton("Regular", group);
    Regular_radio->setObjectName("Regular_radio");
    Anonymous_radio = new QRadioButton("Anonymous", group);
    Anonymous_radio->setObjectName("Anonymous_radio");
    Authentication_radio = new QButtonGroup(this);
    Authentication_radio->setObjectName("Authentication_radio");
    Authentication_radio->addButton(Regular_radio,
                                    static_cast<int>(AuthenticationChoice::kRegular));
    Authentication_radio->addButton(Anonymous_radio,
                                    static_cast<int>(AuthenticationChoice::kAnonymous));
    Regular_radio->setChecked(true);
    auto* choices = new QHBoxLayout(group);
    choices->addWidget(Regular_radio);
    choices->addWidget(Anonymous_radio);
    choices->addStretch();
    // Every change of the choice, by the user or by EditSite, switches the boxes.
    connect(Authentication_radio, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            Authentication_radioClick();
        }
    });

    auto* form = new QFormLayout(page);
    form->addRow(Caption("Label:", Label_txt), Label_txt);
    form->addRow(Caption("Host Address:", Host_txt), Host_txt);
    form->addRow(Caption("Username:", Username_txt), Username_txt);
    form->addRow(Caption("Password:", Password_txt), Password_txt);
    form->addRow(Caption("Comments:", Comments_txt), Comments_txt);
    form->addRow(group);
    return page;
}

QWidget* SitePropertiesDialog::MakeTypePage() {
    auto* page = new QWidget;
    page->setObjectName("Type");
    Protocol_cmbo = PickList(page, "Protocol_cmbo", {kProtocolEntry});
    Port_txt = Edit(page, "Port_txt");
    Port_txt->setText(kInitialPort);
    PortKeyFilter::Install(Port_txt);
    ConnectionType_cmbo = PickList(page, "ConnectionType_cmbo", {"ACTIVE", "PASSIVE"});
    ConnectionType_cmbo->setCurrentIndex(static_cast<int>(SiteValues{}.connection));
    TransferType_cmbo = PickList(page, "TransferType_cmbo", {"Auto", "ASCII", "Binary"});
    Encryption_cmbo = PickList(page, "Encryption_cmbo", {});
    for (const char* entry : kEncryptionEntries) {
        Encryption_cmbo->addItem(entry);
    }
    connect(Encryption_cmbo, &QComboBox::currentIndexChanged, this,
            &SitePropertiesDialog::Encryption_cmboChange);

    auto* form = new QFormLayout(page);
    form->addRow(Caption("Protocol type:", Protocol_cmbo), Protocol_cmbo);
    form->addRow(Caption("Port:", Port_txt), Port_txt);
    form->addRow(Caption("Connection type:", ConnectionType_cmbo), ConnectionType_cmbo);
    form->addRow(Caption("Transfer type:", TransferType_cmbo), TransferType_cmbo);
    form->addRow(Caption("Encryption:", Encryption_cmbo), Encryption_cmbo);
    return page;
}

QWidget* SitePropertiesDialog::MakeActionsPage() {
    auto* page = new QWidget;
    page->setObjectName("Actions");
    DefaultRemoteFolder_txt = Edit(page, "DefaultRemoteFolder_txt");
    DefaultLocalFolder_txt = Edit(page, "DefaultLocalFolder_txt");
    SpeedButton2 = new QToolButton(page);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setIcon(FrameIcon(kImageFolderOpen));
    SpeedButton2->setAccessibleName("Browse");
    SpeedButton2->setToolTip("Browse");
    connect(SpeedButton2, &QToolButton::clicked, this, &SitePropertiesDialog::SpeedButton2Click);

    auto* local = new QHBoxLayout;
    local->addWidget(DefaultLocalFolder_txt);
    local->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        Caption("When client connects, switch to remote folder:", DefaultRemoteFolder_txt));
    layout->addWidget(DefaultRemoteFolder_txt);
    layout->addWidget(
        Caption("When client connects, switch to local folder:", DefaultLocalFolder_txt));
    layout->addLayout(local);
    layout->addStretch();
    return page;
}

void SitePropertiesDialog::Prefill(const QuickConnectFields& bar) {
    Host_txt->setText(Q(bar.host));
    Username_txt->setText(Q(bar.username));
    Password_txt->setText(Q(bar.password));
    // The choice before the port, so that the bar's port stays whatever the choice.
    Encryption_cmbo->setCurrentIndex(static_cast<int>(bar.encryption));
    Port_txt->setText(Q(bar.port));
}

void SitePropertiesDialog::EditSite(const TMyTreeNode& site) {
    NewSite = false;
    SiteID = site.ID;
    Fill(SiteValuesOf(site));
}

// In the order the site's fields are read: the user name first, so that an anonymous site's
// choice empties it afterwards as a click would.
void SitePropertiesDialog::Encryption_cmboChange(int choice) {
    if (const auto port =
            PortAfterEncryptionChange(static_cast<Encryption>(choice), S(Port_txt->text()))) {
        Port_txt->setText(Q(*port));
    }
}

void SitePropertiesDialog::Fill(const SiteValues& values) {
    Label_txt->setText(Q(values.label));
    Host_txt->setText(Q(values.host));
    Username_txt->setText(Q(values.username));
    Password_txt->setText(Q(values.password));
    Comments_txt->setPlainText(Q(values.comments));
    Authentication_radio->button(static_cast<int>(values.authentication))->setChecked(true);
    Authentication_radioClick();
    Protocol_cmbo->setCurrentIndex(values.protocol);
    ConnectionType_cmbo->setCurrentIndex(static_cast<int>(values.connection));
    TransferType_cmbo->setCurrentIndex(static_cast<int>(values.transfer));
    Encryption_cmbo->setCurrentIndex(static_cast<int>(values.encryption));
    Port_txt->setText(Q(values.port));
    DefaultRemoteFolder_txt->setText(Q(values.defaultRemoteFolder));
    DefaultLocalFolder_txt->setText(Q(values.defaultLocalFolder));
}

SiteValues SitePropertiesDialog::Values() const {
    SiteValues values;
    values.label = S(Label_txt->text());
    values.host = S(Host_txt->text());
    values.username = S(Username_txt->text());
    values.password = S(Password_txt->text());
    values.comments = S(Comments_txt->toPlainText());
    values.protocol = Protocol_cmbo->currentIndex();
    values.connection = static_cast<ConnectionChoice>(ConnectionType_cmbo->currentIndex());
    values.transfer = static_cast<TransferChoice>(TransferType_cmbo->currentIndex());
    values.encryption = static_cast<Encryption>(Encryption_cmbo->currentIndex());
    values.port = S(Port_txt->text());
    values.defaultRemoteFolder = S(DefaultRemoteFolder_txt->text());
    values.defaultLocalFolder = S(DefaultLocalFolder_txt->text());
    values.authentication = static_cast<AuthenticationChoice>(Authentication_radio->checkedId());
    return values;
}

// An anonymous site is stored with an empty user name and whatever the password box holds (it
// logs in as "anonymous"); the user name typed before is not brought back.
void SitePropertiesDialog::Authentication_radioClick() {
    const bool anonymous =
        Authentication_radio->checkedId() == static_cast<int>(AuthenticationChoice::kAnonymous);
    if (anonymous) {
        Username_txt->clear();
    }
    for (QLineEdit* box : {Username_txt, Password_txt}) {
        box->setEnabled(!anonymous);
        SetBackground(box, anonymous ? kDisabledBackground : kEnabledBackground);
    }
}

void SitePropertiesDialog::SpeedButton2Click() {
    const std::optional<QString> folder = PickFolder(this, DefaultLocalFolder_txt->text());
    if (folder) {
        DefaultLocalFolder_txt->setText(*folder);
    }
}

void SitePropertiesDialog::ShowError(const QString& text) {
    QMessageBox::critical(this, kErrorCaption, text, QMessageBox::Ok);
}

bool SitePropertiesDialog::SitesFileUsable() {
    const Status file = CheckSitesFile(dataFolder_);
    if (file.Ok()) {
        return true;
    }
    const QString question = Q(file.FullText()) + kSetAsideQuestion;
    if (QMessageBox::question(this, kConfirmCaption, question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    const Result<std::filesystem::path> setAside = SetAsideSitesFile(dataFolder_);
    if (!setAside.Ok()) {
        ShowError(Q(setAside.status.FullText()));
        return false;
    }
    // The new file holds no site to edit: this one becomes its first.
    NewSite = true;
    SiteID.clear();
    return true;
}

void SitePropertiesDialog::Button2Click() {
    PageControl1->setCurrentIndex(static_cast<int>(SiteTab::kGeneral));
    SiteValues values = Values();
    const std::optional<SiteProblem> problem = CheckSite(values, LocalEntryExists);
    const QString localFolder = Q(values.defaultLocalFolder);
    if (DefaultLocalFolder_txt->text() != localFolder) {
        DefaultLocalFolder_txt->setText(localFolder);
    }
    if (problem) {
        ShowError(Q(problem->message));
        PageControl1->setCurrentIndex(static_cast<int>(problem->tab));
        return;
    }
    if (!SitesFileUsable()) {
        return;
    }
    const Status saved = NewSite ? AppendSite(dataFolder_, values, exchangeKey_)
                                 : UpdateSite(dataFolder_, SiteID, values, exchangeKey_);
    if (!saved.Ok()) {
        ShowError(Q(saved.FullText()));
        return;
    }
    accept();
}

void SitePropertiesDialog::Button3Click() {
    reject();
}

}  // namespace kovra::desktop
