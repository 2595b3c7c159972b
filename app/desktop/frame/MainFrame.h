#pragma once
// The main window: the frame that holds the connection windows, the local and site panes, the
// queue and log panes, the menus, the standard toolbar and the quick-connect bar. It owns the
// connection windows' list, the global settings, the view preferences and the transfer queue, and
// it is the main window that workers send to.

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PendingTransfers.h"
#include "TransferFollower.h"
#include "connection/ConnectionHost.h"
#include "connection/ConnectionWindow.h"
#include "core/WorkerReports.h"
#include "core/Workers.h"
#include "frame/QtUiThread.h"
#include "settings/ConnectionDefaults.h"
#include "settings/KeyStore.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteRecord.h"
#include "settings/WindowLayout.h"
#include "transfer/TransferQueue.h"
#include "transfer/TransferWorker.h"

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeView;

namespace kovra::desktop {

class LocalExplorer;
class QueueModel;
class QueueView;
class TransferLogModel;
class QuickConnectBar;
class SiteManager;
class ViewMenu;
class WindowMenu;

struct FrameOptions {
    // sites.dat, gc.dat, qc.dat, gen.dat, window.ini and queue.dat
    std::filesystem::path dataFolder;
    ExchangeKey key;
    bool splash = true;
    ConnectionWorkerOptions connection;  // for every connection window
};

class MainFrame : public QMainWindow, public ConnectionHost {
    Q_OBJECT

  public:
    explicit MainFrame(FrameOptions options);
    ~MainFrame() override;

    // ConnectionHost
    const std::vector<ConnectionEntry>& ConnectionWindows() const override { return windows_; }
    void BringToFront(ConnectionWindow* window) override;
    void RememberConnection(const std::string& id) override;
    void ChildClosed(const std::string& id) override;
    void ConnectionStateChanged() override;
    std::string CurrentLocalFolder() const override;
    void Download(const std::vector<RowSnapshot>& rows, const TransferRoute& request) override;
    void Upload(const std::vector<RowSnapshot>& rows, const TransferRoute& request) override;
    std::vector<RowSnapshot> LocalRows() const override;
    Result<std::optional<std::string>> StoredTrust(const std::string& host,
                                                   int port) const override;
    Status TrustAlways(const std::string& host, int port, const std::string& fingerprint) override;
    Status TrustHostKeyAlways(const std::string& knownHostsEntry) override;
    const std::vector<int>& RemoteColumnWidths() const override { return remoteColumns_; }
    void RemoteColumnWidthSet(int column, int width) override;

    // Opens a connection window for the fields and registers it (quick connect, site manager).
    ConnectionWindow* OpenConnectionWindow(ConnectionFields fields);
    // The quick-connect bar's command: the four checks, then a new connection window.
    void QuickConnect();
    ConnectionWindow* ActiveConnection() const;
    // Shows the frame in its normal state in front (a second start of the program asks for it).
    void ShowInFront();
    // Asks every worker to stop, without waiting (the first step of closing). The requests they
    // stop are kept in queue.dat first, for the next start.
    void StopWorkers();

