/*
 * One connection's window inside the frame's window area. It runs a ConnectionWorker, posts
 * requests to the worker's queue and gets the worker's reports through a target registered with
 * services_.windows. OpenConnection replaces any earlier worker, and OnReport sends each report to
 * the log, folder, listing, outcome or state handler. When a login fails on an untrusted
 * certificate or host key, the window asks the person, stores the answer and reconnects through
 * TrustAndReconnect. Transfers, trust storage and closing go through the ConnectionHost in
 * services_, and closing stops the worker and tells the host only once.
 */
#include "connection/ConnectionWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "OutcomeText.h"
#include "connection/CertificateDialog.h"
#include "connection/ChmodPanel.h"
#include "connection/HostKeyDialog.h"
#include "connection/LogView.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "frame/FrameImages.h"
#include "platform/PostToThread.h"
#include "shared/ColumnWidths.h"
#include "transfer/TransferRequests.h"

namespace kovra::desktop {
namespace {

// The texts of status panel 2, which RefreshState sets.
constexpr char kConnectedText[] = "Connected";
constexpr char kDisconnectedText[] = "Disconnected";

// The answer to a trust question made on the heap, as the window (and with it the question) may
// be destroyed while it is open: nothing for Cancel or a window gone or closed meanwhile, else
// whether "Always trust" was ticked.
template <class Question>
std::optional<bool> TrustAnswer(QPointer<Question> question, const bool& windowClosed) {
    // exec runs a nested event loop, in which the window can be closed or destroyed.
    const int answer = question->exec();
    if (question.isNull()) {
        return std::nullopt;  // destroyed with the window: nothing of it may be touched
    }
    // Read before the delete, because nothing of the dialog may be touched afterwards.
    const bool always = question->AlwaysTrust();
    delete question.data();
    // windowClosed is a reference to closed_, so a close that happened during exec is seen here.
    if (answer != QDialog::Accepted || windowClosed) {
        return std::nullopt;
    }
    return always;
}

}  // namespace

ConnectionWindow::ConnectionWindow(ConnectionServices services, ConnectionFields fields,
                                   QWidget* parent)
    : QWidget(parent), services_(std::move(services)), fields_(std::move(fields)) {
    setWindowTitle(QString::fromStdString(fields_.settings.host));
    setWindowIcon(FrameIcon(kImageConnect));
    BuildControls();
    BuildPopupMenu();
    // Sized after the controls exist.
    resize(WantedSize());
}

ConnectionWindow::~ConnectionWindow() {
    // Unregistering the target first means reports still queued for this window land nowhere after
    // it is gone.
    StopWorker();
}

void ConnectionWindow::CloseWindow() {
    // Closes the surrounding sub-window when there is one, else the widget itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->close();
    } else {
        close();
    }
}

void ConnectionWindow::OpenConnection() {
    // Only one worker per window: the old one is stopped and its target unregistered before the
    // new one starts.
    StopWorker();
    // A copy, so the stored fingerprint goes to this worker only and fields_ is left unchanged.
    ConnectionSettings settings = fields_.settings;
    // trust.dat holds certificates; an SSH key is trusted through known_hosts or this window.
    if (settings.protocol == Protocol::kFtp && settings.encryption != Encryption::kPlain) {
        settings.trustedFingerprint = TrustedFingerprint();
    }
    // The settings this connection was opened with. Route uses them, and a missing value means no
    // connection was opened.
    connection_ = settings;
    names_ = NameCharset(settings.charset);
    connected_ = false;
    dataProtected_ = false;
    // Empty until the worker reports a FolderChanged.
    remoteFolder_.clear();
    // A target per connection: reports of a worker that was replaced land nowhere.
    target_ = services_.windows.Register([this](const WorkerReport& r) { OnReport(r); });
    worker_ = ConnectionWorker::Create(services_.windows, target_, std::move(settings),
                                       services_.options);
    services_.workers.Add(worker_);
    worker_->Start();
    RefreshState();
    // Posted after Start, so the worker's first request is the connect.
    Post(request::Connect{});
}

