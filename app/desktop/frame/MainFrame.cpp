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
    ToolBar3->SetEncryption(globalSettings_.Encryption());
    viewMenu->Load();
    const std::string chosen = globalSettings_.DefaultLocalFolder();
    std::error_code error;
    currentLocalFolder_ = !chosen.empty() && std::filesystem::is_directory(chosen, error)
                              ? chosen
                              : DocumentsFolder();
    localExplorer->ApplyPreferences(viewMenu->Preferences());
    localExplorer->Open(currentLocalFolder_);
    UpdateToolbarState();
    RestoreLayout(layout);
}

MainFrame::~MainFrame() {
    ShutDown();
    // The views outlive the queue (they go with the frame's widgets): they stop reading it now.
    logModel->Detach();
    queueModel->Detach();
}

void MainFrame::BuildPanes() {
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName("mdiArea");
    mdiArea->setAccessibleName("Connections");
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A maximised sub-window writes its own title into the frame's ("... - [host]", the host
    // twice); the frame keeps to its own.
    connect(this, &QWidget::windowTitleChanged, this, &MainFrame::UpdateTitle);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateTitle();
        UpdateToolbarState();
    });

    Panel1 = new QTabWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAccessibleName("Local Folders and Site Manager");
    localExplorer = new LocalExplorer(Panel1);
    QWidget* localPage = localExplorer;
    localPage->setObjectName("LocalDrives");
    localPage->setAccessibleName("Local Drives");
    connect(localExplorer, &LocalExplorer::uploadRequested, this, &MainFrame::UploadLocalRows);
    connect(localExplorer, &LocalExplorer::remoteRowsDropped, this, &MainFrame::DropRemoteRows);
    siteManager = new SiteManager(options_.dataFolder, options_.key, Panel1);
    connect(siteManager, &SiteManager::connectRequested, this, &MainFrame::ConnectToSite);
    Panel1->addTab(localPage, "Local Drives");
    Panel1->addTab(siteManager, "Site Manager");

    Panel2 = new QTabWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setAccessibleName("Queue and Logs");
    auto* queuePage = new QWidget(Panel2);
    queuePage->setObjectName("Queue");
    queuePage->setAccessibleName("Queue");
    auto* logsPage = new QWidget(Panel2);
    logsPage->setObjectName("Logs");
    logsPage->setAccessibleName("Logs");
    Panel2->addTab(queuePage, "Queue");
    Panel2->addTab(logsPage, "Logs");
    BuildQueuePanes(queuePage, logsPage);

    leftSplitter = new QSplitter(Qt::Horizontal);
    leftSplitter->setObjectName("leftSplitter");
    leftSplitter->addWidget(Panel1);
    leftSplitter->addWidget(mdiArea);
    leftSplitter->setStretchFactor(1, 1);
    bottomSplitter = new QSplitter(Qt::Vertical, this);
    bottomSplitter->setObjectName("bottomSplitter");
    bottomSplitter->addWidget(leftSplitter);
    bottomSplitter->addWidget(Panel2);
    bottomSplitter->setStretchFactor(0, 1);
    setCentralWidget(bottomSplitter);
    // The handles are grips a screen reader names by what they divide.
    leftSplitter->handle(1)->setAccessibleName("Between Local Folders and Connections");
    bottomSplitter->handle(1)->setAccessibleName("Between Connections and Queue");
    leftSplitter->handle(0)->setAccessibleName("Left Edge");
    bottomSplitter->handle(0)->setAccessibleName("Top Edge");

    const int widths[] = {300, 300, 50};
    const char* const names[] = {"Rate", "Time Left", "Status"};
    for (std::size_t i = 0; i < statusPanels.size(); ++i) {
        statusPanels[i] = new QLabel(statusBar());
        statusPanels[i]->setMinimumWidth(widths[i]);
        statusPanels[i]->setAccessibleName(names[i]);
        statusBar()->addWidget(statusPanels[i]);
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
    queueModel = new QueueModel(queue_);
    // The follower hears the queue first and tells the model everything; the model's Detach
    // unsets it as the queue's listener.
    follower_.SetNext(queueModel);
    follower_.SetOnEnded([this] {
        // After the worker's report has returned: reading folders is no work to make it wait on.
        QTimer::singleShot(0, this, [this] { ShowWritten(follower_.Take(false)); });
    });
    queue_.SetListener(&follower_);
    TreeView1 = new QueueView(queueModel, queuePage);
    auto* queueLayout = new QVBoxLayout(queuePage);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    queueLayout->addWidget(TreeView1);
    connect(TreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainFrame::ShowSelectedRate);
    connect(queueModel, &QueueModel::flushed, this, &MainFrame::ShowSelectedRate);

    TreeView3 = new QTreeView(logsPage);
    TreeView3->setObjectName("TreeView3");
    TreeView3->setAccessibleName("Transfer Logs");
    TreeView3->setHeaderHidden(true);
    TreeView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logModel = new TransferLogModel(queue_, *queueModel, TreeView3);
    TreeView3->setModel(logModel);
    connect(logModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (!parent.isValid()) {
            ExpandNewestLog();
        }
    });
    auto* logsLayout = new QVBoxLayout(logsPage);
    logsLayout->setContentsMargins(0, 0, 0, 0);
    logsLayout->addWidget(TreeView3);
}

