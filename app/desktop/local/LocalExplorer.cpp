/*
 * Implements the local pane: a button row with the drives box above two views, a tree for details
 * and a list for the icon styles. Both views share one model and one selection model inside a
 * stacked widget. Most navigation rebuilds the drives box and then calls ListFolder, which reads
 * the folder, fills the model, sorts it and keeps the scroll place when the same folder is listed
 * again. Preferences from the attached ViewMenu set the view style, the column widths and the sort
 * order. New folder, rename and delete act on the shared selection and report failures in message
 * boxes, while the event filter routes drops of remote rows and list keys.
 */
#include "local/LocalExplorer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "DrivesBoxEntries.h"
#include "LocalEntries.h"
#include "LocalFileCommands.h"
#include "LocalOrder.h"
#include "WindowSizes.h"
#include "frame/FrameImages.h"
#include "frame/ViewMenu.h"
#include "local/DrivesBox.h"
#include "local/LocalListModel.h"
#include "shared/ColumnWidths.h"
#include "shared/DragFormats.h"
#include "shared/ViewPlace.h"

namespace kovra::desktop {
namespace {

namespace fs = std::filesystem;

constexpr char kErrorCaption[] = "Error";
constexpr char kConfirmCaption[] = "Confirm";
// Both views use this text as their tooltip and their accessible name.
constexpr char kListHint[] = "Local Directories";
void ShowError(QWidget* parent, const std::string& text) {
    QMessageBox::critical(parent, kErrorCaption, QString::fromStdString(text));
}

// Any answer other than Yes counts as no.
bool Confirmed(QWidget* parent, const char* question) {
    return QMessageBox::question(parent, kConfirmCaption, question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// NoEditTriggers means no click or key starts an edit by itself; renames begin only through the
// explicit edit() calls in NewFolder and RenameSelected.
void SetUpView(QAbstractItemView* view) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(false);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setToolTip(kListHint);
    view->setAccessibleName(kListHint);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace

// Controls come first, then the menu; the views' context-menu handlers read popupMenu_ only when a
// menu is asked for.
LocalExplorer::LocalExplorer(QWidget* parent) : QWidget(parent) {
    setObjectName("LocalExplorer");
    setAccessibleName("Local Drives");
    BuildControls();
    BuildPopupMenu();
}

void LocalExplorer::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A row of plain buttons, not a toolbar: a toolbar as narrow as the pane would hide the
    // buttons in its overflow menu.
    auto* bar = new QWidget(this);
    bar->setObjectName("LocalToolBar");
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(2);
    drivesBox_ = new DrivesBox(bar);
    drivesBox_->setObjectName("LocalExplorer_cmbo");
    drivesBox_->setAccessibleName("Local Folder");
    drivesBox_->setToolTip("Local Folder");
    drivesBox_->setMinimumWidth(161);
    drivesBox_->setMaxVisibleItems(15);
    drivesBox_->setIconSize({16, 16});
    drivesBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated fires only on a user's choice, not on the setCurrentIndex calls the box makes
    // itself.
    connect(drivesBox_, &QComboBox::activated, this, &LocalExplorer::OnDrivesBoxChosen);
    barLayout->addWidget(drivesBox_, 1);
    // Adds an auto-raised button to the bar with the same text as its tooltip and its accessible
    // name.
    auto button = [&](const QIcon& icon, const char* hint, const char* name) {
        auto* tool = new QToolButton(bar);
        tool->setIcon(icon);
        tool->setToolTip(hint);
        tool->setAccessibleName(hint);
        tool->setObjectName(name);
        tool->setAutoRaise(true);
        barLayout->addWidget(tool);
        return tool;
    };
    upButton_ = button(FrameIcon(kImageFolderUp), "Up One Level", "ToolButton12");
    refreshButton_ = button(FrameIcon(kImageRefresh), "Refresh", "ToolButton10");
    // The image list's view-style drawing is empty; the style's own says what the button does.
    viewStyleButton_ =
        button(style()->standardIcon(QStyle::SP_FileDialogDetailedView), "View", "ToolButton11");
    connect(upButton_, &QToolButton::clicked, this, &LocalExplorer::UpOneLevel);
    connect(refreshButton_, &QToolButton::clicked, this, &LocalExplorer::Refresh);
    connect(viewStyleButton_, &QToolButton::clicked, this, &LocalExplorer::NextViewStyle);
    layout->addWidget(bar);

    model_ = new LocalListModel(this);
    model_->onRename = [this](const std::string& path, const std::string& newName) {
        // After the editor has closed: a question asked while it commits would end the edit
        // a second time as the editor loses the focus.
        QMetaObject::invokeMethod(
            this, [this, path, newName] { FinishRename(path, newName); }, Qt::QueuedConnection);
    };
    // Holds both views; ApplyViewStyle picks which one shows.
    views_ = new QStackedWidget(this);
    views_->setObjectName("local_list");
    detailsView_ = new QTreeView(views_);
    detailsView_->setObjectName("local_list_details");
    detailsView_->setRootIsDecorated(false);
    detailsView_->setItemsExpandable(false);
    detailsView_->setUniformRowHeights(true);
    detailsView_->setAllColumnsShowFocus(true);
    detailsView_->setIconSize({16, 16});
    detailsView_->setModel(model_);
    SetUpView(detailsView_);
    QHeaderView* header = detailsView_->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    // A header click changes the sort key and flips the direction.
    connect(header, &QHeaderView::sectionClicked, this, &LocalExplorer::OnHeaderClicked);
    // Widths the user drags are recorded in userWidths_, which SizeColumns later passes to
    // ChosenWidth.
    WatchUserWidths(header,
                    [this](int column, int width) { KeepUserWidth(userWidths_, column, width); });

    iconsView_ = new QListView(views_);
    iconsView_->setObjectName("local_list_icons");
    iconsView_->setModel(model_);
    iconsView_->setUniformItemSizes(true);
    SetUpView(iconsView_);
    // One selection for both views: a change of view style keeps what is selected.
    selection_ = detailsView_->selectionModel();
    // Replacing a view's selection model does not delete the old one, so it is deleted here by
    // hand.
    QItemSelectionModel* own = iconsView_->selectionModel();
    iconsView_->setSelectionModel(selection_);
    delete own;

    // Keys arrive at the view itself, while drag events arrive at its viewport, so both get the
    // filter.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(detailsView_),
                                    static_cast<QAbstractItemView*>(iconsView_)}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &LocalExplorer::OpenRow);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            popupMenu_->popup(view->viewport()->mapToGlobal(at));
        });
        views_->addWidget(view);
    }
    layout->addWidget(views_, 1);
    // Shows a view before any preferences arrive, using the default prefs_.
    ApplyViewStyle();
    setTabOrder(drivesBox_, upButton_);
    setTabOrder(upButton_, refreshButton_);
    setTabOrder(refreshButton_, viewStyleButton_);
    setTabOrder(viewStyleButton_, detailsView_);
}