    // The quick connections' defaults from the global options, as the transfer-type menu changed
    // them.
    const ConnectionDefaults& Defaults() const { return defaults_; }
    TransferQueue& Queue() { return queue_; }
    const std::filesystem::path& DataFolder() const { return options_.dataFolder; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildPanes();
    void BuildQueuePanes(QWidget* queuePage, QWidget* logsPage);
    // The status bar tells the rate and time left of the selected entry's request.
    void ShowSelectedRate();
    void BuildToolbar();
    void BuildMenus();
    void BuildFileMenu();
    void OnMainReport(const WorkerReport& report);
    void UpdateToolbarState();
    void UploadLocalRows();
    void DropRemoteRows(const QString& connectionId);
    void UpdateTitle();
    void ShowGlobalOptions();
    void ApplySpeedLimits();
    // The bar's values with an address in the host box taken apart (and shown so), when they pass
    // the checks; nothing after the message of the first that fails.
    std::optional<QuickConnectFields> CheckedBar();
    // The quick-connect bar's "Add Site to Site Manager": the bar's checks, then the dialog.
    void AddSiteFromBar();
    // A connection window for a stored site, its values shown in the quick-connect bar.
    void ConnectToSite(const SiteRecord& site);
    void SetTransferType(const std::string& code);
    void MarkTransferType();
    void LoadHosts();
    void FillFromHistory(const QString& host);
    void ShowError(const std::string& text);
    // Reads window.ini: the column widths now, the rest for RestoreLayout.
    WindowLayout ReadLayout();
    // The saved size and place; without them, the first start's.
    void RestoreLayout(const WindowLayout& layout);
    void SaveLayout();
    // A new connection window: maximised when it is the only one or joins a maximised one, else as
    // large as its rows and columns want.
    void PlaceConnectionWindow(QMdiSubWindow* sub, ConnectionWindow* window, bool frontMaximised);
    // The Logs page opens the node of the request added last.
    void ExpandNewestLog();
    // The lists show what the followed requests wrote: the local list when a download wrote into
    // its folder or below it, and each connection window whose folder an upload to its server
    // wrote into.
    void FollowRequest(EntryId request, const TransferRoute& details, bool upload);
    void ShowWritten(const std::vector<WrittenFolders>& written);
    void ShutDown();
    QMdiSubWindow* SubWindowOf(ConnectionWindow* window) const;

    // Requests that outlive the program (MainFramePending.cpp).
    // The options every request gets: the Retries setting, and resume for a request that goes on
    // from an earlier run.
    TransferOptions RequestOptions(ExistingFiles existing) const;
    // Starts a request of those items, kept in queue.dat until it ends.
    void StartTransfer(bool upload, std::vector<TransferItem> items, const TransferRoute& route,
                       ExistingFiles existing);
    // Reads queue.dat into interrupted rows; a damaged file is told once the frame shows.
    void LoadPendingTransfers();
    // "N transfers did not finish. Resume them now?", once the frame shows.
    void OfferPendingTransfers();
    void ResumeInterrupted(const std::vector<EntryId>& requests);
    void DiscardInterrupted(const std::vector<EntryId>& requests);
    // queue.dat is written soon after a change, at most once an interval.
    void ScheduleQueueWrite();
    void WriteQueue(bool now);
    // Closing: what runs now is kept for the next start before anything is stopped.
    void KeepPendingForNextStart();

    FrameOptions options_;
    QtUiThread ui_;
    Windows targets_{ui_};
    WindowId mainTarget_ = kNoWindow;
    Workers workers_;
    TransferQueue queue_;
    // Between the queue and the queue view's model: tells which folders the requests wrote.
    TransferFollower follower_{queue_};
    // After the follower: the requests not ended, for queue.dat.
    PendingTransfers pending_{queue_};
    QTimer* queueWriteTimer_ = nullptr;
    std::string queueLoadProblem_;  // queue.dat could not be read: told once the frame shows
    bool pendingOffered_ = false;
    // While requests run: the lists show what they wrote at most once a second.
    QTimer* followTimer_ = nullptr;
    QPersistentModelIndex newestLog_;  // the log node opened for the user
    std::vector<int> remoteColumns_;   // widths the user set, for the next connection windows
    ConnectionDefaults defaults_;
    // The caps every transfer of the program shares, as the Global Options set them.
    std::shared_ptr<SpeedLimits> limits_ = std::make_shared<SpeedLimits>();
    std::string currentLocalFolder_;  // where the local list starts
    std::vector<ConnectionEntry> windows_;
    std::mt19937 random_;
    bool shownOnce_ = false;
    bool shutDown_ = false;
    bool keepLayoutFile_ = false;  // window.ini could not be read: it is not replaced

    // The controls; their object names are the ones the tests and assistive tools know.
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* standardToolbar_ = nullptr;
    QuickConnectBar* quickConnectBar_ = nullptr;
    QTabWidget* leftPane_ = nullptr;
    LocalExplorer* localExplorer_ = nullptr;  // the "Local Drives" page
    SiteManager* siteManager_ = nullptr;      // the "Site Manager" page
    QTabWidget* queuePane_ = nullptr;
    QueueView* queueView_ = nullptr;        // the "Queue" page
    QTreeView* transferLogView_ = nullptr;  // the "Logs" page
    QueueModel* queueModel_ = nullptr;
    TransferLogModel* transferLogModel_ = nullptr;
    QSplitter* leftSplitter_ = nullptr;
    QSplitter* bottomSplitter_ = nullptr;
    std::array<QLabel*, 3> statusPanels_{};
    QAction* siteManagerAction_ = nullptr;
    QAction* newSiteAction_ = nullptr;
    QAction* connectAction_ = nullptr;
    QAction* disconnectAction_ = nullptr;
    // The form named these two the other way round; their object names keep its names.
    QAction* downloadAction_ = nullptr;  // "Download", object name "UploadToolButton"
    QAction* uploadAction_ = nullptr;    // "Upload", object name "DownloadToolButton"
    QAction* exitAction_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* fileNewAction_ = nullptr;
    QAction* fileOpenAction_ = nullptr;
    QAction* fileRenameAction_ = nullptr;
    QAction* fileDeleteAction_ = nullptr;
    QAction* filePropertiesAction_ = nullptr;
    ViewMenu* viewMenu_ = nullptr;
    WindowMenu* windowMenu_ = nullptr;
    QAction* transferAutoAction_ = nullptr;
    QAction* transferAsciiAction_ = nullptr;
    QAction* transferBinaryAction_ = nullptr;
};

}  // namespace kovra::desktop
