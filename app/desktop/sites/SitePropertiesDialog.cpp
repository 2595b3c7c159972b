/*
 * A modal dialog that edits one site's values across three tabs and saves them through the site
 * store. EditSite or Prefill fill the boxes after construction, and Values reads them back into
 * SiteValues. Changing the protocol or encryption may rewrite the port through the form rules, and
 * choosing Anonymous empties and disables the user box and disables the password box. OK checks
 * the values and offers to set a damaged sites file aside. It then appends a new site or updates
 * the one named by siteId_, and closes only when the save succeeds.
 */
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
#include "ProtocolChoice.h"
#include "SiteFormRules.h"
#include "frame/FrameImages.h"
#include "settings/SiteStore.h"
#include "shared/CharsetChoice.h"
#include "shared/EncryptionBox.h"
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
// The port text a new dialog starts with, before the first ProtocolChosen call may replace it.
constexpr char kInitialPort[] = "21";
constexpr int kPageWidth = 400;
constexpr int kCommentsHeight = 80;

// Base colours for the user and password boxes: grey while anonymous, white otherwise.
const QColor kDisabledBackground(128, 128, 128);
const QColor kEnabledBackground(255, 255, 255);

// Q and S convert between the store's std::string and Qt's QString.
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
    // The label is parented to the control's parent, so it lives on the same page.
    auto* label = new QLabel(text, control->parentWidget());
    label->setBuddy(control);
    // The accessible name drops a final colon, e.g. "Port:" gives "Port".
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
    // The error_code overload does not throw; a path that cannot be checked counts as absent.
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

    // The pages are built before anything reads their boxes; AuthenticationChosen below needs the
    // user and password boxes.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl1");
    tabs_->addTab(MakeGeneralPage(), "General");
    tabs_->addTab(MakeTypePage(), "Type");
    tabs_->addTab(MakeActionsPage(), "Actions");
    tabs_->setMinimumWidth(kPageWidth);

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("Button2");
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("Button3");
    connect(okButton_, &QPushButton::clicked, this, &SitePropertiesDialog::SaveAndClose);
    connect(cancelButton_, &QPushButton::clicked, this, &SitePropertiesDialog::CancelAndClose);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    // SetFixedSize keeps the dialog at its layout's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Regular was checked before the toggle handler was connected, so the boxes are set to match
    // it here.
    AuthenticationChosen();
    labelBox_->setFocus();
}

QWidget* SitePropertiesDialog::MakeGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName("General");
    labelBox_ = Edit(page, "Label_txt");
    hostBox_ = Edit(page, "Host_txt");
    userBox_ = Edit(page, "Username_txt");
    passwordBox_ = Edit(page, "Password_txt");
    passwordBox_->setEchoMode(QLineEdit::Password);
    commentsBox_ = new QPlainTextEdit(page);
    commentsBox_->setObjectName("Comments_txt");
    // Enter starts a new line here; Tab moves on, as in the other boxes.
    commentsBox_->setTabChangesFocus(true);
    commentsBox_->setFixedHeight(kCommentsHeight);

    auto* group = new QGroupBox("Authentication", page);
    group->setObjectName("Authentication");
    regularButton_ = new QRadioButton("Regular", group);
    regularButton_->setObjectName("Regular_radio");
    anonymousButton_ = new QRadioButton("Anonymous", group);
    anonymousButton_->setObjectName("Anonymous_radio");
    // The button ids are the AuthenticationChoice values, so checkedId converts straight back in
    // Values.
    authenticationGroup_ = new QButtonGroup(this);
    authenticationGroup_->setObjectName("Authentication_radio");
    authenticationGroup_->addButton(regularButton_,
                                    static_cast<int>(AuthenticationChoice::kRegular));
    authenticationGroup_->addButton(anonymousButton_,
                                    static_cast<int>(AuthenticationChoice::kAnonymous));
    regularButton_->setChecked(true);
    auto* choices = new QHBoxLayout(group);
    choices->addWidget(regularButton_);
    choices->addWidget(anonymousButton_);
    choices->addStretch();
    // Every change of the choice, by the user or by EditSite, switches the boxes.
    connect(authenticationGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            AuthenticationChosen();
        }
    });

    auto* form = new QFormLayout(page);
    form->addRow(Caption("Label:", labelBox_), labelBox_);
    form->addRow(Caption("Host Address:", hostBox_), hostBox_);
    form->addRow(Caption("Username:", userBox_), userBox_);
    form->addRow(Caption("Password:", passwordBox_), passwordBox_);
    form->addRow(Caption("Comments:", commentsBox_), commentsBox_);
    form->addRow(group);
    return page;
}

