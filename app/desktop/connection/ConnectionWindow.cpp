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
#include "connection/LogView.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "frame/FrameImages.h"
#include "shared/ColumnWidths.h"

namespace kovra::desktop {
namespace {

constexpr char kConnectedText[] = "Connected";
constexpr char kDisconnectedText[] = "Disconnected";

// Rows a worker reads on the GUI thread, through the window while it is there.
class WindowRows final : public RowSource {
  public:
    explicit WindowRows(const ConnectionWindow* window) : window_(window) {}
    std::vector<RowSnapshot> Rows() const override { return window_->Rows(); }

  private:
    const ConnectionWindow* window_;  // only read while the window's target is registered
};

}  // namespace

ConnectionWindow::ConnectionWindow(ConnectionServices services, ConnectionFields fields,
                                   QWidget* parent)
    : QWidget(parent), services_(std::move(services)), fields_(std::move(fields)) {
    setWindowTitle(QString::fromStdString(fields_.host));
    setWindowIcon(FrameIcon(kImageConnect));
    BuildControls();
    BuildPopupMenu();
    resize(WantedSize());
}

ConnectionWindow::~ConnectionWindow() {
    StopWorker();
}

void ConnectionWindow::CloseWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->close();
    } else {
        close();
    }
}

void ConnectionWindow::OpenConnection() {
    StopWorker();
    settings_ = std::make_shared<TConfig>();
    settings_->SetHost(fields_.host);
    settings_->SetPort(fields_.port);
    settings_->SetUsername(fields_.username);
    settings_->SetPassword(fields_.password);
    settings_->SetConnected(false);
    settings_->SetConnectionType(fields_.connectionType);
    settings_->SetTransferType(fields_.transferType);
    settings_->SetDefaultRemoteFolder(fields_.folderAfterLogin);
    settings_->SetEncryption(fields_.encryption);
    if (fields_.encryption != Encryption::kPlain) {
        settings_->SetTrustedFingerprint(TrustedFingerprint());
    }
    // A target per connection: reports of a worker that was replaced land nowhere.
    target_ = services_.windows.Register([this](const Message& m) { OnMessage(m); });
    worker_ = FTPHandler::Create(services_.windows, target_, services_.mainWindow, settings_,
                                 services_.options);
    services_.workers.Add(worker_);
    worker_->Start();
    RefreshState();
    Post(MakeMessage(UM_CONNECT));
}

std::string ConnectionWindow::TrustedFingerprint() {
    if (!fields_.trustedFingerprint.empty()) {
        return fields_.trustedFingerprint;
    }
    auto stored = services_.host.StoredTrust(fields_.host, fields_.port);
    if (!stored.Ok()) {
        logView_->AppendLine(stored.status.FullText(), kRed);
    }
    return stored.value.value_or("");
}

void ConnectionWindow::AskToTrust(const platform::CertificateInfo& certificate,
                                  const std::string& problem) {
    if (closed_) {
        return;
    }
    const std::string server = fields_.host + ":" + std::to_string(fields_.port);
    // On the heap: the window (and with it the question) may be destroyed while it is open.
    QPointer<CertificateDialog> question =
        new CertificateDialog(server, certificate, problem, this);
    const int answer = question->exec();
    if (question.isNull()) {
        return;
    }
    const bool always = question->AlwaysTrust();
    delete question.data();
    if (answer != QDialog::Accepted || closed_) {
        return;
    }
    fields_.trustedFingerprint = certificate.sha256;
    if (always) {
        if (Status stored =
                services_.host.TrustAlways(fields_.host, fields_.port, certificate.sha256);
            !stored.Ok()) {
            // Trusted for this window still: the person said Connect.
            QMessageBox::warning(this, "Error",
                                 QString::fromStdString("The certificate could not be stored: " +
                                                        stored.FullText()));
        }
    }
    OpenConnection();
}