// Without a selection, what all running requests do together.
void MainFrame::ExpandNewestLog() {
    const int rows = logModel->rowCount();
    if (rows == 0) {
        return;
    }
    // The node opened for the last request closes again, unless the user closed it already.
    if (newestLog_.isValid() && TreeView3->isExpanded(newestLog_)) {
        TreeView3->collapse(newestLog_);
    }
    newestLog_ = logModel->index(rows - 1, 0);
    TreeView3->expand(newestLog_);
}

void MainFrame::ShowSelectedRate() {
    const std::optional<EntryId> selected = TreeView1->SelectedEntry();
    QString rate;
    QString left;
    QString rateCaption = "Rate: ";
    QString leftCaption = "Time left: ";
    if (selected) {
        rate = queueModel->RateOf(*selected);
        left = queueModel->TimeLeftOf(*selected);
    } else {
        rate = queueModel->TotalRate();
        left = queueModel->TotalTimeLeft();
        rateCaption = "Total rate: ";
        leftCaption = "Total time left: ";
    }
    statusPanels[0]->setText(rate.isEmpty() ? QString() : rateCaption + rate);
    statusPanels[1]->setText(left.isEmpty() ? QString() : leftCaption + left);
}

void MainFrame::BuildToolbar() {
    ToolBar2 = new QToolBar("Standard", this);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setIconSize({16, 16});
    ToolBar2->setMovable(false);
    auto button = [this](int image, const char* hint, const char* name) {
        QAction* action = ToolBar2->addAction(FrameIcon(image), hint);
        action->setObjectName(name);
        action->setToolTip(hint);
        return action;
    };
    ToolButton8 = button(kImageFolderClosed, "Site Manager", "ToolButton8");
    ToolButton9 = button(kImageNewSite, "Add a new ftp site", "ToolButton9");
    ConnectToolButton = button(kImageConnect, "Connect", "ConnectToolButton");
    DisconnectToolButton = button(kImageDisconnect, "Disconnect", "DisconnectToolButton");
    ToolBar2->addSeparator();
    UploadToolButton = button(kImageDownload, "Download", "UploadToolButton");
    DownloadToolButton = button(kImageUpload, "Upload", "DownloadToolButton");
    ToolBar2->addSeparator();
    ToolButton6 = button(kImageExit, "Exit", "ToolButton6");
    connect(ToolButton8, &QAction::triggered, this,
            [this] { Panel1->setCurrentWidget(siteManager); });
    connect(ToolButton9, &QAction::triggered, siteManager, &SiteManager::NewSite);

    connect(ConnectToolButton, &QAction::triggered, this, [this] {
        if (ConnectionWindow* window = ActiveConnection()) {
            window->OpenConnection();
        }
    });
    connect(DisconnectToolButton, &QAction::triggered, this, [this] {
        if (ConnectionWindow* window = ActiveConnection()) {
            window->Disconnect();
        }
    });
    connect(UploadToolButton, &QAction::triggered, this, [this] {
        if (ConnectionWindow* window = ActiveConnection()) {
            window->DropOnLocal(CurrentLocalFolder());
        }
    });
    connect(DownloadToolButton, &QAction::triggered, this, &MainFrame::UploadLocalRows);
    connect(ToolButton6, &QAction::triggered, this, &QWidget::close);

    ToolBar3 = new QuickConnectBar(this);
    ToolBar3->setMovable(false);
    addToolBar(Qt::TopToolBarArea, ToolBar2);
    // A row of its own: beside the standard toolbar the bar does not fit the frame's width, and
    // the password, the port and the connect button would go into the overflow menu.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, ToolBar3);
    // The handle that shows the buttons a narrow window has no room for.
    for (QToolBar* bar : {ToolBar2, static_cast<QToolBar*>(ToolBar3)}) {
        for (QToolButton* more : bar->findChildren<QToolButton*>("qt_toolbar_ext_button")) {
            more->setAccessibleName("More " + bar->windowTitle() + " Buttons");
        }
    }
    connect(ToolBar3, &QuickConnectBar::connectRequested, this, &MainFrame::QuickConnect);
    connect(ToolBar3, &QuickConnectBar::hostChanged, this, &MainFrame::FillFromHistory);
    connect(ToolBar3, &QuickConnectBar::addSiteRequested, this, &MainFrame::AddSiteFromBar);
}

