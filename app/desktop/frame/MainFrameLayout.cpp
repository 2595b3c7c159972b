/*
 * Builds the main window's central area, toolbars and status bar, and saves or restores their
 * geometry. BuildPanes puts a horizontal splitter (local and site tabs beside the connection
 * window area) above the queue and log tabs in a vertical splitter. It also wires a timer that
 * passes what running requests wrote on to the lists. BuildQueuePanes chains the queue's listener
 * through the follower and the pending-request keeper to the queue model, so each queue change
 * reaches all three. RestoreLayout reads both splitters and both toolbars, so BuildPanes and
 * BuildToolbar must have run first; SaveLayout writes the same states and the column widths back
 * to the data folder.
 */
#include "frame/MainFrame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <iostream>

#include "WindowSizes.h"
#include "frame/FrameImages.h"
#include "frame/QuickConnectBar.h"
#include "local/LocalExplorer.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"
#include "queue/TransferLogModel.h"
#include "sites/SiteManager.h"

// The frame's panes, toolbars and saved layout: how the parts are built and placed.

namespace kovra::desktop {
namespace {

// How often at most the lists show what a running request wrote.
constexpr std::chrono::seconds kFollowInterval{1};

}  // namespace

void MainFrame::BuildPanes() {
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("mdiArea");
    mdiArea_->setAccessibleName("Connections");
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A maximised sub-window writes its own title into the frame's ("... - [host]", the host
    // twice); the frame keeps to its own.
    connect(this, &QWidget::windowTitleChanged, this, &MainFrame::UpdateTitle);
    // Activating another sub-window, or none, changes which connection the toolbar actions act on,
    // so their enabled state is refreshed together with the title.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] {
        UpdateTitle();
        UpdateToolbarState();
    });

    leftPane_ = new QTabWidget(this);
    leftPane_->setObjectName("Panel1");
    leftPane_->setAccessibleName("Local Folders and Site Manager");
    // The local explorer is the tab page itself, with no wrapping widget; its upload and drop
    // signals go to the frame, which hands them on to a connection window.
    localExplorer_ = new LocalExplorer(leftPane_);
    QWidget* localPage = localExplorer_;
    localPage->setObjectName("LocalDrives");
    localPage->setAccessibleName("Local Drives");
    connect(localExplorer_, &LocalExplorer::uploadRequested, this, &MainFrame::UploadLocalRows);
    connect(localExplorer_, &LocalExplorer::remoteRowsDropped, this, &MainFrame::DropRemoteRows);
    // The site manager works with the data folder and the options' key; its connect requests go
    // through ConnectToSite.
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

    // Created without a parent: adding it to bottomSplitter_ below makes it that splitter's child.
    leftSplitter_ = new QSplitter(Qt::Horizontal);
    leftSplitter_->setObjectName("leftSplitter");
    leftSplitter_->addWidget(leftPane_);
    leftSplitter_->addWidget(mdiArea_);
    // Index 1 is the connection area, so extra width from a resize goes there and the left tabs
    // keep their width.
    leftSplitter_->setStretchFactor(1, 1);
    bottomSplitter_ = new QSplitter(Qt::Vertical, this);
    bottomSplitter_->setObjectName("bottomSplitter");
    bottomSplitter_->addWidget(leftSplitter_);
    bottomSplitter_->addWidget(queuePane_);
    // Index 0 is the top row, so extra height goes to it and the queue pane keeps its height.
    bottomSplitter_->setStretchFactor(0, 1);
    setCentralWidget(bottomSplitter_);
    // The handles are grips a screen reader names by what they divide.
    leftSplitter_->handle(1)->setAccessibleName("Between Local Folders and Connections");
    bottomSplitter_->handle(1)->setAccessibleName("Between Connections and Queue");
    // Handle 0 comes before each splitter's first widget; Qt keeps it hidden, but it still gets a
    // name.
    leftSplitter_->handle(0)->setAccessibleName("Left Edge");
    bottomSplitter_->handle(0)->setAccessibleName("Top Edge");

    // The three arrays are read together by index: panel 0 is the rate and panel 1 the time left,
    // the two that ShowSelectedRate writes.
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
    // The size grip is a child the status bar creates itself, so it is found by its class name
    // rather than through a member.
    for (QWidget* grip : statusBar()->findChildren<QWidget*>()) {
        if (grip->inherits("QSizeGrip")) {
            grip->setAccessibleName("Resize Window");
        }
    }

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(kFollowInterval);
    // Each tick passes what the followed requests wrote on to the lists; once the follower follows
    // nothing, the timer stops until FollowRequest starts it again.
    connect(followTimer_, &QTimer::timeout, this, [this] {
        ShowWritten(follower_.Take(true));
        if (!follower_.Following()) {
            followTimer_->stop();
        }
    });
}

