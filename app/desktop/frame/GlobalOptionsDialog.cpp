/*
 * Lets the user edit the global options. A page tree switches a stacked widget among three pages
 * (General, Connection, Transfer), each with a coloured header band above grouped controls. The
 * constructor builds the controls, then LoadControls fills them from the options file in
 * dataFolder_. A failed load keeps the initial values and is reported once the dialog shows. Ok
 * and Apply both go through SaveControls, which checks the port, gathers the controls into a new
 * GlobalOptions, writes it and emits saved(); Ok closes the dialog only when that write succeeded.
 */
#include "frame/GlobalOptionsDialog.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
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
#include "shared/CharsetChoice.h"
#include "shared/FolderPicker.h"
#include "shared/PortKeyFilter.h"

namespace kovra::desktop {
namespace {

constexpr char kErrorCaption[] = "Error";
constexpr char kBadPort[] = "Please enter a valid port number.";
// Added after the reason in the box shown when loading fails.
constexpr char kLoadFailedTail[] =
    "\n\nThe dialog shows the initial options; Ok or Apply replaces the file.";
// Background of every page's header band; its texts are drawn in white on it.
const QColor kHeaderColour(0, 0, 160);

// The tree's entries, in page order, with the header of each page.
struct PageText {
    const char* entry;
    const char* title;
    const char* subtitle;
};
// The order here is the order of both the tree entries and the stacked pages. ShowChosenPage maps
// an entry to a page by its index here, and BuildControls builds pages as kPages[0], [1], [2].
constexpr PageText kPages[] = {
    {"General", "General Options", "Configure various startup and general options"},
    {"Connection", "Connection", "Configure connection related settings"},
    {"Transfer", "Transfer", "Configure transfer options below"},
};

QWidget* HeaderBand(const PageText& text, QWidget* parent) {
    auto* band = new QWidget(parent);
    band->setObjectName("HeaderBand");
    // Without autoFillBackground, the palette's Window colour would not be painted behind the
    // band.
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
    // Named from the entry, for example "Page_General".
    page->setObjectName(QString("Page_") + text.entry);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HeaderBand(text, page));
    pages->addWidget(page);
    return layout;
}

QGroupBox* AddGroup(QVBoxLayout* page, const QString& title) {
    // The group is parented to the page widget that owns the layout, then added below what the
    // page already holds.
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

// A labelled number box on a row of its own in group; the rows' boxes line up.
QSpinBox* NumberRow(QGroupBox* group, QFormLayout* rows, const char* name, const QString& label,
                    NumberRange range, const QString& tip) {
    auto* box = new QSpinBox(group);
    box->setObjectName(name);
    // The accessible name is the label without its mnemonic '&' and colon: "Retries:" becomes
    // "Retries".
    box->setAccessibleName(QString(label).remove('&').remove(':'));
    box->setRange(range.least, range.most);
    // Shows the range's fallback until LoadControls sets the loaded value; it stays if the load
    // fails.
    box->setValue(range.fallback);
    box->setToolTip(tip);
    auto* text = new QLabel(label, group);
    // The buddy links the label to its box, so the label's mnemonic focuses the box.
    text->setBuddy(box);
    // Fields keep their size hint instead of stretching across the group.
    rows->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    rows->addRow(text, box);
    return box;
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
    // The controls must exist before LoadControls writes into them.
    BuildControls();
    LoadControls();
}

void GlobalOptionsDialog::BuildControls() {
    pageTree_ = new QTreeWidget(this);
    pageTree_->setObjectName("TreeView1");
    pageTree_->setAccessibleName("Options pages");
    pageTree_->setHeaderHidden(true);
    pageTree_->setRootIsDecorated(false);
    pageTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pageTree_->setFixedWidth(130);
    for (const PageText& page : kPages) {
        pageTree_->addTopLevelItem(new QTreeWidgetItem(QStringList{page.entry}));
    }

    pages_ = new QStackedWidget(this);
    pages_->setObjectName("PageControl1");
    pages_->setMinimumWidth(360);

    // Pages are added in kPages order, so stacked index i always matches tree entry i.
    QVBoxLayout* general = AddPage(pages_, kPages[0]);
    QGroupBox* local = AddGroup(general, "Default local folder");
    localFolderBox_ = Edit(local, "DefaultFolder_txt", "Default local folder");
    localFolderButton_ = new QToolButton(local);
    localFolderButton_->setObjectName("SpeedButton1");
    localFolderButton_->setIcon(FrameIcon(kImageFolderOpen));
    localFolderButton_->setToolTip("Browse");
    localFolderButton_->setAccessibleName("Browse");
    auto* localRow = new QHBoxLayout(local);
    localRow->addWidget(localFolderBox_);
    localRow->addWidget(localFolderButton_);

    QGroupBox* remote = AddGroup(general, "Default remote folder");
    remoteFolderBox_ = Edit(remote, "DefaultRemote_txt", "Default remote folder");
    (new QHBoxLayout(remote))->addWidget(remoteFolderBox_);

    QGroupBox* protocol = AddGroup(general, "Default Protocol");
    // The list holds one protocol, so a valid index is 0.
    protocolBox_ = PickList(protocol, "ProtocolType_cmbo", "Default Protocol", {"FTP"});
    auto* portLabel = new QLabel("Port:", protocol);
    portBox_ = Edit(protocol, "DefaultPort_txt", "Port");
    // "21" stays until a loaded port replaces it, and a failed load keeps it.
    portBox_->setText("21");
    portBox_->setFixedWidth(60);
    // Installed on the port box; whatever text it lets in is still checked by SaveControls.
    PortKeyFilter::Install(portBox_);
    portLabel->setBuddy(portBox_);
    auto* protocolRow = new QHBoxLayout(protocol);
    protocolRow->addWidget(protocolBox_, 1);
    protocolRow->addSpacing(12);
    protocolRow->addWidget(portLabel);
    protocolRow->addWidget(portBox_);
    general->addStretch(1);

    QVBoxLayout* connection = AddPage(pages_, kPages[1]);
    QGroupBox* connectionType = AddGroup(connection, "Connection Type");
    connectionTypeBox_ =
        PickList(connectionType, "ConnectionType_cmbo", "Connection Type", {"ACTIVE", "PASSIVE"});
    // The default comes from a default GlobalOptions. The list order must follow ConnectionChoice,
    // because the enum is cast to and from this index here, in LoadControls and in SaveControls.
    connectionTypeBox_->setCurrentIndex(static_cast<int>(GlobalOptions{}.connection));
    (new QHBoxLayout(connectionType))->addWidget(connectionTypeBox_);
    // The quick-connect bar starts with this choice. Unlike a site's, the port here stays as
    // typed: it is the default of every quick connection, whatever its encryption.
    QGroupBox* security = AddGroup(connection, "Security");
    encryptionBox_ = PickList(security, "Encryption_cmbo", "Encryption", {});
    // Filled from kEncryptionEntries, whose order must follow Encryption, because the index is
    // cast to and from that enum.
    for (const char* entry : kEncryptionEntries) {
        encryptionBox_->addItem(entry);
    }
    auto* encryptionLabel = new QLabel("Encryption:", security);
    encryptionLabel->setBuddy(encryptionBox_);
    auto* securityRow = new QHBoxLayout(security);
    securityRow->addWidget(encryptionLabel);
    securityRow->addWidget(encryptionBox_, 1);
    // The set quick connections read the server's names in.
    QGroupBox* names = AddGroup(connection, "Character Set");
    // The list is built by CharsetPickList; ShowCharset and ChosenCharset translate between it and
    // options.charset.
    charsetBox_ = CharsetPickList(names);
    auto* charsetLabel = new QLabel("Character set:", names);
    charsetLabel->setBuddy(charsetBox_);
    auto* namesRow = new QHBoxLayout(names);
    namesRow->addWidget(charsetLabel);
    namesRow->addWidget(charsetBox_, 1);
    connection->addStretch(1);

    QVBoxLayout* transfer = AddPage(pages_, kPages[2]);
    QGroupBox* transferType = AddGroup(transfer, "Transfer Type");
    transferTypeBox_ =
        PickList(transferType, "TransferType_cmbo", "Transfer Type", {"Auto", "Ascii", "Binary"});
    (new QHBoxLayout(transferType))->addWidget(transferTypeBox_);
    // A file whose connection broke is tried again on a new login, from the bytes it has.
    QGroupBox* retries = AddGroup(transfer, "Broken Transfers");
    // The new form layout becomes the group's own layout, holding the one row.
    retriesBox_ =
        NumberRow(retries, new QFormLayout(retries), "Retries_spin", "Retries:", kRetriesRange,
                  "How often a file whose connection broke is tried again; 0: never");
    // Several files of one request move at once, each over a connection of its own.
    QGroupBox* simultaneous = AddGroup(transfer, "Simultaneous Transfers");
    connectionsBox_ = NumberRow(simultaneous, new QFormLayout(simultaneous), "Simultaneous_spin",
                                "Simultaneous transfers:", kConnectionsRange,
                                "How many files of one transfer move at once, each over a "
                                "connection of its own");
    // Caps shared by every running transfer; they take hold at once.
    QGroupBox* limits = AddGroup(transfer, "Speed Limits");
    // Both speed limit rows share one form layout, so their labels and boxes sit in one column
    // pair.
    auto* limitRows = new QFormLayout(limits);
    downloadLimitBox_ =
        NumberRow(limits, limitRows, "DownloadLimit_spin", "Download limit:", kSpeedLimitRange,
                  "The most all downloads together may take; 0: no limit");
    uploadLimitBox_ =
        NumberRow(limits, limitRows, "UploadLimit_spin", "Upload limit:", kSpeedLimitRange,
                  "The most all uploads together may send; 0: no limit");
    for (QSpinBox* box : {downloadLimitBox_, uploadLimitBox_}) {
        box->setSuffix(" KiB/s");
        // The special text is shown instead of the number when the box is at its range's least
        // value.
        box->setSpecialValueText("No limit");
    }
    transfer->addStretch(1);

    okButton_ = Button(this, "Button1", "Ok");
    // Ok is the default, so Enter in the dialog saves and closes it.
    okButton_->setDefault(true);
    cancelButton_ = Button(this, "Button2", "Cancel");
    applyButton_ = Button(this, "Button3", "Apply");

    auto* body = new QHBoxLayout;
    body->addWidget(pageTree_);
    body->addWidget(pages_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {okButton_, cancelButton_, applyButton_}) {
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Left to right, top to bottom; the controls of hidden pages drop out of the chain by
    // themselves.
    QWidget* const order[] = {
        pageTree_,     localFolderBox_,    localFolderButton_, remoteFolderBox_, protocolBox_,
        portBox_,      connectionTypeBox_, encryptionBox_,     charsetBox_,      transferTypeBox_,
        retriesBox_,   connectionsBox_,    downloadLimitBox_,  uploadLimitBox_,  okButton_,
        cancelButton_, applyButton_};
    // Chains each control to the next: 17 widgets give 16 setTabOrder calls, from the tree to
    // Apply.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    connect(pageTree_, &QTreeWidget::currentItemChanged, this,
            &GlobalOptionsDialog::ShowChosenPage);
    connect(localFolderButton_, &QToolButton::clicked, this, &GlobalOptionsDialog::PickLocalFolder);
    connect(okButton_, &QPushButton::clicked, this, &GlobalOptionsDialog::SaveAndClose);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton_, &QPushButton::clicked, this, &GlobalOptionsDialog::Apply);
    // Comes after the connects, so currentItemChanged reaches ShowChosenPage and the General page
    // is shown.
    pageTree_->setCurrentItem(pageTree_->topLevelItem(0));
}

void GlobalOptionsDialog::LoadControls() {
    GlobalOptions options;
    // Warnings go to stderr, prefixed with the file name, whether or not the load as a whole
    // succeeded.
    const LoadReport report = LoadOptions(dataFolder_, options);
    for (const std::string& warning : report.warnings) {
        std::cerr << kGlobalOptionsFileName << ": " << warning << std::endl;
    }
    if (!report.Ok()) {
        // Nothing was taken from the file: the controls keep their initial states.
        loadProblem_ = QString::fromStdString(report.status.FullText()) + kLoadFailedTail;
        return;
    }
    localFolderBox_->setText(QString::fromStdString(options.defaultLocalFolder));
    remoteFolderBox_->setText(QString::fromStdString(options.defaultRemoteFolder));
    // The loaded number is used as the list index directly.
    protocolBox_->setCurrentIndex(options.protocol);
    portBox_->setText(QString::fromStdString(options.port));
    connectionTypeBox_->setCurrentIndex(static_cast<int>(options.connection));
    transferTypeBox_->setCurrentIndex(static_cast<int>(options.transfer));
    encryptionBox_->setCurrentIndex(static_cast<int>(options.encryption));
    // Selects the loaded character set in the list.
    ShowCharset(*charsetBox_, options.charset);
    retriesBox_->setValue(options.transfers.retries);
    connectionsBox_->setValue(options.transfers.connections);
    downloadLimitBox_->setValue(options.transfers.downloadLimit);
    uploadLimitBox_->setValue(options.transfers.uploadLimit);
}

// The load problem waits for the event loop, so the box stands in front of the shown dialog.
void GlobalOptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (loadProblem_.isEmpty()) {
        return;
    }
    // std::exchange empties loadProblem_, so the box appears on the first show only. With this as
    // context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this, text = std::exchange(loadProblem_, QString())] {
        QMessageBox::critical(this, kErrorCaption, text);
    });
}

