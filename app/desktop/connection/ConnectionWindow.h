#pragma once
// A connection window: the remote list, the remote path, the connection's log and its status bar,
// with the connection worker that holds the control connection. Gestures become requests posted
// to the worker; the worker's reports arrive as messages handled here on the GUI thread.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connection/ConnectionHost.h"
#include "core/ConnectionSettings.h"
#include "core/ConnectionWorker.h"
#include "core/HostKeyInfo.h"
#include "core/NameCharset.h"
#include "core/WorkerReports.h"
#include "shared/ViewPlace.h"
#include "transfer/TransferRoute.h"

class QLabel;
class QLineEdit;
class QMenu;
class QTabBar;
class QToolBar;
class QToolButton;
class QStatusBar;
class QAction;

namespace kovra::desktop {

class ChmodPanel;
class LogView;
class MkdirPanel;
class RemoteListModel;
class RemoteListView;

// What the creator sets before the connection opens.
struct ConnectionFields {
    // The server and how to log in; its trusted fingerprint, when set, is the one the user
    // accepted for this window.
    ConnectionSettings settings;
    std::string id;
    bool remember = false;  // quick connections ask to be remembered after login
};

struct ConnectionServices {
    Windows& windows;
    Workers& workers;
    WindowId mainWindow;
    ConnectionHost& host;
    ConnectionWorkerOptions options;
};

class ConnectionWindow : public QWidget {
    Q_OBJECT

  public:
    ConnectionWindow(ConnectionServices services, ConnectionFields fields,
                     QWidget* parent = nullptr);
    ~ConnectionWindow() override;

    const std::string& Id() const { return fields_.id; }
    const ConnectionFields& Fields() const { return fields_; }
    // The settings the current connection was opened with; nothing before the first open.
    const std::optional<ConnectionSettings>& Settings() const { return connection_; }
    // As the worker last reported.
    bool Connected() const { return connected_; }
    bool Protected() const { return dataProtected_; }
    // The folder the server stands in, as the worker last reported (the server's bytes); empty
    // before.
    const std::string& RemoteFolder() const { return remoteFolder_; }
    // True when the worker has handled every request so far (or there is none).
    bool Idle() const { return !worker_ || worker_->WaitUntilIdle(std::chrono::milliseconds(0)); }

    // From the main window: a fresh settings record and worker (the old worker is stopped).
    void OpenConnection();
    void Disconnect();
    // Rebuilds the tab strip from the main window's list, after the current event.
    void UpdateTabs();
    // A drop of this window's rows on the local list: download them into that folder.
    void DropOnLocal(const std::string& localFolder);
    // The local list's "Upload": upload those rows into the current remote folder.
    void UploadItems(const std::vector<RowSnapshot>& rows);
    // The state text again after the connection state changed.
    void RefreshState();
    // Lists the shown folder again (as F5 does), keeping the selection and the scroll position
    // where the rows are still there; while a name is being edited, once the edit has ended.
    void ListAgain();
    // The folder the list shows; empty before the first listing.
    std::string ShownFolder() const;
    // The size that shows the path, at least kFirstListRows rows of the list, the log and the
    // status bar, and the list's columns.
    QSize WantedSize() const;
    // Closes the window as its title bar's close button does.
    void CloseWindow();
    // The selected rows and every other row, as a worker or the main window reads them.
    std::vector<RowSnapshot> Rows() const;
    // The tab strip shows exactly while the window is maximised.
    void ShowTabStrip(bool maximised);

    // The list's rows as the list shows them (for the tests and the frame's checks).
    RemoteListModel* Model() const { return remoteModel_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void BuildPopupMenu();
    // The columns' first widths, or the ones the user set.
    void SizeColumns();
    void OnReport(const WorkerReport& report);
    void OnLoggedIn();
    void OnFolder(const report::FolderChanged& folder);
    // A name or path the user typed, in the server's character set; nothing (and the user told
    // why, in the log and the status bar) when it has a character the set cannot write.
    std::optional<std::string> ServerName(const std::string& typed);
    void OnListingStarted();
    void OnOutcome(const OperationOutcome& outcome);
    // The fingerprint this connection trusts: the window's own, else the stored one.
    std::string TrustedFingerprint();
    // After a login refused over an untrusted certificate: the question, then a new connection
    // when the person trusts it.
    void AskToTrust(const platform::CertificateInfo& certificate, const std::string& problem);
    // The same for an SSH host key nobody has trusted yet.
    void AskToTrustHostKey(const HostKeyInfo& key);
    // After Connect in a trust question: trusts the fingerprint for this window, runs keep (which
    // stores it for good when "Always trust" was ticked; a failure is shown, naming what), and
    // connects again.
    void TrustAndReconnect(const std::string& fingerprint, const std::string& what,
                           const std::function<Status()>& keep);
    // "host:port", as the questions name the server.
    std::string ServerText() const;
    void Post(ConnectionRequest request);
    // The selected rows' entries.
    std::vector<RemoteEntry> SelectedEntries() const;
    void StopWorker();
    TransferRoute Route(const std::string& localFolder = {}) const;
    void UploadDropped(const std::vector<RowSnapshot>& rows);
    int SelectedRow() const;
    void OpenSelected();
    void ChangeFolder(const std::string& name);
    void RenameSelected();
    void DeleteSelected();
    void OpenPermissions();
    void RebuildTabs();
    void OnTabChosen(int index);
    void EnablePopupEntries();

    ConnectionServices services_;
    ConnectionFields fields_;
    std::optional<ConnectionSettings> connection_;
    NameCharset names_;  // the connection's set, for what the user types (GUI thread only)
    bool connected_ = false;
    bool dataProtected_ = false;
    std::string remoteFolder_;
    std::shared_ptr<ConnectionWorker> worker_;
    WindowId target_ = kNoWindow;
    // The folder whose rows the list holds, and where the list stood when the same folder is
    // listed again.
    std::string listedFolder_;
    std::optional<ViewPlace> keptPlace_;
    bool rebuildingTabs_ = false;
    bool closed_ = false;
    std::array<QAction*, 6> popupEntries_{};

    // The controls; their object names are the ones the tests and assistive tools know.
    QTabBar* tabStrip_ = nullptr;
    QToolBar* pathToolbar_ = nullptr;
    QLineEdit* folderBox_ = nullptr;
    QToolButton* upButton_ = nullptr;
    QToolButton* refreshButton_ = nullptr;
    QToolButton* disconnectButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    RemoteListView* remoteList_ = nullptr;
    RemoteListModel* remoteModel_ = nullptr;
    LogView* logView_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::array<QLabel*, 3> statusPanels_{};
    QLabel* secureLock_ = nullptr;  // shown while the connection and its transfers use TLS
    MkdirPanel* mkdirPanel_ = nullptr;
    ChmodPanel* chmodPanel_ = nullptr;
    QMenu* popupMenu_ = nullptr;
};

}  // namespace kovra::desktop