void MainFrame::BuildQueuePanes(QWidget* queuePage, QWidget* logsPage) {
    // The model reads queue_, the same queue whose listener is set further down.
    queueModel_ = new QueueModel(queue_);
    // The follower hears the queue first, then the requests kept for queue.dat, and the model is
    // told everything last; the model's Detach unsets the follower as the queue's listener.
    follower_.SetNext(&pending_);
    pending_.SetNext(queueModel_);
    // When a followed request ends, its last writes are shown straight away instead of waiting for
    // the next tick.
    follower_.SetOnEnded([this] {
        // After the worker's report has returned: reading folders is no work to make it wait on.
        QTimer::singleShot(0, this, [this] { ShowWritten(follower_.Take(false)); });
    });
    // Set only once the chain is complete, so no queue event can reach a follower whose next links
    // are still unset.
    queue_.SetListener(&follower_);
    queueView_ = new QueueView(queueModel_, queuePage);
    auto* queueLayout = new QVBoxLayout(queuePage);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    queueLayout->addWidget(queueView_);
    // Both a new selection and a model flush rewrite the rate and time-left panels.
    connect(queueView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainFrame::ShowSelectedRate);
    connect(queueModel_, &QueueModel::flushed, this, &MainFrame::ShowSelectedRate);
    connect(queueView_, &QueueView::resumeRequested, this, &MainFrame::ResumeInterrupted);
    connect(queueView_, &QueueView::discardRequested, this, &MainFrame::DiscardInterrupted);

    transferLogView_ = new QTreeView(logsPage);
    transferLogView_->setObjectName("TreeView3");
    transferLogView_->setAccessibleName("Transfer Logs");
    transferLogView_->setHeaderHidden(true);
    transferLogView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    transferLogModel_ = new TransferLogModel(queue_, *queueModel_, transferLogView_);
    transferLogView_->setModel(transferLogModel_);
    // Only rows inserted at the top level, where the parent index is invalid, open the newest log;
    // rows added beneath an existing node leave the expansion as it is.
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
    // Opens only the last top-level row. With rows 0 to 4, row 4 opens, and the row opened before
    // closes if it is still open.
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
    // With an entry selected, its own rate and time left are shown; without one, the model's
    // totals are shown with "Total" captions.
    if (selected) {
        rate = queueModel_->RateOf(*selected);
        left = queueModel_->TimeLeftOf(*selected);
    } else {
        rate = queueModel_->TotalRate();
        left = queueModel_->TotalTimeLeft();
        rateCaption = "Total rate: ";
        leftCaption = "Total time left: ";
    }
    // An empty value clears the panel instead of leaving a bare caption such as "Rate: ".
    statusPanels_[0]->setText(rate.isEmpty() ? QString() : rateCaption + rate);
    statusPanels_[1]->setText(left.isEmpty() ? QString() : leftCaption + left);
}

