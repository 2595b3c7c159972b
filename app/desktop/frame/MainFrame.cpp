#include "frame/MainFrame.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

#include "ConnectionIds.h"
#include "QuickConnectCheck.h"
#include "SiteConnection.h"
#include "WindowSizes.h"
#include "common/Numbers.h"
#include "frame/AboutBox.h"
#include "frame/FrameImages.h"
#include "frame/GlobalOptionsDialog.h"
#include "frame/QuickConnectBar.h"
#include "frame/StackAccessibility.h"
#include "frame/ViewMenu.h"
#include "frame/WindowMenu.h"
#include "local/LocalExplorer.h"
#include "queue/OverwriteDialog.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"
#include "queue/TransferLogModel.h"
#include "settings/GlobalOptions.h"
#include "settings/QuickConnectHistory.h"
#include "settings/TrustStore.h"
#include "sites/SiteManager.h"
#include "transfer/TransferRequests.h"

namespace kovra::desktop {
namespace {

constexpr char kFrameCaption[] = "Kovra FTP";
constexpr char kErrorCaption[] = "Error";
constexpr char kProductPage[] = "https://kovra-ftp.org/download";
// Every worker stops within its own bounded steps once asked.
constexpr std::chrono::seconds kShutdownWait{30};
// How often at most the lists show what a running request wrote.
constexpr std::chrono::seconds kFollowInterval{1};

std::string DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return folder.toStdString();
}

void ReportLoad(const char* file, const LoadReport& report) {
    if (!report.Ok()) {
        std::cerr << file << ": " << report.status.FullText() << std::endl;
    }
    for (const std::string& warning : report.warnings) {
        std::cerr << file << ": " << warning << std::endl;
    }
}

}  // namespace

MainFrame::MainFrame(FrameOptions options)
    : options_(std::move(options)), random_(std::random_device{}()) {
    setObjectName("MainForm");
    setWindowTitle(kFrameCaption);
    setWindowIcon(ApplicationIcon());
    InstallStackAccessibility();
    mainTarget_ = targets_.Register([this](const Message& m) { OnMainMessage(m); });

    BuildPanes();
    BuildToolbar();
    BuildMenus();
    if (options_.splash) {
        AboutBox::ShowSplash();
    }
    const WindowLayout layout = ReadLayout();
    ReportLoad(kGlobalOptionsFileName, LoadGlobalOptions(options_.dataFolder, globalSettings_));
    quickConnectBar_->SetEncryption(globalSettings_.Encryption());
    viewMenu_->Load();
    const std::string chosen = globalSettings_.DefaultLocalFolder();
    std::error_code error;
    currentLocalFolder_ = !chosen.empty() && std::filesystem::is_directory(chosen, error)
                              ? chosen
                              : DocumentsFolder();
    localExplorer_->ApplyPreferences(viewMenu_->Preferences());
    localExplorer_->Open(currentLocalFolder_);
    UpdateToolbarState();
    RestoreLayout(layout);
}

MainFrame::~MainFrame() {
    ShutDown();
    // The views outlive the queue (they go with the frame's widgets): they stop reading it now.
    transferLogModel_->Detach();
    queueModel_->Detach();
}