QWidget* SitePropertiesDialog::MakeTypePage() {
    auto* page = new QWidget;
    page->setObjectName("Type");
    protocolBox_ = PickList(page, "Protocol_cmbo", {});
    // An entry's index is used as its Protocol value by Values, Fill and ProtocolChosen.
    for (const char* entry : kProtocolEntries) {
        protocolBox_->addItem(entry);
    }
    // The entries were added before this connection, so filling the list calls no handler;
    // ProtocolChosen runs once by hand at the end of the page.
    connect(protocolBox_, &QComboBox::currentIndexChanged, this,
            &SitePropertiesDialog::ProtocolChosen);
    portBox_ = Edit(page, "Port_txt");
    portBox_->setText(kInitialPort);
    PortKeyFilter::Install(portBox_);
    connectionTypeBox_ = PickList(page, "ConnectionType_cmbo", {"ACTIVE", "PASSIVE"});
    // The connection choice starts at SiteValues' default, its index being the ConnectionChoice
    // value.
    connectionTypeBox_->setCurrentIndex(static_cast<int>(SiteValues{}.connection));
    transferTypeBox_ = PickList(page, "TransferType_cmbo", {"Auto", "ASCII", "Binary"});
    encryptionBox_ = new EncryptionBox(page);
    encryptionBox_->setObjectName("Encryption_cmbo");
    connect(encryptionBox_, &QComboBox::currentIndexChanged, this,
            &SitePropertiesDialog::EncryptionChosen);
    charsetBox_ = CharsetPickList(page);
    keyFileBox_ = Edit(page, "KeyFile_txt");
    keyFileButton_ = new QToolButton(page);
    keyFileButton_->setObjectName("KeyFile_btn");
    keyFileButton_->setIcon(FrameIcon(kImageFolderOpen));
    keyFileButton_->setAccessibleName("Browse for a key file");
    keyFileButton_->setToolTip("Browse for a key file");
    connect(keyFileButton_, &QToolButton::clicked, this, &SitePropertiesDialog::PickKeyFile);
    auto* keyFile = new QHBoxLayout;
    keyFile->addWidget(keyFileBox_);
    keyFile->addWidget(keyFileButton_);

    auto* form = new QFormLayout(page);
    form->addRow(Caption("Protocol:", protocolBox_), protocolBox_);
    form->addRow(Caption("Port:", portBox_), portBox_);
    form->addRow(Caption("Connection type:", connectionTypeBox_), connectionTypeBox_);
    form->addRow(Caption("Transfer type:", transferTypeBox_), transferTypeBox_);
    form->addRow(Caption("Encryption:", encryptionBox_), encryptionBox_);
    form->addRow(Caption("Key file:", keyFileBox_), keyFile);
    form->addRow(Caption("Character set:", charsetBox_), charsetBox_);
    // Runs once every box it touches exists, setting the port and the enabled boxes for the first
    // protocol.
    ProtocolChosen(protocolBox_->currentIndex());
    return page;
}

QWidget* SitePropertiesDialog::MakeActionsPage() {
    auto* page = new QWidget;
    page->setObjectName("Actions");
    remoteFolderBox_ = Edit(page, "DefaultRemoteFolder_txt");
    localFolderBox_ = Edit(page, "DefaultLocalFolder_txt");
    localFolderButton_ = new QToolButton(page);
    localFolderButton_->setObjectName("SpeedButton2");
    localFolderButton_->setIcon(FrameIcon(kImageFolderOpen));
    localFolderButton_->setAccessibleName("Browse");
    localFolderButton_->setToolTip("Browse");
    connect(localFolderButton_, &QToolButton::clicked, this,
            &SitePropertiesDialog::PickLocalFolder);

    auto* local = new QHBoxLayout;
    local->addWidget(localFolderBox_);
    local->addWidget(localFolderButton_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Caption("When client connects, switch to remote folder:", remoteFolderBox_));
    layout->addWidget(remoteFolderBox_);
    layout->addWidget(Caption("When client connects, switch to local folder:", localFolderBox_));
    layout->addLayout(local);
    layout->addStretch();
    return page;
}

