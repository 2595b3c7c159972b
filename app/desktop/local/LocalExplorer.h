#pragma once
// The "Local Drives" page: the drives box, the up, refresh and view-style buttons, and the list of
// the shown folder's entries in one of four view styles. The user browses, makes, renames and
// deletes local entries here, drags rows to a connection window to upload them, and drops a
// connection window's rows here to download them into the shown folder.

#include <QWidget>
#include <string>
#include <vector>

#include "DrivesBoxEntries.h"
#include "core/RowSource.h"
#include "settings/ViewPreferences.h"

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace kovra::desktop {

class DrivesBox;
class LocalListModel;
class ViewMenu;

class LocalExplorer : public QWidget {
    Q_OBJECT

  public:
    explicit LocalExplorer(QWidget* parent = nullptr);

    // The View menu's preferences decide the view style, the columns and the order; its
    // commands (view style, "Go to", "Refresh") act on this page.
    void AttachViewMenu(ViewMenu* menu);
    // The view style, columns and order of the preferences, and the folder listed again.
    void ApplyPreferences(const ViewPreferences& prefs);

    // Shows the folder: the drives box with its chain, and its entries. False when it cannot be
    // listed (the page stays as it was).
    bool Open(const std::string& folder);
    const std::string& CurrentFolder() const { return currentFolder_; }
    // Every row in list order, the selected ones marked, as the upload reads them.
    std::vector<RowSnapshot> Rows() const;

    // The widths the user gave the details view's columns (0: none), kept in window.ini.
    void SetUserWidths(std::vector<int> widths);
    const std::vector<int>& UserWidths() const { return userWidths_; }

    // The commands. A refresh keeps the selection and the scroll position where the rows are
    // still there.
    void UpOneLevel();
    void Refresh();
    // The folder read again after a download wrote into it; while a name is being edited, once
    // the edit has ended.
    void ReadAgain();
    void GoTo(int specialFolder);
    void NextViewStyle();
    void NewFolder();
    void RenameSelected();
    void DeleteSelected();

    // The entries as the list shows them, and the view of the current style that shows them.
    LocalListModel* Model() const { return model_; }
    QAbstractItemView* ShownView() const { return shownView_; }

  signals:
    // The popup menu's "Upload".
    void uploadRequested();
    // Rows of the connection window with that id were dropped on the list.
    void remoteRowsDropped(const QString& connectionId);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildPopupMenu();
    void BuildDrivesBox(const std::string& path, int specialFolder);
    bool ListFolder(const std::string& path, int specialFolder);
    void ApplyViewStyle();
    void SizeColumns();
    void SortAgain();
    void OnDrivesBoxChosen(int index);
    void OnHeaderClicked(int column);
    void OpenRow(const QModelIndex& index);
    void FinishRename(const std::string& path, const std::string& newName);
    int SelectedRow() const;
    bool HandleDrag(QEvent* event);
    bool HandleKey(QKeyEvent* event);

    ViewMenu* viewMenu_ = nullptr;
    ViewPreferences prefs_;
    int sortKey_ = 0;
    int sortDirection_ = 0;
    std::string currentFolder_;
    QItemSelectionModel* selection_ = nullptr;
    std::vector<int> userWidths_;

    // The controls, named as the page's parts are named.
    DrivesBox* drivesBox_ = nullptr;
    QToolButton* upButton_ = nullptr;         // up one level
    QToolButton* refreshButton_ = nullptr;    // refresh
    QToolButton* viewStyleButton_ = nullptr;  // next view style
    QAbstractItemView* shownView_ = nullptr;  // the view of the current style
    QTreeView* detailsView_ = nullptr;
    QListView* iconsView_ = nullptr;
    QStackedWidget* views_ = nullptr;
    LocalListModel* model_ = nullptr;
    QMenu* popupMenu_ = nullptr;
};

}  // namespace kovra::desktop