void MainFrame::BuildToolbar() {
    standardToolbar_ = new QToolBar("Standard", this);
    standardToolbar_->setObjectName("ToolBar2");
    standardToolbar_->setIconSize({16, 16});
    standardToolbar_->setMovable(false);
    // Each button adds an action with a frame icon, using the hint as both text and tooltip, and
    // returns the action so it can be stored and connected.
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

    // Connect, Disconnect and Download act on the active connection window and do nothing when
    // none is active.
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
            // Download sends the active window's rows into the current local folder, the same path
            // that dropping rows on the local list takes.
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

void MainFrame::PlaceConnectionWindow(QMdiSubWindow* sub, ConnectionWindow* window,
                                      bool frontMaximised) {
    const QSize area = mdiArea_->viewport()->size();
    // The sub-window's title bar and borders come on top of the window's own size.
    const QSize wanted = window->WantedSize() + (sub->sizeHint() - window->sizeHint());
    // The count of windows already open and frontMaximised go into the choice between a sized
    // window and a maximised one.
    const NewWindowSize size =
        NewConnectionWindowSize(static_cast<int>(windows_.size()), frontMaximised, area.width(),
                                area.height(), wanted.width(), wanted.height());
    sub->resize(size.width, size.height);
    if (size.maximised) {
        sub->showMaximized();
        return;
    }
    // Shown before its geometry is read, since the window area picks the position when the window
    // is shown.
    sub->show();
    // The window area places a new window where it overlaps least, even partly out of sight.
    const QRect placed = sub->geometry();
    // Only x and y of the kept box are used; the size set above stays.
    const Box inside = KeptInside({placed.x(), placed.y(), placed.width(), placed.height()},
                                  area.width(), area.height());
    sub->move(inside.x, inside.y);
}

void MainFrame::RestoreLayout(const WindowLayout& layout) {
    // An absent value becomes an empty byte array, which the restore calls reject, so the defaults
    // below apply.
    const auto bytes = [](const std::optional<std::string>& value) {
        return value ? QByteArray(value->data(), static_cast<qsizetype>(value->size()))
                     : QByteArray();
    };
    if (!restoreGeometry(bytes(layout.geometry))) {
        // The desktop's main screen, wherever the frame would land before it is shown.
        const QScreen* main = QGuiApplication::primaryScreen();
        // primaryScreen can be null; the frame's own screen is used then.
        const QRect available = (main != nullptr ? main : screen())->availableGeometry();
        const Box frame = FirstFrameGeometry(
            {available.x(), available.y(), available.width(), available.height()},
            std::max(standardToolbar_->sizeHint().width(), quickConnectBar_->sizeHint().width()));
        setGeometry(frame.x, frame.y, frame.width, frame.height);
    }
    // Computed from the frame size just restored or set, so the geometry has to come first; each
    // splitter falls back on its own.
    const PaneSizes panes = FirstPaneSizes(width(), height());
    if (!leftSplitter_->restoreState(bytes(layout.leftSplitter))) {
        // Sizes follow the widget order: left tabs then connection area here, top row then queue
        // pane below.
        leftSplitter_->setSizes({panes.left, panes.windows});
    }
    if (!bottomSplitter_->restoreState(bytes(layout.bottomSplitter))) {
        bottomSplitter_->setSizes({panes.top, panes.bottom});
    }
}

void MainFrame::SaveLayout() {
    // With keepLayoutFile_ set, nothing is written and the stored layout stays as it was.
    if (keepLayoutFile_) {
        return;
    }
    const auto text = [](const QByteArray& value) {
        // Built from pointer and size, so the bytes after a zero byte in the Qt state are kept as
        // well.
        return std::string(value.constData(), static_cast<std::size_t>(value.size()));
    };
    WindowLayout layout;
    layout.geometry = text(saveGeometry());
    layout.leftSplitter = text(leftSplitter_->saveState());
    layout.bottomSplitter = text(bottomSplitter_->saveState());
    // Local widths come from the explorer; remote widths are the ones collected by
    // RemoteColumnWidthSet.
    layout.localColumns = localExplorer_->UserWidths();
    layout.remoteColumns = remoteColumns_;
    // A failed write is only reported on standard error, and the frame carries on.
    if (Status saved = SaveWindowLayout(options_.dataFolder, layout); !saved.Ok()) {
        std::cerr << saved.FullText() << std::endl;
    }
}

// Each width the user sets on a remote list column is kept for the next SaveLayout.
void MainFrame::RemoteColumnWidthSet(int column, int width) {
    KeepUserWidth(remoteColumns_, column, width);
}

}  // namespace kovra::desktop