void MainFrame::BuildPanes() {
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("mdiArea");
    mdiArea_->setAccessibleName("Connections");
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A maximised sub-window writes its own title into the frame's ("... - [host]", the host
    // twice); the frame keeps to its own.
    connect(this, &QWidget::windowTitleChanged, this, &MainFrame::UpdateTitle);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] {
        UpdateTitle();
        UpdateToolbarState();
    });

    leftPane_ = new QTabWidget(this);
    leftPane_->setObjectName("Panel1");
    leftPane_->setAccessibleName("Local Folders and Site Manager");
    localExplorer_ = new LocalExplorer(leftPane_);
    QWidget* localPage = localExplorer_;
    localPage->setObjectName("LocalDrives");
    localPage->setAccessibleName("Local Drives");
    connect(localExplorer_, &LocalExplorer::uploadRequested, this, &MainFrame::UploadLocalRows);
    connect(localExplorer_, &LocalExplorer::remoteRowsDropped, this, &MainFrame::DropRemoteRows);
    siteManager_ = new SiteManager(options_.dataFolder, options_.key, leftPane_);
    connect(siteManager_, &SiteManager::connectRequested, this, &MainFrame::ConnectToSite);
    leftPane_->addTab(localPage, "Local Drives");
    leftPane_->addTab(siteManager_, "Site Manager");

    queuePane_ = new QTabWidget(this);
    queuePane_->setObjectName("Panel2");
    queuePane_->setAccessibleName("Queue and Logs");
    auto* queuePage = new QWidget(queuePane_);
    queuePage->setObjectName("Queue");
    queuePage->setAccessibleName("Queue");
    auto* logsPage = new QWidget(queuePane_);
    logsPage->setObjectName("Logs");
    logsPage->setAccessibleName("Logs");
    queuePane_->addTab(queuePage, "Queue");
    queuePane_->addTab(logsPage, "Logs");
    BuildQueuePanes(queuePage, logsPage);

    leftSplitter_ = new QSplitter(Qt::Horizontal);
    leftSplitter_->setObjectName("leftSplitter");
    leftSplitter_->addWidget(leftPane_);
    leftSplitter_->addWidget(mdiArea_);
    leftSplitter_->setStretchFactor(1, 1);
    bottomSplitter_ = new QSplitter(Qt::Vertical, this);
    bottomSplitter_->setObjectName("bottomSplitter");
    bottomSplitter_->addWidget(leftSplitter_);
    bottomSplitter_->addWidget(queuePane_);
    bottomSplitter_->setStretchFactor(0, 1);
    setCentralWidget(bottomSplitter_);
    // The handles are grips a screen reader names by what they divide.
    leftSplitter_->handle(1)->setAccessibleName("Between Local Folders and Connections");
    bottomSplitter_->handle(1)->setAccessibleName("Between Connections and Queue");
    leftSplitter_->handle(0)->setAccessibleName("Left Edge");
    bottomSplitter_->handle(0)->setAccessibleName("Top Edge");

    const int widths[] = {300, 300, 50};
    const char* const names[] = {"Rate", "Time Left", "Status"};
    const char* const objectNames[] = {"RatePanel", "TimeLeftPanel", "StatusPanel"};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(statusBar());
        statusPanels_[i]->setObjectName(objectNames[i]);
        statusPanels_[i]->setMinimumWidth(widths[i]);
        statusPanels_[i]->setAccessibleName(names[i]);
        statusBar()->addWidget(statusPanels_[i]);
    }
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setAccessibleName("Status Bar");
    for (QWidget* grip : statusBar()->findChildren<QWidget*>()) {
        if (grip->inherits("QSizeGrip")) {
            grip->setAccessibleName("Resize Window");
        }
    }

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(kFollowInterval);
    connect(followTimer_, &QTimer::timeout, this, [this] {
        ShowWritten(follower_.Take(true));
        if (!follower_.Following()) {
            followTimer_->stop();
        }
    });
}

void MainFrame::BuildQueuePanes(QWidget* queuePage, QWidget* logsPage) {
    queueModel_ = new QueueModel(queue_);
    // The follower hears the queue first and tells the model everything; the model's Detach
    // unsets it as the queue's listener.
    follower_.SetNext(queueModel_);
    follower_.SetOnEnded([this] {
        // After the worker's report has returned: reading folders is no work to make it wait on.
        QTimer::singleShot(0, this, [this] { ShowWritten(follower_.Take(false)); });
    });
    queue_.SetListener(&follower_);
    queueView_ = new QueueView(queueModel_, queuePage);
    auto* queueLayout = new QVBoxLayout(queuePage);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    queueLayout->addWidget(queueView_);
    connect(queueView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainFrame::ShowSelectedRate);
    connect(queueModel_, &QueueModel::flushed, this, &MainFrame::ShowSelectedRate);

    transferLogView_ = new QTreeView(logsPage);
    transferLogView_->setObjectName("TreeView3");
    transferLogView_->setAccessibleName("Transfer Logs");
    transferLogView_->setHeaderHidden(true);
    transferLogView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    transferLogModel_ = new TransferLogModel(queue_, *queueModel_, transferLogView_);
    transferLogView_->setModel(transferLogModel_);
    connect(transferLogModel_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent) {
                if (!parent.isValid()) {
                    ExpandNewestLog();
                }
            });
    auto* logsLayout = new QVBoxLayout(logsPage);
    logsLayout->setContentsMargins(0, 0, 0, 0);
    logsLayout->addWidget(transferLogView_);
}

