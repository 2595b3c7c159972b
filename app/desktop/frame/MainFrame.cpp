/*
 * Builds the main window and runs its life: the constructor assembles panes, toolbar and menus,
 * then reads the layout, global options and local folder, and last the pending transfers. Quick
 * connect and stored sites both lead to OpenConnectionWindow, which keeps windows_ in step with
 * the window area. Trust, host-key and history requests from connection windows go to the stores
 * in the data folder. Closing runs ShutDown once: pending requests are kept, workers are asked to
 * stop, windows close, and then each worker is waited for.
 */
#include "frame/MainFrame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <iostream>

#include "ConnectionIds.h"
#include "QuickConnectAddress.h"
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
#include "queue/TransferLogModel.h"
#include "settings/GlobalOptions.h"
#include "settings/KnownHostsStore.h"
#include "settings/QuickConnectHistory.h"
#include "settings/TrustStore.h"
#include "sites/SiteManager.h"

namespace kovra::desktop {
namespace {

constexpr char kFrameCaption[] = "Kovra FTP";
constexpr char kErrorCaption[] = "Error";
// Every worker stops within its own bounded steps once asked.
constexpr std::chrono::seconds kShutdownWait{30};

// Falls back to the home folder when the platform gives no documents folder or names one that does
// not exist.
std::string DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return folder.toStdString();
}

// Writes only to standard error. A failed status and every warning are both printed, so warnings
// still appear after a failure.
void ReportLoad(const char* file, const LoadReport& report) {
    if (!report.Ok()) {
        std::cerr << file << ": " << report.status.FullText() << std::endl;
    }
    for (const std::string& warning : report.warnings) {
        std::cerr << file << ": " << warning << std::endl;
    }
}

}  // namespace

// random_ is seeded from random_device, so connection ids differ from one run to the next.
MainFrame::MainFrame(FrameOptions options)
    : options_(std::move(options)), random_(std::random_device{}()) {
    setObjectName("MainForm");
    setWindowTitle(kFrameCaption);
    setWindowIcon(ApplicationIcon());
    InstallStackAccessibility();
    // Worker reports sent to mainTarget_ reach OnMainReport until ShutDown unregisters it.
    mainTarget_ = targets_.Register([this](const WorkerReport& r) { OnMainReport(r); });

    BuildPanes();
    BuildToolbar();
    BuildMenus();
    if (options_.splash) {
        AboutBox::ShowSplash();
    }
    // ReadLayout hands column widths to localExplorer_, so it must come after BuildPanes.
    // RestoreLayout is kept for later, once the options and folder are set.
    const WindowLayout layout = ReadLayout();
    ReportLoad(kGlobalOptionsFileName, LoadGlobalOptions(options_.dataFolder, defaults_));
    // Runs after the options are loaded: limits_ is built empty, and transfers only get caps from
    // here.
    ApplySpeedLimits();
    quickConnectBar_->SetEncryption(defaults_.encryption);
    viewMenu_->Load();
    const std::string chosen = defaults_.defaultLocalFolder;
    // The error_code overload makes a failed check count as "not a folder" instead of throwing. An
    // empty or missing defaultLocalFolder leads to DocumentsFolder().
    std::error_code error;
    currentLocalFolder_ = !chosen.empty() && std::filesystem::is_directory(chosen, error)
                              ? chosen
                              : DocumentsFolder();
    localExplorer_->ApplyPreferences(viewMenu_->Preferences());
    localExplorer_->Open(currentLocalFolder_);
    UpdateToolbarState();
    RestoreLayout(layout);
    // Last step: the queue view and panes it fills all exist by now.
    LoadPendingTransfers();
}

// If closeEvent already ran ShutDown, the shutDown_ guard makes this call do nothing.
MainFrame::~MainFrame() {
    ShutDown();
    // The views outlive the queue (they go with the frame's widgets): they stop reading it now.
    transferLogModel_->Detach();
    queueModel_->Detach();
}

// Saved options are the new defaults at once: the next quick connect uses them, as does the next
// start. The bar shows the saved encryption, over whatever was chosen in it.
void MainFrame::ShowGlobalOptions() {
    // The dialog is modal and on the stack. saved can fire more than once per dialog (Apply, then
    // Ok), and each time the options are read again.
    GlobalOptionsDialog dialog(options_.dataFolder, this);
    connect(&dialog, &GlobalOptionsDialog::saved, this, [this] {
        ReportLoad(kGlobalOptionsFileName, LoadGlobalOptions(options_.dataFolder, defaults_));
        ApplySpeedLimits();  // running transfers take the new caps at once
        quickConnectBar_->SetEncryption(defaults_.encryption);
    });
    dialog.exec();
}