void LocalExplorer::BuildPopupMenu() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("LocalFolderPopupMenu1");
    QMenu* menu = popupMenu_;
    menu->addAction(FrameIcon(kImageRefresh), "Refresh", this, &LocalExplorer::Refresh);
    menu->addSeparator();
    // Emits uploadRequested directly; the pane does no upload work itself.
    menu->addAction(FrameIcon(kImageUpload), "Upload", this, &LocalExplorer::uploadRequested);
    menu->addSeparator();
    menu->addAction(FrameIcon(kImageNewFolder), "New Folder", this, &LocalExplorer::NewFolder);
    menu->addAction(FrameIcon(kImageRename), "Rename", this, &LocalExplorer::RenameSelected);
    menu->addAction(FrameIcon(kImageDelete), "Delete", this, &LocalExplorer::DeleteSelected);
}

void LocalExplorer::AttachViewMenu(ViewMenu* menu) {
    viewMenu_ = menu;
    // Every change of the menu reapplies all of its preferences, and the current ones apply at
    // once below.
    connect(menu, &ViewMenu::changed, this, [this] { ApplyPreferences(viewMenu_->Preferences()); });
    connect(menu, &ViewMenu::personalFolderRequested, this, [this] { GoTo(kDocuments); });
    connect(menu, &ViewMenu::desktopRequested, this, [this] { GoTo(kDesktop); });
    connect(menu, &ViewMenu::upRequested, this, &LocalExplorer::UpOneLevel);
    connect(menu, &ViewMenu::refreshRequested, this, &LocalExplorer::Refresh);
    ApplyPreferences(menu->Preferences());
}