void GlobalOptionsDialog::ShowChosenPage() {
    const QTreeWidgetItem* item = pageTree_->currentItem();
    if (item == nullptr) {
        return;
    }
    for (int i = 0; i < static_cast<int>(std::size(kPages)); ++i) {
        // The page is found by matching the entry's text against kPages; the matching index is the
        // stacked page's index.
        if (item->text(0) == kPages[i].entry) {
            pages_->setCurrentIndex(i);
            return;
        }
    }
}

void GlobalOptionsDialog::PickLocalFolder() {
    // The picker starts at the box's current text; a cancelled pick leaves the box unchanged.
    if (const std::optional<QString> folder = PickFolder(this, localFolderBox_->text())) {
        localFolderBox_->setText(*folder);
    }
}

void GlobalOptionsDialog::SaveAndClose() {
    // When saving fails, the dialog stays open with the error already shown.
    if (SaveControls()) {
        accept();
    }
}

void GlobalOptionsDialog::Apply() {
    // The result is ignored: Apply keeps the dialog open either way, and any failure has already
    // been shown in a box.
    SaveControls();
}

bool GlobalOptionsDialog::SaveControls() {
    // The key filter stops typed letters, not pasted text; and a port of 0 or above 65535 would
    // only fail later, at connect time. An empty port is allowed: the file format keeps it so.
    const std::string port = portBox_->text().toStdString();
    // Empty text skips the check; any other text must pass PortNumber, or nothing is written.
    if (!port.empty() && !PortNumber(port)) {
        // Switches to the General page, where the port box is, then focuses it and selects its
        // text so the user can retype it.
        pageTree_->setCurrentItem(pageTree_->topLevelItem(0));
        portBox_->setFocus();
        portBox_->selectAll();
        QMessageBox::critical(this, kErrorCaption, kBadPort);
        return false;
    }
    // Built from the controls alone, not from the options as loaded.
    GlobalOptions options;
    options.defaultLocalFolder = localFolderBox_->text().toStdString();
    options.defaultRemoteFolder = remoteFolderBox_->text().toStdString();
    // currentIndex is -1 when the list has no selection; std::max turns that into 0.
    options.protocol = std::max(0, protocolBox_->currentIndex());
    options.port = port;
    options.connection = static_cast<ConnectionChoice>(connectionTypeBox_->currentIndex());
    options.transfer = static_cast<TransferChoice>(transferTypeBox_->currentIndex());
    options.encryption = static_cast<Encryption>(encryptionBox_->currentIndex());
    options.charset = ChosenCharset(*charsetBox_);
    // What was typed but not yet taken (no Enter, no focus change) counts as well.
    for (QSpinBox* box : {retriesBox_, connectionsBox_, downloadLimitBox_, uploadLimitBox_}) {
        // interpretText commits each box's typed text to value(), so the reads below see it.
        box->interpretText();
    }
    options.transfers.retries = retriesBox_->value();
    options.transfers.connections = connectionsBox_->value();
    options.transfers.downloadLimit = downloadLimitBox_->value();
    options.transfers.uploadLimit = uploadLimitBox_->value();
    // A write failure shows its reason and returns false, so Ok keeps the dialog open and saved()
    // is not emitted.
    if (const Status written = SaveOptions(dataFolder_, options); !written.Ok()) {
        QMessageBox::critical(this, kErrorCaption, QString::fromStdString(written.FullText()));
        return false;
    }
    // saved() follows only a successful write.
    emit saved();
    return true;
}

}  // namespace kovra::desktop