void MainFrame::BuildMenus() {
    BuildFileMenu();
    viewMenu = new ViewMenu(menuBar(), {ToolBar2, ToolBar3, statusBar(), Panel1, Panel2},
                            options_.dataFolder);
    connect(viewMenu, &ViewMenu::failed, this,
            [this](const QString& text) { ShowError(text.toStdString()); });
    localExplorer->AttachViewMenu(viewMenu);
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("Tools1");
    QAction* options = tools->addAction("Global Options", this, &MainFrame::ShowGlobalOptions);
    options->setObjectName("GlobalOptions1");
    windowMenu = new WindowMenu(menuBar(), mdiArea);
    addAction(windowMenu->closeWindow);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Check for new version", this,
                    [] { QDesktopServices::openUrl(QUrl(kProductPage)); });
    help->addAction("&About...", this, [this] {
        AboutBox box(this);
        box.exec();
    });
}

void MainFrame::BuildFileMenu() {
    fileMenu = menuBar()->addMenu("&File");
    FileNew1 =
        fileMenu->addAction(FrameIcon(kImageNewSite), "&New", siteManager, &SiteManager::NewSite);
    FileNew1->setObjectName("FileNew1");
    FileNew1->setShortcut(QKeySequence("Ctrl+N"));
    fileMenu->addSeparator();
    fileMenu->addAction(FrameIcon(kImageConnect), "Connect", ConnectToolButton, &QAction::trigger);
    fileMenu->addAction(FrameIcon(kImageDisconnect), "Disconnect", DisconnectToolButton,
                        &QAction::trigger);
    fileMenu->addAction(FrameIcon(kImageUpload), "Upload", DownloadToolButton, &QAction::trigger);
    QMenu* transfer = fileMenu->addMenu("Transfer Type");
    auto* group = new QActionGroup(this);
    transferAuto = transfer->addAction("Auto", this, [this] { SetTransferType("I"); });
    transferAscii = transfer->addAction("Ascii", this, [this] { SetTransferType("A"); });
    transferBinary = transfer->addAction("Binary", this, [this] { SetTransferType("I"); });
    for (QAction* entry : {transferAuto, transferAscii, transferBinary}) {
        entry->setCheckable(true);
        group->addAction(entry);
    }
    fileMenu->addSeparator();
    // Entries on the site manager's selected site.
    FileOpen1 = fileMenu->addAction("Open", siteManager, &SiteManager::ConnectSelected);
    FileRename1 = fileMenu->addAction("Rename", this, [this] {
        Panel1->setCurrentWidget(siteManager);
        siteManager->RenameSelected();
    });
    FileDelete1 = fileMenu->addAction("Delete", siteManager, &SiteManager::DeleteSelected);
    FileProperties1 = fileMenu->addAction("Properties", siteManager, &SiteManager::EditSelected);
    FileOpen1->setObjectName("FileOpen1");
    FileRename1->setObjectName("FileRename1");
    FileDelete1->setObjectName("FileDelete1");
    FileProperties1->setObjectName("FileProperties1");
    fileMenu->addSeparator();
    fileMenu->addAction(FrameIcon(kImageExit), "E&xit", this, &QWidget::close);
    connect(fileMenu, &QMenu::aboutToShow, this, [this] {
        MarkTransferType();
        const bool site = siteManager->SelectedSite() != nullptr;
        for (QAction* entry : {FileOpen1, FileRename1, FileDelete1, FileProperties1}) {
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
        ToolBar3->SetEncryption(globalSettings_.Encryption());
    });
    dialog.exec();
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        LoadHosts();
        siteManager->LoadSiteTree();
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
    const QMdiSubWindow* front = mdiArea->currentSubWindow();
    const bool frontMaximised = front != nullptr && front->isMaximized();
    QMdiSubWindow* sub = mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->windowIcon());
    // The window area's own Close carries Ctrl+F4 where the platform's keys are Windows' (Ctrl+W
    // elsewhere); two actions on one key would trigger neither. The frame's Close keeps it: it
    // closes the active window wherever the focus is.
    if (QMenu* menu = sub->systemMenu()) {
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(windowMenu->closeWindow->shortcut()) > 0) {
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
    const QuickConnectFields bar = ToolBar3->Fields();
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
    const QuickConnectFields bar = ToolBar3->Fields();
    if (auto problem = QuickConnectProblem(bar)) {
        ShowError(*problem);
        return;
    }
    siteManager->AddFromQuickConnect(bar);
}

// A site's connection is not remembered in the quick-connect history: it is stored already.
void MainFrame::ConnectToSite(const TMyTreeNode& site) {
    auto connection = ConnectionOfSite(site);
    if (const auto* problem = std::get_if<std::string>(&connection)) {
        ShowError(*problem);
        return;
    }
    SiteConnection& chosen = std::get<SiteConnection>(connection);
    ToolBar3->ShowConnection({chosen.host, chosen.username, chosen.password,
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
        localExplorer->Open(chosen.localFolder);
    }
}

ConnectionWindow* MainFrame::ActiveConnection() const {
    QMdiSubWindow* sub = mdiArea->activeSubWindow();
    if (sub == nullptr && !mdiArea->subWindowList().isEmpty()) {
        sub = mdiArea->currentSubWindow();
    }
    return sub != nullptr ? qobject_cast<ConnectionWindow*>(sub->widget()) : nullptr;
}

void MainFrame::PlaceConnectionWindow(QMdiSubWindow* sub, ConnectionWindow* window,
                                      bool frontMaximised) {
    const QSize area = mdiArea->viewport()->size();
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
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        if (sub->widget() == window) {
            return sub;
        }
    }
    return nullptr;
}

void MainFrame::BringToFront(ConnectionWindow* window) {
    if (QMdiSubWindow* sub = SubWindowOf(window)) {
        mdiArea->setActiveSubWindow(sub);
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
    ConnectToolButton->setEnabled(!connected);
    DisconnectToolButton->setEnabled(connected);
    UploadToolButton->setEnabled(connected);
    DownloadToolButton->setEnabled(connected);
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
    QAction* mark = code == "A" ? transferAscii : (code == "I" ? transferBinary : transferAuto);
    mark->setChecked(true);
}

void MainFrame::LoadHosts() {
    auto hosts = LoadQuickConnectHosts(options_.dataFolder, options_.key);
    if (!hosts.Ok()) {
        ShowError(hosts.status.FullText());
    }
    ToolBar3->SetHosts(hosts.value);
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
        ToolBar3->SetFields(*found.value);
    }
}

Result<std::optional<std::string>> MainFrame::StoredTrust(const std::string& host, int port) const {
    return TrustedFingerprint(options_.dataFolder, host, port);
}

Status MainFrame::TrustAlways(const std::string& host, int port, const std::string& fingerprint) {
    return TrustCertificate(options_.dataFolder, host, port, fingerprint);
}

void MainFrame::RememberConnection(const std::string&) {
    auto saved = SaveQuickConnect(options_.dataFolder, ToolBar3->Fields(), options_.key);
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
    const std::string& localFolder = localExplorer->CurrentFolder();
    if (std::any_of(written.begin(), written.end(),
                    [&](const WrittenFolders& w) { return LocalListFollows(w, localFolder); })) {
        localExplorer->ReadAgain();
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
    return localExplorer->Rows();
}

std::string MainFrame::CurrentLocalFolder() const {
    const std::string& shown = localExplorer->CurrentFolder();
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
    localExplorer->SetUserWidths(layout.localColumns);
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
            std::max(ToolBar2->sizeHint().width(), ToolBar3->sizeHint().width()));
        setGeometry(frame.x, frame.y, frame.width, frame.height);
    }
    const PaneSizes panes = FirstPaneSizes(width(), height());
    if (!leftSplitter->restoreState(bytes(layout.leftSplitter))) {
        leftSplitter->setSizes({panes.left, panes.windows});
    }
    if (!bottomSplitter->restoreState(bytes(layout.bottomSplitter))) {
        bottomSplitter->setSizes({panes.top, panes.bottom});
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
    layout.leftSplitter = text(leftSplitter->saveState());
    layout.bottomSplitter = text(bottomSplitter->saveState());
    layout.localColumns = localExplorer->UserWidths();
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
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        sub->close();
    }
    windows_.clear();
    if (!workers_.WaitAll(kShutdownWait)) {
        std::cerr << "A worker did not end in time." << std::endl;
    }
}

}  // namespace kovra::desktop