// The sort key and direction are copied out, so a header click's order holds only until the next
// change of preferences.
void LocalExplorer::ApplyPreferences(const ViewPreferences& prefs) {
    prefs_ = prefs;
    sortKey_ = prefs.sortKey;
    sortDirection_ = prefs.sortDirection;
    ApplyViewStyle();
    // Relists only once a folder is shown, which keeps the scroll place.
    if (!currentFolder_.empty()) {
        Refresh();
    }
}

// 3 details; 1 small icons; 2 a list in columns; 0, 4 and anything else large icons.
void LocalExplorer::ApplyViewStyle() {
    const int style = prefs_.viewStyle;
    QAbstractItemView* shown = iconsView_;
    // The details style leaves the icons view's settings as they were.
    if (style == 3) {
        shown = detailsView_;
    } else if (style == 1 || style == 2) {
        iconsView_->setViewMode(QListView::ListMode);
        iconsView_->setIconSize({16, 16});
        // Both wrap: style 1 fills rows left to right, while style 2 fills top to bottom and so
        // forms columns.
        iconsView_->setFlow(style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
        iconsView_->setWrapping(true);
        // An empty grid size lets each item take its own size.
        iconsView_->setGridSize({});
        iconsView_->setWordWrap(false);
    } else {
        iconsView_->setViewMode(QListView::IconMode);
        iconsView_->setIconSize({32, 32});
        iconsView_->setFlow(QListView::LeftToRight);
        iconsView_->setWrapping(true);
        iconsView_->setGridSize({84, 64});
        iconsView_->setWordWrap(true);
    }
    // Icons stay in their places: a drag out of the list uploads, it never moves an icon.
    iconsView_->setMovement(QListView::Static);
    // Adjust lays the items out again whenever the view is resized.
    iconsView_->setResizeMode(QListView::Adjust);
    iconsView_->setDragDropMode(QAbstractItemView::DragDrop);

    // Sizes the columns even while the details view is hidden, so they are ready when it shows.
    SizeColumns();
    // Focus moves to the new view only if the old one had it; on the first call shownView_ is
    // still null.
    const bool hadFocus = shownView_ != nullptr && shownView_->hasFocus();
    shownView_ = shown;
    views_->setCurrentWidget(shown);
    if (hadFocus) {
        shown->setFocus();
    }
}

void LocalExplorer::SetUserWidths(std::vector<int> widths) {
    userWidths_ = std::move(widths);
    SizeColumns();
}

// A column the preferences show is as wide as the user set it, else wide enough for its widest
// expected text, and never narrower than the preferences' own width for it.
void LocalExplorer::SizeColumns() {
    struct Column {
        int preferred;  // 0: hidden
        QStringList samples;
    };
    // The name column's preferred width is 1, so it never hides; the size and modified columns
    // hide when the preferences give them 0 or less.
    const Column columns[] = {{1, LocalNameSamples()},
                              {SizeColumnWidth(prefs_), SizeSamples()},
                              {ModifiedColumnWidth(prefs_), LocalTimeSamples()}};
    // Keeps this table in step with the model's number of columns.
    static_assert(std::size(columns) == LocalListModel::kColumnCount);
    QHeaderView* header = detailsView_->header();
    for (int column = 0; column < LocalListModel::kColumnCount; ++column) {
        const Column& c = columns[column];
        detailsView_->setColumnHidden(column, c.preferred <= 0);
        if (c.preferred > 0) {
            const int fitting =
                FittingWidth(*detailsView_, column, c.samples, column == LocalListModel::kName);
            // The larger of the preferred and the fitting width, for example 120 over 80, is the
            // fallback handed to ChosenWidth along with the user's widths.
            header->resizeSection(column,
                                  ChosenWidth(userWidths_, column, std::max(c.preferred, fitting)));
        }
    }
}

// Fails for an empty path or one that is not a directory, with no message shown. The error_code
// overload keeps is_directory from throwing, and a failed check counts as no directory.
bool LocalExplorer::Open(const std::string& folder) {
    const std::string path = WithoutTrailingSlash(folder);
    std::error_code error;
    if (path.empty() || !fs::is_directory(path, error)) {
        return false;
    }
    BuildDrivesBox(path, kPlainPath);
    return ListFolder(path, kPlainPath);
}

void LocalExplorer::BuildDrivesBox(const std::string& path, int specialFolder) {
    drivesBox_->Build(path, specialFolder);
}

bool LocalExplorer::ListFolder(const std::string& path, int specialFolder) {
    // A special folder's own path replaces the path argument, which GoTo passes empty.
    std::string folder =
        specialFolder != kPlainPath ? DrivesBox::SpecialFolderPath(specialFolder) : path;
    folder = WithoutTrailingSlash(folder);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) {
        return false;  // "My Computer", or a folder that is gone: the list stays as it was
    }
    LocalListing listing = ReadLocalFolder(folder);
    // A folder that cannot be read also leaves the list unchanged, with no message.
    if (!listing.error.empty()) {
        return false;
    }
    // The box names what the list shows: the special folder's entry, else the entry of the path
    // (the box built for it has it selected already).
    drivesBox_->SelectEntryFor(folder, specialFolder);
    // Rows are identified by their paths when the scroll place is saved and restored.
    const auto key = [this](int row) { return QString::fromStdString(model_->Entry(row).path); };
    std::optional<ViewPlace> place;
    // Only relisting the same folder, as Refresh does, keeps the view's place.
    if (folder == currentFolder_) {
        place = PlaceOf(*shownView_, key);
    }
    currentFolder_ = folder;
    model_->SetEntries(std::move(listing.entries));
    // Called again so the columns fit the new rows.
    ApplyViewStyle();
    SortAgain();
    if (place) {
        // Lays out the new rows now, so RestorePlace finds them at their final positions.
        shownView_->doItemsLayout();
        RestorePlace(*shownView_, *place, key);
    }
    return true;
}