std::string ConnectionWindow::TrustedFingerprint() {
    // A fingerprint accepted in this window, put there by TrustAndReconnect, comes before the
    // stored one.
    if (!fields_.settings.trustedFingerprint.empty()) {
        return fields_.settings.trustedFingerprint;
    }
    auto stored = services_.host.StoredTrust(fields_.settings.host, fields_.settings.port);
    // A failed lookup is logged in red and gives an empty fingerprint, as no stored trust does.
    if (!stored.Ok()) {
        logView_->AppendLine(stored.status.FullText(), LogColour::kRed);
    }
    return stored.value.value_or("");
}

void ConnectionWindow::AskToTrust(const platform::CertificateInfo& certificate,
                                  const std::string& problem) {
    if (closed_) {
        return;
    }
    // Parented to this window, so the dialog is destroyed with it, and the QPointer sees that.
    const std::optional<bool> always =
        TrustAnswer(QPointer<CertificateDialog>(
                        new CertificateDialog(ServerText(), certificate, problem, this)),
                    closed_);
    if (!always) {
        return;
    }
    // keep is called inside TrustAndReconnect before that returns, so capturing certificate by
    // reference stays valid.
    TrustAndReconnect(certificate.sha256, "certificate", [this, &certificate, keep = *always] {
        return keep ? services_.host.TrustAlways(fields_.settings.host, fields_.settings.port,
                                                 certificate.sha256)
                    : Status{};
    });
}

void ConnectionWindow::AskToTrustHostKey(const HostKeyInfo& key) {
    if (closed_) {
        return;
    }
    const std::optional<bool> always =
        TrustAnswer(QPointer<HostKeyDialog>(
                        new HostKeyDialog(ServerText(), key.keyType, key.fingerprint, this)),
                    closed_);
    if (!always) {
        return;
    }
    TrustAndReconnect(key.fingerprint, "host key", [this, &key, keep = *always] {
        return keep ? services_.host.TrustHostKeyAlways(key.knownHostsEntry) : Status{};
    });
}

void ConnectionWindow::TrustAndReconnect(const std::string& fingerprint, const std::string& what,
                                         const std::function<Status()>& keep) {
    // OpenConnection copies fields_.settings, so the next worker gets this fingerprint for an SFTP
    // connection too, and TrustedFingerprint prefers it for FTP.
    fields_.settings.trustedFingerprint = fingerprint;
    if (Status stored = keep(); !stored.Ok()) {
        // Trusted for this window still: the person said Connect.
        QMessageBox::warning(
            this, "Error",
            QString::fromStdString("The " + what + " could not be stored: " + stored.FullText()));
    }
    // Starts again from the beginning with a new worker, which now accepts the fingerprint.
    OpenConnection();
}

std::string ConnectionWindow::ServerText() const {
    return fields_.settings.host + ":" + std::to_string(fields_.settings.port);
}

void ConnectionWindow::StopWorker() {
    // kNoWindow marks that no target is registered, which makes StopWorker harmless to call twice.
    if (target_ != kNoWindow) {
        services_.windows.Unregister(target_);
        target_ = kNoWindow;
    }
    if (worker_) {
        worker_->RequestStop();
        worker_.reset();
    }
}

void ConnectionWindow::Post(ConnectionRequest request) {
    // Without a worker the request is dropped.
    if (worker_) {
        platform::PostToThread(worker_->Queue(), request);
    }
}

void ConnectionWindow::Disconnect() {
    Post(request::Disconnect{});
}

void ConnectionWindow::OnReport(const WorkerReport& report) {
    // Report kinds not listed here fall to the generic lambda and are ignored.
    std::visit(Overloaded{
                   [this](const report::LogLine& r) { logView_->AppendLine(r.text, r.colour); },
                   [this](const report::LoggedIn& r) {
                       // Set before OnLoggedIn calls RefreshState, so the lock shows at once.
                       dataProtected_ = r.dataProtected;
                       OnLoggedIn();
                   },
                   [this](const report::FolderChanged& r) { OnFolder(r); },
                   [this](const report::ListingStarted&) { OnListingStarted(); },
                   [this](const report::Entries& r) { remoteModel_->Append(*r.batch); },
                   [this](const report::OperationDone& r) { OnOutcome(*r.outcome); },
                   [this](const report::ConnectionState& r) {
                       connected_ = r.connected;
                       dataProtected_ = r.dataProtected;
                       RefreshState();
                       services_.host.ConnectionStateChanged();
                   },
                   [](const auto&) {},
               },
               report);
}