// Without a selection, what all running requests do together.
void MainFrame::ExpandNewestLog() {
    const int rows = transferLogModel_->rowCount();
    if (rows == 0) {
        return;
    }
    // The node opened for the last request closes again, unless the user closed it already.
    if (newestLog_.isValid() && transferLogView_->isExpanded(newestLog_)) {
        transferLogView_->collapse(newestLog_);
    }
    newestLog_ = transferLogModel_->index(rows - 1, 0);
    transferLogView_->expand(newestLog_);
}

void MainFrame::ShowSelectedRate() {
    const std::optional<EntryId> selected = queueView_->SelectedEntry();
    QString rate;
    QString left;
    QString rateCaption = "Rate: ";
    QString leftCaption = "Time left: ";
    if (selected) {
        rate = queueModel_->RateOf(*selected);
        left = queueModel_->TimeLeftOf(*selected);
    } else {
        rate = queueModel_->TotalRate();
        left = queueModel_->TotalTimeLeft();
        rateCaption = "Total rate: ";
        leftCaption = "Total time left: ";
    }
    statusPanels_[0]->setText(rate.isEmpty() ? QString() : rateCaption + rate);
    statusPanels_[1]->setText(left.isEmpty() ? QString() : leftCaption + left);
}

void MainFrame::BuildToolbar() {
    standardToolbar_ = new QToolBar("Standard", this);
    standardToolbar_->setObjectName("ToolBar2");
    standardToolbar_->setIconSize({16, 16});
    standardToolbar_->setMovable(false);
    auto button = [this](int image, const char* hint, const char* name) {
        QAction* action = standardToolbar_->addAction(FrameIcon(image), hint);
        action->setObjectName(name);
        action->setToolTip(hint);
        return action;
    };
    siteManagerAction_ = button(kImageFolderClosed, "Site Manager", "ToolButton8");
    newSiteAction_ = button(kImageNewSite, "Add a new ftp site", "ToolButton9");
    connectAction_ = button(kImageConnect, "Connect", "ConnectToolButton");
    disconnectAction_ = button(kImageDisconnect, "Disconnect", "DisconnectToolButton");
    standardToolbar_->addSeparator();
    downloadAction_ = button(kImageDownload, "Download", "UploadToolButton");
    uploadAction_ = button(kImageUpload, "Upload", "DownloadToolButton");
    standardToolbar_->addSeparator();
    exitAction_ = button(kImageExit, "Exit", "ToolButton6");
    connect(siteManagerAction_, &QAction::triggered, this,
            [this] { leftPane_->setCurrentWidget(siteManager_); });
    connect(newSiteAction_, &QAction::triggered, siteManager_, &SiteManager::NewSite);

    connect(connectAction_, &QAction::triggered, this, [this] {
        if (ConnectionWindow* window = ActiveConnection()) {
            window->OpenConnection();
        }
    });
    connect(disconnectAction_, &QAction::triggered, this, [this] {
        if (ConnectionWindow* window = ActiveConnection()) {
            window->Disconnect();
        }
    });
    connect(downloadAction_, &QAction::triggered, this, [this] {
        if (ConnectionWindow* window = ActiveConnection()) {
            window->DropOnLocal(CurrentLocalFolder());
        }
    });
    connect(uploadAction_, &QAction::triggered, this, &MainFrame::UploadLocalRows);
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);

    quickConnectBar_ = new QuickConnectBar(this);
    quickConnectBar_->setMovable(false);
    addToolBar(Qt::TopToolBarArea, standardToolbar_);
    // A row of its own: beside the standard toolbar the bar does not fit the frame's width, and
    // the password, the port and the connect button would go into the overflow menu.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, quickConnectBar_);
    // The handle that shows the buttons a narrow window has no room for.
    for (QToolBar* bar : {standardToolbar_, static_cast<QToolBar*>(quickConnectBar_)}) {
        for (QToolButton* more : bar->findChildren<QToolButton*>("qt_toolbar_ext_button")) {
            more->setAccessibleName("More " + bar->windowTitle() + " Buttons");
        }
    }
    connect(quickConnectBar_, &QuickConnectBar::connectRequested, this, &MainFrame::QuickConnect);
    connect(quickConnectBar_, &QuickConnectBar::hostChanged, this, &MainFrame::FillFromHistory);
    connect(quickConnectBar_, &QuickConnectBar::addSiteRequested, this, &MainFrame::AddSiteFromBar);
}