void LocalExplorer::SortAgain() {
    model_->Sort(sortKey_, sortDirection_);
}

// Each click flips the direction: 0 becomes 1, and 1 or any other value becomes 0.
void LocalExplorer::OnHeaderClicked(int column) {
    sortKey_ = SortKeyForColumn(column, sortKey_);
    sortDirection_ = sortDirection_ == 0 ? 1 : 0;
    SortAgain();
}

// The box is rebuilt around the chosen entry even when ListFolder then fails and the list keeps
// the old folder.
void LocalExplorer::OnDrivesBoxChosen(int index) {
    if (index < 0) {
        return;
    }
    const FolderInfo info = drivesBox_->InfoAt(index);
    BuildDrivesBox(info.path, info.specialFolder);
    ListFolder(info.path, info.specialFolder);
}

// Uses the same order as the other navigation: rebuild the box for the parent, then list it.
void LocalExplorer::UpOneLevel() {
    if (currentFolder_.empty()) {
        return;
    }
    const std::string parent = ParentFolder(currentFolder_).string();
    BuildDrivesBox(parent, kPlainPath);
    ListFolder(parent, kPlainPath);
}

// Relists by the resolved path held in currentFolder_, keeping the scroll place; the box is not
// rebuilt.
void LocalExplorer::Refresh() {
    if (!currentFolder_.empty()) {
        ListFolder(currentFolder_, kPlainPath);
    }
}