void SitePropertiesDialog::Prefill(const QuickConnectFields& bar) {
    // Only the bar's connection fields are copied; label, comments and the other choices keep
    // their starting values.
    hostBox_->setText(Q(bar.host));
    userBox_->setText(Q(bar.username));
    passwordBox_->setText(Q(bar.password));
    // The choices before the port, so that the bar's port stays whatever the choices.
    protocolBox_->setCurrentIndex(static_cast<int>(bar.protocol));
    encryptionBox_->Choose(bar.encryption);
    portBox_->setText(Q(bar.port));
}

void SitePropertiesDialog::EditSite(const SiteRecord& site) {
    // From here on, SaveAndClose updates the site with this id instead of appending one.
    newSite_ = false;
    siteId_ = site.id;
    Fill(SiteValuesOf(site));
}

// In the order the site's fields are read: the user name first, so that an anonymous site's
// choice empties it afterwards as a click would.
void SitePropertiesDialog::EncryptionChosen(int choice) {
    // The form rule returns a port only when one should replace the box's text; with no value, the
    // box keeps its port.
    if (const auto port =
            PortAfterEncryptionChange(static_cast<Encryption>(choice), S(portBox_->text()))) {
        portBox_->setText(Q(*port));
    }
}

void SitePropertiesDialog::ProtocolChosen(int choice) {
    const auto protocol = static_cast<Protocol>(choice);
    // The port rule sees the encryption still chosen, before FollowProtocol below adjusts the
    // encryption box.
    if (const auto port =
            PortAfterProtocolChange(protocol, encryptionBox_->Chosen(), S(portBox_->text()))) {
        portBox_->setText(Q(*port));
    }
    // FTP's own choices have no say over SSH; the key file is SSH's alone.
    const bool ftp = EncryptionApplies(protocol);
    encryptionBox_->FollowProtocol(protocol);
    for (QComboBox* choice : {connectionTypeBox_, transferTypeBox_}) {
        choice->setEnabled(ftp);
    }
    // The key-file box and its button are enabled exactly when the encryption choice does not
    // apply.
    keyFileBox_->setEnabled(!ftp);
    keyFileButton_->setEnabled(!ftp);
}

void SitePropertiesDialog::PickKeyFile() {
    // Cancel keeps the box's text.
    if (const std::optional<QString> file = desktop::PickKeyFile(this, keyFileBox_->text())) {
        keyFileBox_->setText(*file);
    }
}

void SitePropertiesDialog::Fill(const SiteValues& values) {
    labelBox_->setText(Q(values.label));
    hostBox_->setText(Q(values.host));
    userBox_->setText(Q(values.username));
    passwordBox_->setText(Q(values.password));
    commentsBox_->setPlainText(Q(values.comments));
    // Checking an already checked button fires no toggle, so AuthenticationChosen is also called
    // directly.
    authenticationGroup_->button(static_cast<int>(values.authentication))->setChecked(true);
    AuthenticationChosen();
    // Protocol and encryption are chosen before the port: their handlers may rewrite the port box,
    // and the stored port set last wins, e.g. a stored 2121 survives whatever port a protocol
    // change proposed.
    protocolBox_->setCurrentIndex(static_cast<int>(values.protocol));
    keyFileBox_->setText(Q(values.keyFile));
    connectionTypeBox_->setCurrentIndex(static_cast<int>(values.connection));
    transferTypeBox_->setCurrentIndex(static_cast<int>(values.transfer));
    encryptionBox_->Choose(values.encryption);
    ShowCharset(*charsetBox_, values.charset);
    portBox_->setText(Q(values.port));
    remoteFolderBox_->setText(Q(values.defaultRemoteFolder));
    localFolderBox_->setText(Q(values.defaultLocalFolder));
}