void MainFrame::BuildMenus() {
    BuildFileMenu();
    viewMenu_ = new ViewMenu(
        menuBar(), {standardToolbar_, quickConnectBar_, statusBar(), leftPane_, queuePane_},
        options_.dataFolder);
    connect(viewMenu_, &ViewMenu::failed, this,
            [this](const QString& text) { ShowError(text.toStdString()); });
    localExplorer_->AttachViewMenu(viewMenu_);
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("Tools1");
    QAction* options = tools->addAction("Global Options", this, &MainFrame::ShowGlobalOptions);
    options->setObjectName("GlobalOptions1");
    windowMenu_ = new WindowMenu(menuBar(), mdiArea_);
    addAction(windowMenu_->CloseAction());
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Check for new version", this,
                    [] { QDesktopServices::openUrl(QUrl(kProductPage)); });
    help->addAction("&About...", this, [this] {
        AboutBox box(this);
        box.exec();
    });
}

void MainFrame::BuildFileMenu() {
    fileMenu_ = menuBar()->addMenu("&File");
    fileMenu_->setObjectName("File1");
    fileNewAction_ =
        fileMenu_->addAction(FrameIcon(kImageNewSite), "&New", siteManager_, &SiteManager::NewSite);
    fileNewAction_->setObjectName("FileNew1");
    fileNewAction_->setShortcut(QKeySequence("Ctrl+N"));
    fileMenu_->addSeparator();
    fileMenu_->addAction(FrameIcon(kImageConnect), "Connect", connectAction_, &QAction::trigger);
    fileMenu_->addAction(FrameIcon(kImageDisconnect), "Disconnect", disconnectAction_,
                         &QAction::trigger);
    fileMenu_->addAction(FrameIcon(kImageUpload), "Upload", uploadAction_, &QAction::trigger);
    QMenu* transfer = fileMenu_->addMenu("Transfer Type");
    auto* group = new QActionGroup(this);
    transferAutoAction_ = transfer->addAction("Auto", this, [this] { SetTransferType("I"); });
    transferAsciiAction_ = transfer->addAction("Ascii", this, [this] { SetTransferType("A"); });
    transferBinaryAction_ = transfer->addAction("Binary", this, [this] { SetTransferType("I"); });
    transferAutoAction_->setObjectName("TransferAuto");
    transferAsciiAction_->setObjectName("TransferAscii");
    transferBinaryAction_->setObjectName("TransferBinary");
    for (QAction* entry : {transferAutoAction_, transferAsciiAction_, transferBinaryAction_}) {
        entry->setCheckable(true);
        group->addAction(entry);
    }
    fileMenu_->addSeparator();
    // Entries on the site manager's selected site.
    fileOpenAction_ = fileMenu_->addAction("Open", siteManager_, &SiteManager::ConnectSelected);
    fileRenameAction_ = fileMenu_->addAction("Rename", this, [this] {
        leftPane_->setCurrentWidget(siteManager_);
        siteManager_->RenameSelected();
    });
    fileDeleteAction_ = fileMenu_->addAction("Delete", siteManager_, &SiteManager::DeleteSelected);
    filePropertiesAction_ =
        fileMenu_->addAction("Properties", siteManager_, &SiteManager::EditSelected);
    fileOpenAction_->setObjectName("FileOpen1");
    fileRenameAction_->setObjectName("FileRename1");
    fileDeleteAction_->setObjectName("FileDelete1");
    filePropertiesAction_->setObjectName("FileProperties1");
    fileMenu_->addSeparator();
    fileMenu_->addAction(FrameIcon(kImageExit), "E&xit", this, &QWidget::close);
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] {
        MarkTransferType();
        const bool site = siteManager_->SelectedSite() != nullptr;
        for (QAction* entry :
             {fileOpenAction_, fileRenameAction_, fileDeleteAction_, filePropertiesAction_}) {
            entry->setEnabled(site);
        }
    });
}