void ConnectionWindow::StopWorker() {
    if (target_ != kNoWindow) {
        services_.windows.Unregister(target_);
        target_ = kNoWindow;
    }
    if (worker_) {
        worker_->RequestStop();
        worker_.reset();
    }
}

void ConnectionWindow::Post(Message message) {
    if (worker_) {
        PostToThread(worker_->Queue(), std::move(message));
    }
}

void ConnectionWindow::Disconnect() {
    Post(MakeMessage(UM_DISCONNECT));
}

void ConnectionWindow::OnMessage(const Message& m) {
    switch (m.id) {
        case UM_LOG:
            logView_->AppendLine(m.text, static_cast<int>(m.value));
            break;
        case UM_LOGGED_IN:
            // The worker marks the connection protected just before this report.
            RefreshState();
            Post(MakeMessage(UM_PWD));
            Post(MakeMessage(UM_LIST));
            if (fields_.remember) {
                services_.host.RememberConnection(fields_.id);
            }
            break;
        case UM_REMOTE_DIR:
            if (settings_) {
                settings_->SetRemoteFolder(m.text);
            }
            folderBox_->setText(QString::fromStdString(m.text));
            break;
        case UM_LIST_START:
            // The same folder again (a refresh): the user stays where they were.
            if (settings_ && settings_->RemoteFolder() == listedFolder_ &&
                remoteModel_->RowCount() > 0) {
                keptPlace_ = PlaceOf(*remoteList_, [this](int row) {
                    return QString::fromStdString(remoteModel_->Row(row).caption);
                });
            } else {
                keptPlace_.reset();
            }
            remoteModel_->Clear();
            break;
        case UM_LIST_LINE:
            remoteModel_->AppendLines({m.text});
            break;
        case UM_LIST_LINES:
            if (m.lines) {
                remoteModel_->AppendLines(*m.lines);
            }
            break;
        case UM_OPERATION_DONE:
            if (m.outcome) {
                OnOutcome(*m.outcome);
            }
            break;
        default:
            break;
    }
}

void ConnectionWindow::OnOutcome(const OperationOutcome& outcome) {
    if (!outcome.ok && outcome.operation == Operation::kLogin) {
        // Asked after this report returns: the worker waits for it.
        if (outcome.untrustedCertificate) {
            QTimer::singleShot(0, this,
                               [this, certificate = *outcome.untrustedCertificate,
                                problem = outcome.error] { AskToTrust(certificate, problem); });
        } else if (outcome.certificateChanged) {
            QTimer::singleShot(0, this, [this, problem = outcome.error] {
                QMessageBox::warning(this, "Certificate changed", QString::fromStdString(problem));
            });
        }
    }
    if (!outcome.ok) {
        statusPanels_[0]->setText(QString::fromStdString(FailureText(outcome)));
    } else if (outcome.operation != Operation::kPwd) {
        statusPanels_[0]->clear();
    }
    if (outcome.operation == Operation::kList) {
        if (outcome.ok) {
            remoteModel_->SortAgain();
        }
        listedFolder_ = settings_ ? settings_->RemoteFolder() : std::string();
        if (keptPlace_) {
            remoteList_->doItemsLayout();
            RestorePlace(*remoteList_, *keptPlace_, [this](int row) {
                return QString::fromStdString(remoteModel_->Row(row).caption);
            });
            keptPlace_.reset();
        }
    }
    RefreshState();
}

void ConnectionWindow::RefreshState() {
    statusPanels_[2]->setText(Connected() ? kConnectedText : kDisconnectedText);
    secureLock_->setVisible(settings_ && settings_->Protected());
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
    Post(MakeMessage(UM_LIST));
}

std::string ConnectionWindow::ShownFolder() const {
    return listedFolder_;
}

int ConnectionWindow::SelectedRow() const {
    const QModelIndexList rows = remoteList_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return -1;
    }
    int first = rows.front().row();
    for (const QModelIndex& index : rows) {
        first = std::min(first, index.row());
    }
    return first;
}

