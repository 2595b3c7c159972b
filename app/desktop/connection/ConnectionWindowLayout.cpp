/*
 * Builds the connection window's controls from top to bottom: a hidden tab strip, the path row
 * with its image buttons, the remote list and its model, a log five lines high and a status bar of
 * three panels and a lock. Each gesture is wired either to a request posted to the worker or to
 * one of the window's own handlers. Names the user types or renames go through ServerName first,
 * so a name the server's set cannot write posts nothing. The tab strip is rebuilt from the host's
 * list after the current event, and rebuildingTabs_ keeps the strip's own changes from counting as
 * choices. WantedSize reads the built controls, so it needs BuildControls to have run.
 */
#include "connection/ConnectionWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <filesystem>

#include "WindowSizes.h"
#include "connection/ChmodPanel.h"
#include "connection/LogView.h"
#include "connection/MkdirPanel.h"
#include "connection/RemoteListModel.h"
#include "connection/RemoteListView.h"
#include "frame/FrameImages.h"
#include "shared/ColumnWidths.h"

// A connection window's controls, its popup menu, its size and its tab strip.

namespace kovra::desktop {
namespace {

// Files dropped from another program, as rows of the local list would show them: one lstat each,
// so a link to a folder goes as the link it is.
std::vector<RowSnapshot> DroppedFiles(const std::vector<std::string>& paths) {
    std::vector<RowSnapshot> rows;
    for (const std::string& local : paths) {
        struct stat info {};
        if (::lstat(local.c_str(), &info) != 0) {
            continue;  // gone since the drag started
        }
        RowSnapshot row;
        // Each dropped file counts as selected.
        row.selected = true;
        row.path = local;
        row.name = std::filesystem::path(local).filename().string();
        // S_ISDIR on lstat's result is false for a symbolic link, so a link to a folder gets "-"
        // and the size of the link itself, not "d" and 0.
        const bool folder = S_ISDIR(info.st_mode);
        row.attributes = folder ? "d" : "-";
        row.sizeText = std::to_string(folder ? 0 : static_cast<std::int64_t>(info.st_size));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The hint serves as both the tooltip and the accessible name. The object name is the one the
// tests look the button up by.
QToolButton* ImageButton(QToolBar* bar, const QIcon& image, const QString& hint, const char* name) {
    auto* button = new QToolButton(bar);
    button->setIcon(image);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setObjectName(name);
    bar->addWidget(button);
    return button;
}

}  // namespace

void ConnectionWindow::BuildControls() {
    // The order of the addWidget calls below is the order of the rows on screen. The list alone
    // gets stretch 1, so it takes any spare height.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabStrip_ = new QTabBar(this);
    tabStrip_->setObjectName("TabSet1");
    tabStrip_->setAccessibleName("Connections");
    tabStrip_->setDocumentMode(true);
    tabStrip_->setExpanding(false);
    tabStrip_->setElideMode(Qt::ElideRight);
    tabStrip_->setUsesScrollButtons(true);
    tabStrip_->setStyleSheet("QTabBar::tab:selected { background: #87ceeb; }");
    // Hidden until ShowTabStrip finds the window maximised.
    tabStrip_->hide();
    // currentChanged also fires while RebuildTabs removes and adds tabs. OnTabChosen ignores those
    // calls through rebuildingTabs_.
    connect(tabStrip_, &QTabBar::currentChanged, this, &ConnectionWindow::OnTabChosen);
    layout->addWidget(tabStrip_);

    // The path box shrinks with a narrow window rather than push the buttons out of sight.
    auto* pathRow = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(2, 2, 2, 2);
    pathLayout->setSpacing(2);
    folderBox_ = new QLineEdit(pathRow);
    folderBox_->setObjectName("remote_dir");
    folderBox_->setAccessibleName("Remote Folder");
    folderBox_->setToolTip("Remote Folder");
    folderBox_->setMinimumWidth(60);
    // The box grows with stretch 1 only up to 261 pixels.
    folderBox_->setMaximumWidth(261);
    folderBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pathLayout->addWidget(folderBox_, 1);
    connect(folderBox_, &QLineEdit::returnPressed, this, [this] {
        // An empty box does nothing on Enter. Otherwise the text is converted to the server's set,
        // and the folder changes only if the conversion succeeds.
        if (folderBox_->text().isEmpty()) {
            return;
        }
        if (std::optional<std::string> folder = ServerName(folderBox_->text().toStdString())) {
            ChangeFolder(*folder);
        }
    });
    pathToolbar_ = new QToolBar(pathRow);
    pathToolbar_->setObjectName("ToolBar1");
    pathToolbar_->setIconSize({16, 16});
    upButton_ = ImageButton(pathToolbar_, FrameIcon(kImageFolderUp), "Up One Level", "up_btn");
    refreshButton_ = ImageButton(pathToolbar_, FrameIcon(kImageRefresh), "Refresh", "refresh_btn");
    disconnectButton_ =
        ImageButton(pathToolbar_, FrameIcon(kImageDisconnect), "Disconnect", "disconnect_btn");
    // The title bar's buttons are drawn, not widgets: assistive technology reaches this one.
    closeButton_ = ImageButton(pathToolbar_, style()->standardIcon(QStyle::SP_TitleBarCloseButton),
                               "Close Window", "close_btn");
    connect(closeButton_, &QToolButton::clicked, this, &ConnectionWindow::CloseWindow);
    // The up button goes through ChangeFolder with "..", the same way a typed name does.
    connect(upButton_, &QToolButton::clicked, this, [this] { ChangeFolder(".."); });
    connect(refreshButton_, &QToolButton::clicked, this, [this] { Post(request::ListFolder{}); });
    connect(disconnectButton_, &QToolButton::clicked, this, &ConnectionWindow::Disconnect);
    pathLayout->addWidget(pathToolbar_);
    // Width beyond the box's maximum goes to this trailing stretch, so the buttons stay right
    // beside the box.
    pathLayout->addStretch(0);
    layout->addWidget(pathRow);

    remoteList_ = new RemoteListView(this);
    remoteList_->setObjectName("remote_list");
    remoteList_->setAccessibleName("Remote Directories");
    remoteList_->setToolTip("Remote Directories");
    remoteList_->setIconSize({16, 16});
    remoteModel_ = new RemoteListModel(FrameIcon(kImageFolderUp), this);
    remoteModel_->sourceId = QString::fromStdString(fields_.id);
    // Returns whether the rename was posted: false when ServerName rejected the new name, in which
    // case no request goes out.
    remoteModel_->onRename = [this](const std::string& oldName, const std::string& newName) {
        std::optional<std::string> to = ServerName(newName);
        if (to) {
            Post(request::Rename{oldName, *to});
        }
        return to.has_value();
    };
    remoteList_->setModel(remoteModel_);
    QHeaderView* header = remoteList_->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // The image column keeps the fixed width SizeColumns gives it, the icon width plus 8.
    header->setSectionResizeMode(RemoteListModel::kImageColumn, QHeaderView::Fixed);
    // No order until a header is clicked: rows stay as the server listed them.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    remoteList_->setSortingEnabled(true);
    header->setSortIndicatorShown(true);
    SizeColumns();
    // Widths the user drags are handed to the host, and SizeColumns reads them back from the host
    // on the next sizing.
    WatchUserWidths(header, [this](int column, int width) {
        services_.host.RemoteColumnWidthSet(column, width);
    });
    connect(remoteList_, &QTreeView::doubleClicked, this, [this] { OpenSelected(); });
    connect(remoteList_, &RemoteListView::openRequested, this, &ConnectionWindow::OpenSelected);
    connect(remoteList_, &RemoteListView::upRequested, this, [this] { ChangeFolder(".."); });
    connect(remoteList_, &RemoteListView::refreshRequested, this,
            [this] { Post(request::ListFolder{}); });
    connect(remoteList_, &RemoteListView::renameRequested, this, &ConnectionWindow::RenameSelected);
    // There are two drop paths. Rows dragged from the local list are fetched from the host at drop
    // time, and files from another program are turned into rows by DroppedFiles.
    connect(remoteList_, &RemoteListView::localRowsDropped, this,
            [this] { UploadDropped(services_.host.LocalRows()); });
    connect(remoteList_, &RemoteListView::localFilesDropped, this,
            [this](const std::vector<std::string>& paths) { UploadDropped(DroppedFiles(paths)); });
    layout->addWidget(remoteList_, 1);

    logView_ = new LogView(this);
    logView_->setObjectName("logs");
    logView_->setAccessibleName("Log Window");
    logView_->setToolTip("Log Window");
    // Five lines: the list gets the rest.
    const int margins =
        2 * (logView_->frameWidth() + qRound(logView_->document()->documentMargin()));
    // The height is five line spacings plus the frame and the document margin on both sides. For
    // example, a 16-pixel line, a 1-pixel frame and a 4-pixel margin give 80 + 10 = 90.
    logView_->setFixedHeight(5 * logView_->fontMetrics().lineSpacing() + margins);
    layout->addWidget(logView_);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar1");
    statusBar_->setSizeGripEnabled(false);
    // The failure and the connection share what the state leaves, two to one; in a narrow
    // window their texts are cut at their edges rather than drawn over each other.
    const int stretches[] = {2, 1, 0};
    const char* const objectNames[] = {"FailurePanel", "ConnectionPanel", "StatePanel"};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(statusBar_);
        statusPanels_[i]->setObjectName(objectNames[i]);
        if (i == 2) {
            statusPanels_[i]->setMinimumWidth(90);
        } else {
            statusPanels_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            statusPanels_[i]->setMaximumWidth(600);
        }
        statusBar_->addWidget(statusPanels_[i], stretches[i]);
    }
    statusPanels_[0]->setAccessibleName("Last Failure");
    const ConnectionSettings& settings = fields_.settings;
    // Set once from fields_.settings as "user@host:port". For example, user "u", host "h" and port
    // 22 show "u@h:22".
    statusPanels_[1]->setText(QString::fromStdString(settings.user + "@" + settings.host + ":" +
                                                     std::to_string(settings.port)));
    statusPanels_[1]->setAccessibleName("Connection");
    statusPanels_[2]->setAccessibleName("State");
    // The lock is a permanent widget, so it sits at the bar's right end apart from the panels. It
    // starts hidden.
    secureLock_ = new QLabel(statusBar_);
    secureLock_->setObjectName("SecureLock");
    secureLock_->setPixmap(FrameIcon(kImageLock).pixmap(16, 16));
    secureLock_->setToolTip("The connection and its transfers are encrypted (TLS).");
    secureLock_->setAccessibleName("Encrypted");
    secureLock_->hide();
    statusBar_->addPermanentWidget(secureLock_);
    layout->addWidget(statusBar_);

    // Both panels are children of the list, so PlaceOverList positions them against the list and
    // below its header.
    mkdirPanel_ = new MkdirPanel(remoteList_);
    // The panel emits even an empty name, and the name is converted here. MakeFolder is posted
    // only when the conversion succeeds.
    connect(mkdirPanel_, &MkdirPanel::createRequested, this, [this](const QString& name) {
        if (std::optional<std::string> folder = ServerName(name.toStdString())) {
            Post(request::MakeFolder{*folder});
        }
    });
    chmodPanel_ = new ChmodPanel(remoteList_);
    connect(chmodPanel_, &ChmodPanel::setRequested, this, [this](const QString& digits) {
        // With no selected row nothing is sent. Otherwise the permissions go to the selected row's
        // name, and a second request lists the folder again so the new attributes show.
        const int row = SelectedRow();
        if (row < 0) {
            return;
        }
        Post(request::SetPermissions{remoteModel_->Name(row), digits.toStdString()});
        Post(request::ListFolder{});
    });
    // Keyboard focus moves from the path box to the list, then to the log.
    setTabOrder(folderBox_, remoteList_);
    setTabOrder(remoteList_, logView_);
}

void ConnectionWindow::SizeColumns() {
    // The samples are indexed by column. The image column's entry is empty because its width is
    // set from the icon, and the static_assert keeps the array in step with the model's column
    // count.
    const QStringList samples[] = {{},
                                   RemoteNameSamples(),
                                   SizeSamples(),
                                   AccountSamples(),
                                   AccountSamples(),
                                   RemoteTimeSamples(),
                                   AttribsSamples()};
    static_assert(std::size(samples) == RemoteListModel::kColumnCount);
    QHeaderView* header = remoteList_->header();
    // With the 16-pixel icons set in BuildControls, this column is 24 pixels wide.
    header->resizeSection(RemoteListModel::kImageColumn, remoteList_->iconSize().width() + 8);
    const std::vector<int>& userSet = services_.host.RemoteColumnWidths();
    for (int column = RemoteListModel::kImageColumn + 1; column < RemoteListModel::kColumnCount;
         ++column) {
        const int first = FittingWidth(*remoteList_, column, samples[column],
                                       column == RemoteListModel::kNameColumn);
        // ChosenWidth decides between the width stored at the host for this column and the fitted
        // width.
        header->resizeSection(column, ChosenWidth(userSet, column, first));
    }
}

QSize ConnectionWindow::WantedSize() const {
    // A row is as high as the style makes an item with an image and a line of text.
    QStyleOptionViewItem item;
    item.initFrom(remoteList_);
    item.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    // "Xg" has both a tall letter and a descender, so the measured row is as high as a full line
    // of text.
    item.text = "Xg";
    item.decorationSize = remoteList_->iconSize();
    const int row = remoteList_->style()
                        ->sizeFromContents(QStyle::CT_ItemViewItem, &item, {}, remoteList_)
                        .height();
    const QHeaderView* header = remoteList_->header();
    int columns = 0;
    // Hidden columns add no width.
    for (int column = 0; column < header->count(); ++column) {
        columns += header->isSectionHidden(column) ? 0 : header->sectionSize(column);
    }
    const int frame = 2 * remoteList_->frameWidth();
    // Room for the vertical scroll bar of a long folder; the columns fit, so no horizontal one.
    const int scrollBar = remoteList_->verticalScrollBar()->sizeHint().width();
    // The list's height is its header plus the wanted rows plus the frame. For example, a 24-pixel
    // header, 20-pixel rows and a 1-pixel frame give 24 + 200 + 2 = 226 for ten rows.
    const int list = header->sizeHint().height() + kFirstListRows * row + frame;
    // The width never falls below the layout's own minimum, so the path row and the status bar
    // still fit.
    const int width = std::max(columns + frame + scrollBar, minimumSizeHint().width());
    // The path row is reached through the folder box's parent. The log uses its actual height,
    // since that height is fixed.
    const int height = folderBox_->parentWidget()->sizeHint().height() + list + logView_->height() +
                       statusBar_->sizeHint().height();
    return {width, height};
}

void ConnectionWindow::BuildPopupMenu() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("RemoteFolderPopupMenu1");
    QMenu* menu = popupMenu_;
    // The entries are stored in popupEntries_ in menu order, so EnablePopupEntries can switch all
    // six at once.
    popupEntries_[0] = menu->addAction(FrameIcon(kImageRefresh), "Refresh", this,
                                       [this] { Post(request::ListFolder{}); });
    menu->addSeparator();
    popupEntries_[1] = menu->addAction(FrameIcon(kImageDownload), "Download", this, [this] {
        // Download does what a drop on the local list does, with the host's current local folder
        // as the target.
        DropOnLocal(services_.host.CurrentLocalFolder());
    });
    menu->addSeparator();
    popupEntries_[2] = menu->addAction(FrameIcon(kImageNewFolder), "New Folder", this,
                                       [this] { mkdirPanel_->Open(); });
    popupEntries_[3] =
        menu->addAction(FrameIcon(kImageRename), "Rename", this, &ConnectionWindow::RenameSelected);
    popupEntries_[4] =
        menu->addAction(FrameIcon(kImageDelete), "Delete", this, &ConnectionWindow::DeleteSelected);
    menu->addSeparator();
    popupEntries_[5] = menu->addAction("Permissions", this, &ConnectionWindow::OpenPermissions);
    // The enabled state is worked out each time the menu is about to show, so it reflects the
    // connection and the selection at that moment.
    connect(menu, &QMenu::aboutToShow, this, &ConnectionWindow::EnablePopupEntries);
    remoteList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(remoteList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The request gives a point in viewport coordinates, so it is mapped from the viewport and
        // not from the list.
        popupMenu_->popup(remoteList_->viewport()->mapToGlobal(at));
    });
}