// Saved options are the new defaults at once: the next quick connect uses them, as does the next
// start. The bar shows the saved encryption, over whatever was chosen in it.
void MainFrame::ShowGlobalOptions() {
    GlobalOptionsDialog dialog(options_.dataFolder, this);
    connect(&dialog, &GlobalOptionsDialog::saved, this, [this] {
        ReportLoad(kGlobalOptionsFileName, LoadGlobalOptions(options_.dataFolder, globalSettings_));
        quickConnectBar_->SetEncryption(globalSettings_.Encryption());
    });
    dialog.exec();
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        LoadHosts();
        siteManager_->LoadSiteTree();
    }
}

ConnectionWindow* MainFrame::OpenConnectionWindow(ConnectionFields fields) {
    std::vector<std::string> open;
    for (const ConnectionEntry& entry : windows_) {
        open.push_back(entry.id);
    }
    std::optional<std::string> id = MakeDistinctConnectionId(random_, open);
    if (!id) {
        ShowError("Too many connection windows are open.");
        return nullptr;
    }
    fields.id = *id;
    ConnectionServices services{targets_, workers_, mainTarget_, *this, options_.connection};
    auto* window = new ConnectionWindow(services, std::move(fields));
    const QMdiSubWindow* front = mdiArea_->currentSubWindow();
    const bool frontMaximised = front != nullptr && front->isMaximized();
    QMdiSubWindow* sub = mdiArea_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->windowIcon());
    // The window area's own Close carries Ctrl+F4 where the platform's keys are Windows' (Ctrl+W
    // elsewhere); two actions on one key would trigger neither. The frame's Close keeps it: it
    // closes the active window wherever the focus is.
    if (QMenu* menu = sub->systemMenu()) {
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(windowMenu_->CloseAction()->shortcut()) > 0) {
                action->setShortcuts(keys);
            }
        }
    }
    connect(sub, &QMdiSubWindow::windowStateChanged, window,
            [window](Qt::WindowStates, Qt::WindowStates now) {
                window->ShowTabStrip(now.testFlag(Qt::WindowMaximized));
            });
    windows_.push_back({window->Id(), window});
    PlaceConnectionWindow(sub, window, frontMaximised);
    window->OpenConnection();
    for (const ConnectionEntry& entry : windows_) {
        entry.window->UpdateTabs();
    }
    UpdateTitle();
    return window;
}

void MainFrame::QuickConnect() {
    const QuickConnectFields bar = quickConnectBar_->Fields();
    if (auto problem = QuickConnectProblem(bar)) {
        ShowError(*problem);
        return;
    }
    ConnectionFields fields;
    fields.host = bar.host;
    fields.port = PortNumber(bar.port).value_or(21);
    fields.username = bar.username;
    fields.password = bar.password;
    fields.remember = true;
    fields.connectionType = globalSettings_.ConnectionType();
    fields.transferType = globalSettings_.TransferType();
    fields.folderAfterLogin = globalSettings_.DefaultRemoteFolder();
    fields.encryption = bar.encryption;
    OpenConnectionWindow(std::move(fields));
}

void MainFrame::AddSiteFromBar() {
    const QuickConnectFields bar = quickConnectBar_->Fields();
    if (auto problem = QuickConnectProblem(bar)) {
        ShowError(*problem);
        return;
    }
    siteManager_->AddFromQuickConnect(bar);
}