// The options hold KiB/s, and limits_ takes bytes. For example, 100 becomes 102400, and 0 stays 0.
// The int64 constant keeps the product in 64 bits.
void MainFrame::ApplySpeedLimits() {
    constexpr std::int64_t kKiB = 1024;
    limits_->download.Set(defaults_.transfers.downloadLimit * kKiB);
    limits_->upload.Set(defaults_.transfers.uploadLimit * kKiB);
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        LoadHosts();
        siteManager_->LoadSiteTree();
        // In front of the shown frame, once its first events are through.
        QTimer::singleShot(0, this, &MainFrame::OfferPendingTransfers);
    }
}

// The ids of all open windows are passed in, so the new id is distinct from them. When no distinct
// id can be made, the user is told and nullptr is returned, with nothing registered.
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
    // Read before addSubWindow, so it describes the window that was in front before the new one
    // came.
    const QMdiSubWindow* front = mdiArea_->currentSubWindow();
    const bool frontMaximised = front != nullptr && front->isMaximized();
    QMdiSubWindow* sub = mdiArea_->addSubWindow(window);
    // Closing the sub-window deletes it together with the ConnectionWindow it holds.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->windowIcon());
    // The window area's own Close carries Ctrl+F4 where the platform's keys are Windows' (Ctrl+W
    // elsewhere); two actions on one key would trigger neither. The frame's Close keeps it: it
    // closes the active window wherever the focus is.
    if (QMenu* menu = sub->systemMenu()) {
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            // removeAll returns how many were removed. Only actions that actually held the frame's
            // Close key get their shortcuts rewritten.
            if (keys.removeAll(windowMenu_->CloseAction()->shortcut()) > 0) {
                action->setShortcuts(keys);
            }
        }
    }
    // The tab strip is shown only while this sub-window is maximised.
    connect(sub, &QMdiSubWindow::windowStateChanged, window,
            [window](Qt::WindowStates, Qt::WindowStates now) {
                window->ShowTabStrip(now.testFlag(Qt::WindowMaximized));
            });
    // Registered before placing and opening, so the window already counts in windows_. Then every
    // window refreshes its tabs, so all of them list the new one.
    windows_.push_back({window->Id(), window});
    PlaceConnectionWindow(sub, window, frontMaximised);
    window->OpenConnection();
    for (const ConnectionEntry& entry : windows_) {
        entry.window->UpdateTabs();
    }
    UpdateTitle();
    return window;
}

// There are two checks: the address must resolve, then QuickConnectProblem. The first failure
// shows its message and returns nullopt.
std::optional<QuickConnectFields> MainFrame::CheckedBar() {
    auto resolved = ResolveQuickConnectAddress(quickConnectBar_->Fields());
    if (const auto* problem = std::get_if<std::string>(&resolved)) {
        ShowError(*problem);
        return std::nullopt;
    }
    const QuickConnectFields& bar = std::get<QuickConnectFields>(resolved);
    // The bar shows what connects, and the history remembers that rather than the address.
    if (bar != quickConnectBar_->Fields()) {
        quickConnectBar_->ShowConnection(bar);
    }
    if (auto problem = QuickConnectProblem(bar)) {
        ShowError(*problem);
        return std::nullopt;
    }
    return bar;
}

void MainFrame::QuickConnect() {
    const std::optional<QuickConnectFields> bar = CheckedBar();
    if (!bar) {
        return;
    }
    ConnectionFields fields;
    fields.settings = ConnectionOfBar(*bar, defaults_, options_.dataFolder);
    // Marked to be remembered, unlike site connections.
    fields.remember = true;
    OpenConnectionWindow(std::move(fields));
}

void MainFrame::AddSiteFromBar() {
    if (const std::optional<QuickConnectFields> bar = CheckedBar()) {
        siteManager_->AddFromQuickConnect(*bar);
    }
}