// All six entries together: only on an open connection with a row selected.
void ConnectionWindow::EnablePopupEntries() {
    // No entry is exempt: Refresh is also enabled only while a row is selected.
    const bool enabled = Connected() && SelectedRow() >= 0;
    for (QAction* entry : popupEntries_) {
        entry->setEnabled(enabled);
    }
}

void ConnectionWindow::UpdateTabs() {
    // The zero-time single shot runs the rebuild after the current event has been handled. Each
    // call schedules its own rebuild.
    QTimer::singleShot(0, this, &ConnectionWindow::RebuildTabs);
}

void ConnectionWindow::RebuildTabs() {
    // The flag stays set through the removals, the additions and the setCurrentIndex call, so none
    // of the signals they raise reach OnTabChosen's work.
    rebuildingTabs_ = true;
    while (tabStrip_->count() > 0) {
        tabStrip_->removeTab(0);
    }
    for (const ConnectionEntry& entry : services_.host.ConnectionWindows()) {
        // Each tab shows its window's title and keeps the window's id as data, which OnTabChosen
        // uses to find the window.
        const int tab = tabStrip_->addTab(entry.window->windowTitle());
        tabStrip_->setTabData(tab, QString::fromStdString(entry.id));
        if (entry.id == fields_.id) {
            tabStrip_->setCurrentIndex(tab);
        }
    }
    rebuildingTabs_ = false;
}