std::vector<RowSnapshot> ConnectionWindow::Rows() const {
    std::vector<RowSnapshot> rows;
    rows.reserve(static_cast<std::size_t>(remoteModel_->RowCount()));
    for (int i = 0; i < remoteModel_->RowCount(); ++i) {
        const ListingRow& row = remoteModel_->Row(i);
        RowSnapshot snapshot;
        snapshot.name = row.columns[kColumnFileName];
        snapshot.attributes = row.columns[kColumnAttribs];
        snapshot.sizeText = row.columns[kColumnByteCount];
        rows.push_back(std::move(snapshot));
    }
    for (const QModelIndex& index : remoteList_->selectionModel()->selectedRows()) {
        rows[static_cast<std::size_t>(index.row())].selected = true;
    }
    return rows;
}

void ConnectionWindow::OpenSelected() {
    const QModelIndex current = remoteList_->currentIndex();
    int row = current.isValid() && remoteList_->selectionModel()->isRowSelected(current.row())
                  ? current.row()
                  : SelectedRow();
    if (row < 0) {
        return;
    }
    const ListingRow& listing = remoteModel_->Row(row);
    if (listing.columns[kColumnAttribs].empty() || listing.columns[kColumnAttribs][0] != 'd') {
        return;
    }
    folderBox_->setText(QString::fromStdString(listing.columns[kColumnFileName]));
    ChangeFolder(listing.columns[kColumnFileName]);
}

void ConnectionWindow::ChangeFolder(const std::string& name) {
    Post(MakeMessage(UM_CHANGE_DIR, name));
}

void ConnectionWindow::RenameSelected() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    const QModelIndex index =
        remoteModel_->index(row, RemoteListModel::ModelColumn(kColumnFileName));
    remoteList_->setCurrentIndex(index);
    remoteList_->edit(index);
}

void ConnectionWindow::DeleteSelected() {
    Message m = MakeMessage(UM_DELETE);
    m.rows = std::make_shared<WindowRows>(this);
    Post(std::move(m));
}

void ConnectionWindow::OpenPermissions() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    chmodPanel_->Open(QString::fromStdString(remoteModel_->Row(row).columns[kColumnAttribs]));
}

TransferRequest ConnectionWindow::FillRequest() const {
    TransferRequest request;
    if (!settings_) {
        return request;
    }
    request.Username = settings_->Username();
    request.Host = settings_->Host();
    request.Password = settings_->Password();
    request.LocalFolder = settings_->LocalFolder();
    request.RemoteFolder = settings_->RemoteFolder();
    request.ConnectionType = settings_->ConnectionType();
    request.TransferType = settings_->TransferType();
    request.Port = settings_->Port();
    request.Encryption = settings_->Encryption();
    request.TrustedFingerprint = settings_->TrustedFingerprint();
    return request;
}

void ConnectionWindow::DropOnLocal(const std::string& localFolder) {
    if (!settings_) {
        return;
    }
    settings_->SetLocalFolder(localFolder);
    services_.host.Download(Rows(), FillRequest());
}

// Rows dropped on the list (the local list's, or files from another program) go up into the current
// remote folder.
void ConnectionWindow::UploadDropped(const std::vector<RowSnapshot>& rows) {
    const bool any =
        std::any_of(rows.begin(), rows.end(), [](const RowSnapshot& row) { return row.selected; });
    if (!any || !settings_) {
        return;  // nothing to upload
    }
    services_.host.Upload(rows, FillRequest());
    logView_->AppendLine(" Upload thread started ...", kBlack);
}

void ConnectionWindow::UploadItems(const std::vector<RowSnapshot>& rows) {
    if (!settings_) {
        return;
    }
    services_.host.Upload(rows, FillRequest());
}

void ConnectionWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        StopWorker();
        services_.host.ChildClosed(fields_.id);
    }
    event->accept();
}

}  // namespace kovra::desktop