// A site's connection is not remembered in the quick-connect history: it is stored already.
void MainFrame::ConnectToSite(const TMyTreeNode& site) {
    auto connection = ConnectionOfSite(site);
    if (const auto* problem = std::get_if<std::string>(&connection)) {
        ShowError(*problem);
        return;
    }
    SiteConnection& chosen = std::get<SiteConnection>(connection);
    quickConnectBar_->ShowConnection({chosen.host, chosen.username, chosen.password,
                                      std::to_string(chosen.port), chosen.encryption});
    ConnectionFields fields;
    fields.host = chosen.host;
    fields.port = chosen.port;
    fields.username = chosen.username;
    fields.password = chosen.password;
    fields.remember = false;
    fields.connectionType = chosen.connectionType;
    fields.transferType = chosen.transferType;
    fields.folderAfterLogin = chosen.remoteFolder;
    fields.encryption = chosen.encryption;
    if (OpenConnectionWindow(std::move(fields)) == nullptr) {
        return;
    }
    // The folder the site names for this side: the local list shows it when it is there.
    std::error_code error;
    if (!chosen.localFolder.empty() && std::filesystem::is_directory(chosen.localFolder, error)) {
        localExplorer_->Open(chosen.localFolder);
    }
}

ConnectionWindow* MainFrame::ActiveConnection() const {
    QMdiSubWindow* sub = mdiArea_->activeSubWindow();
    if (sub == nullptr && !mdiArea_->subWindowList().isEmpty()) {
        sub = mdiArea_->currentSubWindow();
    }
    return sub != nullptr ? qobject_cast<ConnectionWindow*>(sub->widget()) : nullptr;
}

void MainFrame::PlaceConnectionWindow(QMdiSubWindow* sub, ConnectionWindow* window,
                                      bool frontMaximised) {
    const QSize area = mdiArea_->viewport()->size();
    // The sub-window's title bar and borders come on top of the window's own size.
    const QSize wanted = window->WantedSize() + (sub->sizeHint() - window->sizeHint());
    const NewWindowSize size =
        NewConnectionWindowSize(static_cast<int>(windows_.size()), frontMaximised, area.width(),
                                area.height(), wanted.width(), wanted.height());
    sub->resize(size.width, size.height);
    if (size.maximised) {
        sub->showMaximized();
        return;
    }
    sub->show();
    // The window area places a new window where it overlaps least, even partly out of sight.
    const QRect placed = sub->geometry();
    const Box inside = KeptInside({placed.x(), placed.y(), placed.width(), placed.height()},
                                  area.width(), area.height());
    sub->move(inside.x, inside.y);
}

QMdiSubWindow* MainFrame::SubWindowOf(ConnectionWindow* window) const {
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (sub->widget() == window) {
            return sub;
        }
    }
    return nullptr;
}

void MainFrame::BringToFront(ConnectionWindow* window) {
    if (QMdiSubWindow* sub = SubWindowOf(window)) {
        mdiArea_->setActiveSubWindow(sub);
        sub->raise();
    }
}

void MainFrame::ChildClosed(const std::string& id) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->id == id) {
            windows_.erase(it);
            break;
        }
    }
    for (const ConnectionEntry& entry : windows_) {
        entry.window->UpdateTabs();
    }
    UpdateTitle();
    UpdateToolbarState();
}

void MainFrame::OnMainMessage(const Message& m) {
    switch (m.id) {
        case UM_CONNECTION_STATE:
            for (const ConnectionEntry& entry : windows_) {
                entry.window->RefreshState();
            }
            UpdateToolbarState();
            break;
        case UM_ASK_OVERWRITE:
            if (m.answer != nullptr) {
                *m.answer = OverwriteDialog::Ask(m.text, this);
            }
            break;
        default:
            break;
    }
}

// The buttons follow the active connection window: Connect when it is not connected, the others
// when it is.
void MainFrame::UpdateToolbarState() {
    ConnectionWindow* active = ActiveConnection();
    const bool connected = active != nullptr && active->Connected();
    connectAction_->setEnabled(!connected);
    disconnectAction_->setEnabled(connected);
    downloadAction_->setEnabled(connected);
    uploadAction_->setEnabled(connected);
}

void MainFrame::UpdateTitle() {
    ConnectionWindow* active = ActiveConnection();
    const QString title = active != nullptr
                              ? QString("%1 - %2").arg(kFrameCaption, active->windowTitle())
                              : QString(kFrameCaption);
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
}

void MainFrame::ShowError(const std::string& text) {
    QMessageBox::critical(this, kErrorCaption, QString::fromStdString(text));
}