void ConnectionWindow::OnLoggedIn() {
    RefreshState();
    // Posted in this order: the folder is asked for first, then listed.
    Post(request::AskFolder{});
    Post(request::ListFolder{});
    // Remembered only once a login has succeeded.
    if (fields_.remember) {
        services_.host.RememberConnection(fields_.id);
    }
}

void ConnectionWindow::OnFolder(const report::FolderChanged& folder) {
    // remoteFolder_ keeps the folder as the worker gave it, and the box shows folder.shown.
    remoteFolder_ = folder.folder;
    folderBox_->setText(QString::fromStdString(folder.shown));
}

std::optional<std::string> ConnectionWindow::ServerName(const std::string& typed) {
    // nullopt when the typed name has no form in the connection's character set. The problem then
    // goes to the log and to status panel 0.
    std::optional<std::string> name = names_.ToServer(typed);
    if (!name) {
        const std::string problem = NoFormText(typed, names_.Set());
        logView_->AppendLine(problem, LogColour::kRed);
        statusPanels_[0]->setText(QString::fromStdString(problem));
    }
    return name;
}

void ConnectionWindow::OnListingStarted() {
    // The same folder again (a refresh): the user stays where they were.
    if (connection_ && remoteFolder_ == listedFolder_ && remoteModel_->RowCount() > 0) {
        keptPlace_ = PlaceOf(*remoteList_, [this](int row) {
            return QString::fromStdString(remoteModel_->Name(row));
        });
    } else {
        keptPlace_.reset();
    }
    // Cleared before the Entries batches of the new listing arrive.
    remoteModel_->Clear();
}

void ConnectionWindow::OnOutcome(const OperationOutcome& outcome) {
    // Only a failed login can lead to a trust question.
    if (!outcome.ok && outcome.operation == Operation::kLogin) {
        // Asked after this report returns: the worker waits for it.
        const bool ssh = fields_.settings.protocol == Protocol::kSftp;
        // A host key is asked about only on SFTP, and a certificate only on the other protocols.
        if (outcome.untrustedHostKey && ssh) {
            QTimer::singleShot(0, this,
                               [this, key = *outcome.untrustedHostKey] { AskToTrustHostKey(key); });
        } else if (outcome.untrustedCertificate && !ssh) {
            QTimer::singleShot(0, this,
                               [this, certificate = *outcome.untrustedCertificate,
                                problem = outcome.error] { AskToTrust(certificate, problem); });
        } else if (outcome.certificateChanged) {
            // Never offered for trust: a changed key may be someone in between.
            QTimer::singleShot(0, this, [this, ssh, problem = outcome.error] {
                QMessageBox::warning(this, ssh ? "Host key changed" : "Certificate changed",
                                     QString::fromStdString(problem));
            });
        }
    }
    // A failure shows its text in panel 0. A success clears the panel, except a successful Pwd,
    // which leaves the text as it was.
    if (!outcome.ok) {
        statusPanels_[0]->setText(QString::fromStdString(FailureText(outcome)));
    } else if (outcome.operation != Operation::kPwd) {
        statusPanels_[0]->clear();
    }
    if (outcome.operation == Operation::kList) {
        if (outcome.ok) {
            // Sorted only when the listing succeeded.
            remoteModel_->SortAgain();
        }
        // Set whether the listing succeeded or not, so ShownFolder and the next refresh check
        // follow the latest listing.
        listedFolder_ = remoteFolder_;
        if (keptPlace_) {
            // The layout is done now, so that RestorePlace can scroll to rows that were only just
            // added.
            remoteList_->doItemsLayout();
            RestorePlace(*remoteList_, *keptPlace_, [this](int row) {
                return QString::fromStdString(remoteModel_->Name(row));
            });
            keptPlace_.reset();
        }
    }
    RefreshState();
}

void ConnectionWindow::RefreshState() {
    // The lock shows only while the data connection is protected.
    statusPanels_[2]->setText(Connected() ? kConnectedText : kDisconnectedText);
    secureLock_->setVisible(dataProtected_);
}

void ConnectionWindow::ListAgain() {
    if (!Connected() || closed_) {
        return;
    }
    if (EditorOpen(*remoteList_)) {
        // The new rows would end the edit: they come once it is done.
        QTimer::singleShot(500, this, &ConnectionWindow::ListAgain);
        return;
    }
    Post(request::ListFolder{});
}