// A site's connection is not remembered in the quick-connect history: it is stored already.
void MainFrame::ConnectToSite(const SiteRecord& site) {
    auto connection = ConnectionOfSite(site, options_.dataFolder);
    if (const auto* problem = std::get_if<std::string>(&connection)) {
        ShowError(*problem);
        return;
    }
    SiteConnection& chosen = std::get<SiteConnection>(connection);
    const ConnectionSettings& settings = chosen.settings;
    // The bar gets the plain password and the port as text. The fields come from the stored site,
    // not from what was typed.
    quickConnectBar_->ShowConnection({settings.host, settings.user, settings.password.Reveal(),
                                      std::to_string(settings.port), settings.encryption,
                                      settings.protocol});
    ConnectionFields fields;
    fields.settings = settings;
    fields.remember = false;
    // With no window opened, the local list stays where it was.
    if (OpenConnectionWindow(std::move(fields)) == nullptr) {
        return;
    }
    // The folder the site names for this side: the local list shows it when it is there.
    std::error_code error;
    if (!chosen.localFolder.empty() && std::filesystem::is_directory(chosen.localFolder, error)) {
        localExplorer_->Open(chosen.localFolder);
    }
}

// activeSubWindow is null while the frame itself is not active. Then the current sub-window stands
// in, provided any exist. A widget that is not a ConnectionWindow gives nullptr.
ConnectionWindow* MainFrame::ActiveConnection() const {
    QMdiSubWindow* sub = mdiArea_->activeSubWindow();
    if (sub == nullptr && !mdiArea_->subWindowList().isEmpty()) {
        sub = mdiArea_->currentSubWindow();
    }
    return sub != nullptr ? qobject_cast<ConnectionWindow*>(sub->widget()) : nullptr;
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

// Only the first entry with that id is removed. An unknown id leaves the list unchanged, but tabs,
// title and toolbar are still refreshed.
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

// Only overwrite questions are handled here. The modal dialog writes the answer through the
// pointer before this returns, and a question with a null answer is ignored.
void MainFrame::OnMainReport(const WorkerReport& report) {
    if (const auto* question = std::get_if<report::OverwriteQuestion>(&report)) {
        if (question->answer != nullptr) {
            *question->answer = OverwriteDialog::Ask(question->name, this, question->canResume);
        }
    }
}

void MainFrame::ConnectionStateChanged() {
    UpdateToolbarState();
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

// The title is "Kovra FTP - <active window title>", or just the caption when no connection window
// is open. It is set only when it differs, to avoid needless title changes.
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

// The bar's host list is still filled after a reported error, with whatever value the load
// returned.
void MainFrame::LoadHosts() {
    auto hosts = LoadQuickConnectHosts(options_.dataFolder, options_.key);
    if (!hosts.Ok()) {
        ShowError(hosts.status.FullText());
    }
    quickConnectBar_->SetHosts(hosts.value);
}

// Problems go only to standard error, with no message box. The bar changes only when the history
// holds an entry for the host.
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

Status MainFrame::TrustHostKeyAlways(const std::string& knownHostsEntry) {
    return TrustHostKey(options_.dataFolder, knownHostsEntry);
}

// The id is ignored. What gets saved is the bar's fields at the moment of the call. The host list
// is reloaded only when a new entry was appended.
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

// showNormal undoes a minimise. raise and activateWindow then bring the frame in front of other
// windows.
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

// The layout is saved before ShutDown closes the connection windows. The close is always accepted.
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
    // Before any worker is stopped: the ends that stopping causes must not drop their requests.
    KeepPendingForNextStart();
    // The flag is set only after the pending requests are kept, so a later call cannot skip that
    // step.
    shutDown_ = true;
    workers_.RequestStopAll();
    // After this, worker reports no longer reach OnMainReport. An overwrite question that comes in
    // during shutdown gets no dialog.
    targets_.Unregister(mainTarget_);
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        sub->close();
    }
    // windows_ is emptied whatever the closes did, so the list holds no windows that are gone.
    windows_.clear();
    // Waits up to kShutdownWait (30 s) for all workers. A worker that is still running only leads
    // to a message, and shutdown goes on.
    if (!workers_.WaitAll(kShutdownWait)) {
        std::cerr << "A worker did not end in time." << std::endl;
    }
    // A request that got done while the program closed has nothing left to resume.
    if (pending_.Changed()) {
        // true writes at once rather than waiting for the write interval.
        WriteQueue(true);
    }
}

}  // namespace kovra::desktop