void MainFrame::SetTransferType(const std::string& code) {
    globalSettings_.SetTransferType(code);
    MarkTransferType();
}

void MainFrame::MarkTransferType() {
    const std::string code = globalSettings_.TransferType();
    QAction* mark = code == "A" ? transferAsciiAction_
                                : (code == "I" ? transferBinaryAction_ : transferAutoAction_);
    mark->setChecked(true);
}

void MainFrame::LoadHosts() {
    auto hosts = LoadQuickConnectHosts(options_.dataFolder, options_.key);
    if (!hosts.Ok()) {
        ShowError(hosts.status.FullText());
    }
    quickConnectBar_->SetHosts(hosts.value);
}

void MainFrame::FillFromHistory(const QString& host) {
    auto found = FillFromQuickConnect(options_.dataFolder, host.toStdString(), options_.key);
    if (!found.Ok()) {
        std::cerr << kQuickConnectFileName << ": " << found.status.FullText() << std::endl;
        return;
    }
    for (const std::string& warning : found.warnings) {
        std::cerr << kQuickConnectFileName << ": " << warning << std::endl;
    }
    if (found.value) {
        quickConnectBar_->SetFields(*found.value);
    }
}

Result<std::optional<std::string>> MainFrame::StoredTrust(const std::string& host, int port) const {
    return TrustedFingerprint(options_.dataFolder, host, port);
}

Status MainFrame::TrustAlways(const std::string& host, int port, const std::string& fingerprint) {
    return TrustCertificate(options_.dataFolder, host, port, fingerprint);
}

void MainFrame::RememberConnection(const std::string&) {
    auto saved = SaveQuickConnect(options_.dataFolder, quickConnectBar_->Fields(), options_.key);
    if (!saved.Ok()) {
        ShowError(saved.status.FullText());
        return;
    }
    if (saved.value == QuickConnectSaved::kAppended) {
        LoadHosts();
    }
}

namespace {

bool AnySelected(const std::vector<RowSnapshot>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const RowSnapshot& r) { return r.selected; });
}

}  // namespace

// Nothing selected, nothing to transfer: no request and no worker.
void MainFrame::Download(const std::vector<RowSnapshot>& rows, const TransferRequest& request) {
    if (!AnySelected(rows)) {
        return;
    }
    StartedRequest started = StartDownload(queue_, targets_, mainTarget_, rows, request);
    if (started.worker) {
        FollowRequest(started.entry, request, false);
        workers_.Add(started.worker);
    } else if (!started.error.empty()) {
        ShowError(started.error);
    }
}

void MainFrame::Upload(const std::vector<RowSnapshot>& rows, const TransferRequest& request) {
    if (!AnySelected(rows)) {
        return;
    }
    StartedRequest started = StartUpload(queue_, targets_, mainTarget_, rows, request);
    if (started.worker) {
        FollowRequest(started.entry, request, true);
        workers_.Add(started.worker);
    } else if (!started.error.empty()) {
        ShowError(started.error);
    }
}

void MainFrame::FollowRequest(EntryId request, const TransferRequest& details, bool upload) {
    RequestPlace place;
    place.upload = upload;
    place.server = {details.Host, details.Port, details.Username};
    place.localFolder = details.LocalFolder;
    place.remoteFolder = details.RemoteFolder;
    follower_.Follow(request, std::move(place));
    if (!followTimer_->isActive()) {
        followTimer_->start();
    }
}

void MainFrame::ShowWritten(const std::vector<WrittenFolders>& written) {
    if (written.empty() || shutDown_) {
        return;
    }
    const std::string& localFolder = localExplorer_->CurrentFolder();
    if (std::any_of(written.begin(), written.end(),
                    [&](const WrittenFolders& w) { return LocalListFollows(w, localFolder); })) {
        localExplorer_->ReadAgain();
    }
    for (const ConnectionEntry& entry : windows_) {
        const std::shared_ptr<TConfig> settings = entry.window->Settings();
        if (!settings || !entry.window->Connected()) {
            continue;
        }
        const ServerAccount server{settings->Host(), settings->Port(), settings->Username()};
        const std::string folder = entry.window->ShownFolder();
        if (std::any_of(written.begin(), written.end(), [&](const WrittenFolders& w) {
                return RemoteListFollows(w, server, folder);
            })) {
            entry.window->ListAgain();
        }
    }
}