// A tab brings its window to the front; this strip keeps its own tab selected.
void ConnectionWindow::OnTabChosen(int index) {
    // Index -1 arrives when the strip empties, and rebuild changes come with the flag set. Both
    // are ignored.
    if (rebuildingTabs_ || index < 0) {
        return;
    }
    const std::string id = tabStrip_->tabData(index).toString().toStdString();
    int own = -1;
    // The loop finds this window's own tab. If the id is missing, own stays -1 and the strip is
    // left with no current tab.
    for (int i = 0; i < tabStrip_->count(); ++i) {
        if (tabStrip_->tabData(i).toString().toStdString() == fields_.id) {
            own = i;
        }
    }
    // Snapping back to the window's own tab raises currentChanged again, and the flag makes that
    // inner call return at once.
    rebuildingTabs_ = true;
    tabStrip_->setCurrentIndex(own);
    rebuildingTabs_ = false;
    for (const ConnectionEntry& entry : services_.host.ConnectionWindows()) {
        // Choosing this window's own tab brings nothing to the front.
        if (entry.id == id && entry.id != fields_.id) {
            services_.host.BringToFront(entry.window);
            break;
        }
    }
}

// The sub-window's state signal hands later slots the state from before the earlier slots ran, and
// the window area maximises a window it activates in such a slot; so the sub-window's own state
// decides, and the given one serves a window outside a sub-window.
void ConnectionWindow::ShowTabStrip(bool maximised) {
    // Inside the window area the parent is a QMdiSubWindow. Outside it the cast gives null, and
    // the passed flag decides.
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    tabStrip_->setVisible(frame != nullptr ? frame->isMaximized() : maximised);
}

}  // namespace kovra::desktop