// Postpones the relist in 500 ms steps while an in-place editor is open, so an edit under way is
// not lost.
void LocalExplorer::ReadAgain() {
    if (EditorOpen(*shownView_)) {
        QTimer::singleShot(500, this, &LocalExplorer::ReadAgain);
        return;
    }
    Refresh();
}

// Leaves the box as built; ListFolder's SelectEntryFor then picks the special folder's entry if
// the box has one.
void LocalExplorer::GoTo(int specialFolder) {
    ListFolder({}, specialFolder);
}

// 0, 1, 2, 3 in a ring; any other style (4 shows like 0) stays.
void LocalExplorer::NextViewStyle() {
    const int style = prefs_.viewStyle;
    // 3 goes to 0, while 4 or -1 stays as it is.
    const int next = style >= 0 && style <= 3 ? (style + 1) % 4 : style;
    // With a menu attached, the menu takes the new style; without one, the pane applies it itself.
    if (viewMenu_ != nullptr) {
        viewMenu_->SetViewStyle(next);
    } else {
        prefs_.viewStyle = next;
        ApplyViewStyle();
    }
}

void LocalExplorer::OpenRow(const QModelIndex& index) {
    // Opens only a row that is still selected when the double click or Return arrives.
    if (!index.isValid() || !selection_->isRowSelected(index.row(), {})) {
        return;
    }
    const LocalEntry& entry = model_->Entry(index.row());
    if (!entry.folder) {
        return;  // files are not opened
    }
    const std::string path = entry.path;
    BuildDrivesBox(path, kPlainPath);
    ListFolder(path, kPlainPath);
}

// Prefers the current row when it is selected, else asks FirstSelectedRow; RenameSelected treats a
// negative result as no selection.
int LocalExplorer::SelectedRow() const {
    const QModelIndex current = shownView_->currentIndex();
    if (current.isValid() && selection_->isRowSelected(current.row(), {})) {
        return current.row();
    }
    return FirstSelectedRow(*selection_);
}

// A snapshot in model order: size as decimal text, "d" for folders and "-" for files, with the
// selected rows marked.
std::vector<RowSnapshot> LocalExplorer::Rows() const {
    std::vector<RowSnapshot> rows;
    rows.reserve(static_cast<std::size_t>(model_->RowCount()));
    for (int i = 0; i < model_->RowCount(); ++i) {
        const LocalEntry& entry = model_->Entry(i);
        RowSnapshot row;
        row.name = entry.name;
        row.path = entry.path;
        row.sizeText = std::to_string(entry.size);
        row.attributes = entry.folder ? "d" : "-";
        rows.push_back(std::move(row));
    }
    for (const QModelIndex& index : selection_->selectedRows()) {
        rows[static_cast<std::size_t>(index.row())].selected = true;
    }
    return rows;
}

void LocalExplorer::NewFolder() {
    if (currentFolder_.empty()) {
        return;
    }
    // The new row is appended unsorted and its name editor opens at once; committing it goes
    // through onRename to FinishRename.
    const MadeFolder made = MakeNewFolder(currentFolder_);
    if (!made.error.empty()) {
        ShowError(this, made.error);
        return;
    }
    LocalEntry entry;
    entry.name = made.name;
    entry.path = made.path.string();
    entry.folder = true;
    entry.modified = QDateTime::currentSecsSinceEpoch();
    const int row = model_->Append(std::move(entry));
    const QModelIndex index = model_->index(row, LocalListModel::kName);
    selection_->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    shownView_->setCurrentIndex(index);
    shownView_->scrollTo(index);
    shownView_->edit(index);
}

void LocalExplorer::RenameSelected() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    const QModelIndex index = model_->index(row, LocalListModel::kName);
    // Moves the current index without changing the selection, so a multiple selection stays as it
    // is.
    selection_->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    shownView_->scrollTo(index);
    shownView_->edit(index);
}