SiteValues SitePropertiesDialog::Values() const {
    // Each list's current index is cast to its enum, so the order of a list's entries must match
    // the enum's order.
    SiteValues values;
    values.label = S(labelBox_->text());
    values.host = S(hostBox_->text());
    values.username = S(userBox_->text());
    values.password = S(passwordBox_->text());
    values.comments = S(commentsBox_->toPlainText());
    values.protocol = static_cast<Protocol>(protocolBox_->currentIndex());
    values.keyFile = S(keyFileBox_->text());
    values.connection = static_cast<ConnectionChoice>(connectionTypeBox_->currentIndex());
    values.transfer = static_cast<TransferChoice>(transferTypeBox_->currentIndex());
    values.encryption = encryptionBox_->Chosen();
    values.charset = ChosenCharset(*charsetBox_);
    values.port = S(portBox_->text());
    values.defaultRemoteFolder = S(remoteFolderBox_->text());
    values.defaultLocalFolder = S(localFolderBox_->text());
    values.authentication = static_cast<AuthenticationChoice>(authenticationGroup_->checkedId());
    return values;
}

// An anonymous site is stored with an empty user name and whatever the password box holds (it
// logs in as "anonymous"); the user name typed before is not brought back.
void SitePropertiesDialog::AuthenticationChosen() {
    const bool anonymous =
        authenticationGroup_->checkedId() == static_cast<int>(AuthenticationChoice::kAnonymous);
    if (anonymous) {
        userBox_->clear();
    }
    for (QLineEdit* box : {userBox_, passwordBox_}) {
        box->setEnabled(!anonymous);
        // Disabled boxes also get a grey base, so the state shows in any style.
        SetBackground(box, anonymous ? kDisabledBackground : kEnabledBackground);
    }
}

void SitePropertiesDialog::PickLocalFolder() {
    // Starts from the box's text; PickFolder falls back to the home folder when that is not a
    // folder.
    const std::optional<QString> folder = PickFolder(this, localFolderBox_->text());
    if (folder) {
        localFolderBox_->setText(*folder);
    }
}

void SitePropertiesDialog::ShowError(const QString& text) {
    QMessageBox::critical(this, kErrorCaption, text, QMessageBox::Ok);
}

bool SitePropertiesDialog::SitesFileUsable() {
    const Status file = CheckSitesFile(dataFolder_);
    // A usable file needs no question and no set-aside.
    if (file.Ok()) {
        return true;
    }
    // The store's message is followed by the offer to set the file aside; No, the default, leaves
    // the dialog open with nothing saved.
    const QString question = Q(file.FullText()) + kSetAsideQuestion;
    if (QMessageBox::question(this, kConfirmCaption, question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    // A failed set-aside is shown, and nothing is saved.
    const Result<std::filesystem::path> setAside = SetAsideSitesFile(dataFolder_);
    if (!setAside.Ok()) {
        ShowError(Q(setAside.status.FullText()));
        return false;
    }
    // The new file holds no site to edit: this one becomes its first.
    newSite_ = true;
    // The cleared id cannot name a site of the old file.
    siteId_.clear();
    return true;
}

void SitePropertiesDialog::SaveAndClose() {
    // The General tab is shown first so that a problem found on it is seen; a problem elsewhere
    // switches to its own tab below.
    tabs_->setCurrentIndex(static_cast<int>(SiteTab::kGeneral));
    SiteValues values = Values();
    // CheckSite gets the existence test so a local folder can be checked against the disk; it may
    // also rewrite values, which is why values is not const.
    const std::optional<SiteProblem> problem = CheckSite(values, LocalEntryExists);
    const QString localFolder = Q(values.defaultLocalFolder);
    // The box is updated to what will be stored even when a problem stops the save, so the user
    // sees the adjusted path.
    if (localFolderBox_->text() != localFolder) {
        localFolderBox_->setText(localFolder);
    }
    if (problem) {
        ShowError(Q(problem->message));
        tabs_->setCurrentIndex(static_cast<int>(problem->tab));
        return;
    }
    // Checked only after the values pass, so a declined or failed set-aside leaves the dialog open
    // with the user's values.
    if (!SitesFileUsable()) {
        return;
    }
    // newSite_ chooses between appending and updating by siteId_; SitesFileUsable may have turned
    // an edit into an append.
    const Status saved = newSite_ ? AppendSite(dataFolder_, values, exchangeKey_)
                                  : UpdateSite(dataFolder_, siteId_, values, exchangeKey_);
    if (!saved.Ok()) {
        ShowError(Q(saved.FullText()));
        // A failed save shows the store's message and keeps the dialog open for another try or
        // Cancel.
        return;
    }
    accept();
}

void SitePropertiesDialog::CancelAndClose() {
    reject();
}

}  // namespace kovra::desktop