void MainFrame::RemoteColumnWidthSet(int column, int width) {
    KeepUserWidth(remoteColumns_, column, width);
}

std::vector<RowSnapshot> MainFrame::LocalRows() const {
    return localExplorer_->Rows();
}

std::string MainFrame::CurrentLocalFolder() const {
    const std::string& shown = localExplorer_->CurrentFolder();
    return shown.empty() ? currentLocalFolder_ : shown;
}

// The local list's "Upload" and the frame's: into the active connection's current folder.
void MainFrame::UploadLocalRows() {
    if (ConnectionWindow* window = ActiveConnection()) {
        window->UploadItems(LocalRows());
    }
}

// Rows dragged from a connection window's list go to the window they came from, which downloads
// them into the local list's folder.
void MainFrame::DropRemoteRows(const QString& connectionId) {
    const std::string id = connectionId.toStdString();
    for (const ConnectionEntry& entry : windows_) {
        if (entry.id == id) {
            entry.window->DropOnLocal(CurrentLocalFolder());
            return;
        }
    }
}

void MainFrame::ShowInFront() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

WindowLayout MainFrame::ReadLayout() {
    WindowLayout layout;
    const LoadReport report = ReadWindowLayout(options_.dataFolder, layout);
    ReportLoad(kWindowLayoutFileName, report);
    // A window.ini that could not be read stays as it is, for the user to look at.
    keepLayoutFile_ = !report.Ok();
    localExplorer_->SetUserWidths(layout.localColumns);
    remoteColumns_ = layout.remoteColumns;
    return layout;
}

void MainFrame::RestoreLayout(const WindowLayout& layout) {
    const auto bytes = [](const std::optional<std::string>& value) {
        return value ? QByteArray(value->data(), static_cast<qsizetype>(value->size()))
                     : QByteArray();
    };
    if (!restoreGeometry(bytes(layout.geometry))) {
        // The desktop's main screen, wherever the frame would land before it is shown.
        const QScreen* main = QGuiApplication::primaryScreen();
        const QRect available = (main != nullptr ? main : screen())->availableGeometry();
        const Box frame = FirstFrameGeometry(
            {available.x(), available.y(), available.width(), available.height()},
            std::max(standardToolbar_->sizeHint().width(), quickConnectBar_->sizeHint().width()));
        setGeometry(frame.x, frame.y, frame.width, frame.height);
    }
    const PaneSizes panes = FirstPaneSizes(width(), height());
    if (!leftSplitter_->restoreState(bytes(layout.leftSplitter))) {
        leftSplitter_->setSizes({panes.left, panes.windows});
    }
    if (!bottomSplitter_->restoreState(bytes(layout.bottomSplitter))) {
        bottomSplitter_->setSizes({panes.top, panes.bottom});
    }
}

void MainFrame::SaveLayout() {
    if (keepLayoutFile_) {
        return;
    }
    const auto text = [](const QByteArray& value) {
        return std::string(value.constData(), static_cast<std::size_t>(value.size()));
    };
    WindowLayout layout;
    layout.geometry = text(saveGeometry());
    layout.leftSplitter = text(leftSplitter_->saveState());
    layout.bottomSplitter = text(bottomSplitter_->saveState());
    layout.localColumns = localExplorer_->UserWidths();
    layout.remoteColumns = remoteColumns_;
    if (Status saved = SaveWindowLayout(options_.dataFolder, layout); !saved.Ok()) {
        std::cerr << saved.FullText() << std::endl;
    }
}

void MainFrame::closeEvent(QCloseEvent* event) {
    SaveLayout();
    ShutDown();
    event->accept();
}

// Every worker is asked to stop, then the windows they send to go, then each is waited for.
void MainFrame::ShutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    workers_.RequestStopAll();
    targets_.Unregister(mainTarget_);
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        sub->close();
    }
    windows_.clear();
    if (!workers_.WaitAll(kShutdownWait)) {
        std::cerr << "A worker did not end in time." << std::endl;
    }
}

}  // namespace kovra::desktop