void LocalExplorer::FinishRename(const std::string& path, const std::string& newName) {
    // The row is looked up by its path, not by number, both before and after the question.
    if (model_->RowOf(path) < 0) {
        return;
    }
    const bool yes = Confirmed(this, "Rename selected file/directory ?");
    const int row = model_->RowOf(path);  // the list may have changed while the question showed
    if (row < 0) {
        return;
    }
    // Selects just that row and makes it current.
    auto select = [this](int at) {
        const QModelIndex index = model_->index(at, LocalListModel::kName);
        selection_->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection_->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    };
    if (!yes) {
        select(row);
        return;
    }
    const bool folder = model_->Entry(row).folder;
    if (std::optional<std::string> problem = RenameProblem(path, folder, newName)) {
        ShowError(this, *problem);
        select(row);
        return;
    }
    const std::string failure = RenameEntry(path, newName);
    if (!failure.empty()) {
        ShowError(this, failure);
        select(row);
        return;
    }
    // The new path is the old one's parent joined with the new name.
    const std::string newPath = (fs::path(path).parent_path() / newName).string();
    model_->Rename(row, newName, newPath);
    SortAgain();
    // Looked up after SortAgain, since the renamed row may have moved.
    select(model_->RowOf(newPath));
}

void LocalExplorer::DeleteSelected() {
    if (Confirmed(this, "Delete selected files and directories ?")) {
        std::vector<int> rows;
        for (const QModelIndex& index : selection_->selectedRows()) {
            rows.push_back(index.row());
        }
        // Sorted, so the paths go to DeleteLocalEntries in list order.
        std::sort(rows.begin(), rows.end());
        std::vector<fs::path> paths;
        for (int row : rows) {
            paths.emplace_back(model_->Entry(row).path);
        }
        const std::vector<DeleteFailure> failures = DeleteLocalEntries(paths);
        if (!failures.empty()) {
            std::string text;
            for (const DeleteFailure& failure : failures) {
                // Joins the failures one per line, as "path: reason".
                text += (text.empty() ? "" : "\n") + failure.path + ": " + failure.reason;
            }
            ShowError(this, text);
        }
    }
    // Runs even when the answer is No, reading the whole folder again.
    Refresh();
}

bool LocalExplorer::eventFilter(QObject* watched, QEvent* event) {
    // Drag events count only on the viewports and key presses only on the views themselves;
    // everything else goes to the base class.
    const bool viewport = watched == detailsView_->viewport() || watched == iconsView_->viewport();
    const bool view = watched == detailsView_ || watched == iconsView_;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (viewport) {
                return HandleDrag(event);
            }
            break;
        case QEvent::KeyPress:
            if (view) {
                return HandleKey(static_cast<QKeyEvent*>(event));
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Only rows of a connection window's remote list are taken: local rows, and files from other
// programs, have nothing to download.
bool LocalExplorer::HandleDrag(QEvent* event) {
    // Returning true for every drag event on a viewport means the views' own drag-and-drop
    // handling never sees it; rejected data is ignored, so the drop is refused.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (data == nullptr || !data->hasFormat(kRemoteRowsFormat)) {
        drop->ignore();
        return true;
    }
    // A drop is always taken as a copy.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        // After the drag has ended: the download may ask about files that are there already.
        const QString id = QString::fromUtf8(data->data(kRemoteRowsFormat));
        QMetaObject::invokeMethod(
            this, [this, id] { emit remoteRowsDropped(id); }, Qt::QueuedConnection);
    }
    return true;
}

bool LocalExplorer::HandleKey(QKeyEvent* event) {
    // Keys the editor of an in-place rename did not take come up to the list: not its keys.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus != shownView_ && shownView_->isAncestorOf(focus)) {
        return false;
    }
    // Return and Enter open the current row only if it is selected; all other keys go back to the
    // view for its own handling.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OpenRow(shownView_->currentIndex());
            return true;
        case Qt::Key_Backspace:
            UpOneLevel();
            return true;
        case Qt::Key_F5:
            Refresh();
            return true;
        case Qt::Key_F2:
            RenameSelected();
            return true;
        case Qt::Key_Delete:
            DeleteSelected();
            return true;
        default:
            return false;
    }
}

}  // namespace kovra::desktop