std::string ConnectionWindow::ShownFolder() const {
    // The folder whose rows are shown, which can differ from remoteFolder_ while a change is under
    // way.
    return listedFolder_;
}

int ConnectionWindow::SelectedRow() const {
    return FirstSelectedRow(*remoteList_->selectionModel());
}

std::vector<RowSnapshot> ConnectionWindow::Rows() const {
    std::vector<RowSnapshot> rows;
    rows.reserve(static_cast<std::size_t>(remoteModel_->RowCount()));
    // All rows in model order. The selection is then marked by row number.
    for (int i = 0; i < remoteModel_->RowCount(); ++i) {
        rows.push_back(RemoteRowOf(remoteModel_->Row(i)));
    }
    for (const QModelIndex& index : remoteList_->selectionModel()->selectedRows()) {
        rows[static_cast<std::size_t>(index.row())].selected = true;
    }
    return rows;
}

void ConnectionWindow::OpenSelected() {
    const QModelIndex current = remoteList_->currentIndex();
    // The current row is used if it is selected, else the first selected row.
    int row = current.isValid() && remoteList_->selectionModel()->isRowSelected(current.row())
                  ? current.row()
                  : SelectedRow();
    if (row < 0) {
        return;
    }
    const RemoteEntry& entry = remoteModel_->Row(row);
    // Folders open, and the parent row when it is listed as one.
    if (entry.typeLetter != 'd') {
        return;
    }
    // The box shows the name at once, and the next FolderChanged replaces it with the server's
    // text.
    folderBox_->setText(QString::fromStdString(entry.ShownName()));
    ChangeFolder(entry.name);
}

void ConnectionWindow::ChangeFolder(const std::string& name) {
    Post(request::ChangeFolder{name});
}

void ConnectionWindow::RenameSelected() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    const QModelIndex index = remoteModel_->index(row, RemoteListModel::kNameColumn);
    // Made current before the edit starts on the name column.
    remoteList_->setCurrentIndex(index);
    remoteList_->edit(index);
}

void ConnectionWindow::DeleteSelected() {
    Post(request::Delete{SelectedEntries()});
}

void ConnectionWindow::OpenPermissions() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    chmodPanel_->Open(QString::fromStdString(remoteModel_->Row(row).permissions));
}

std::vector<RemoteEntry> ConnectionWindow::SelectedEntries() const {
    QModelIndexList selected = remoteList_->selectionModel()->selectedRows();
    // selectedRows can come in the order the rows were selected, and sorting gives list order.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<RemoteEntry> entries;
    entries.reserve(static_cast<std::size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        entries.push_back(remoteModel_->Row(index.row()));
    }
    return entries;
}

TransferRoute ConnectionWindow::Route(const std::string& localFolder) const {
    // Default settings when there is no connection, but every caller shown here checks connection_
    // first.
    return TransferRoute{connection_.value_or(ConnectionSettings{}), localFolder, remoteFolder_};
}

void ConnectionWindow::DropOnLocal(const std::string& localFolder) {
    if (!connection_) {
        return;
    }
    // Passes all rows with their selected marks, and the host receives the local folder as the
    // target.
    services_.host.Download(Rows(), Route(localFolder));
}

// Rows dropped on the list (the local list's, or files from another program) go up into the current
// remote folder.
void ConnectionWindow::UploadDropped(const std::vector<RowSnapshot>& rows) {
    // An upload starts only when at least one row is selected.
    const bool any =
        std::any_of(rows.begin(), rows.end(), [](const RowSnapshot& row) { return row.selected; });
    if (!any || !connection_) {
        return;  // nothing to upload
    }
    services_.host.Upload(rows, Route());
    logView_->AppendLine(" Upload thread started ...", LogColour::kBlack);
}

void ConnectionWindow::UploadItems(const std::vector<RowSnapshot>& rows) {
    if (!connection_) {
        return;
    }
    // Unlike UploadDropped, it doesn't check that anything is selected.
    services_.host.Upload(rows, Route());
}

void ConnectionWindow::closeEvent(QCloseEvent* event) {
    // closed_ makes the cleanup and ChildClosed happen only once, and the event is accepted every
    // time.
    if (!closed_) {
        closed_ = true;
        StopWorker();
        services_.host.ChildClosed(fields_.id);
    }
    event->accept();
}

}  // namespace kovra::desktop
