#pragma once
// The "Site Manager" page of the left pane: the tree of stored sites and its commands (connect,
// new, add from the quick-connect bar, properties, rename, delete). Every command that may change
// sites.dat ends by rebuilding the tree from the file.

#include <QWidget>
#include <filesystem>

#include "settings/KeyStore.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteRecord.h"

class QAction;
class QMenu;
class QTreeView;

namespace kovra::desktop {

class SiteTreeModel;

class SiteManager : public QWidget {
    Q_OBJECT

  public:
    SiteManager(std::filesystem::path dataFolder, ExchangeKey key, QWidget* parent);

    // Rebuilds the tree from sites.dat, fully expanded, nothing selected. A file that cannot be
    // read is reported once (again only after it has loaded well in between).
    void LoadSiteTree();
    // The selected site; null when the root or nothing is selected.
    const SiteRecord* SelectedSite() const;
    // Selects the site at that position (for callers that add a site and show it).
    void SelectSite(int position);

    // The commands.
    void NewSite();
    // A new site prefilled from the quick-connect bar; the caller has checked the bar.
    void AddFromQuickConnect(const QuickConnectFields& bar);
    void EditSelected();
    void RenameSelected();
    void DeleteSelected();
    void ConnectSelected();
    // The popup's rule, also for the frame's File menu: the site commands need a selected site.
    void UpdateMenuState();

    SiteTreeModel* Model() const { return model_; }

  signals:
    // Connect on a site (menu, double-click, Enter).
    void connectRequested(const kovra::SiteRecord& site);

  protected:
    // Enter connects, F2 renames, Delete deletes the selected site.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildPopupMenu();
    void RunDialog(class SitePropertiesDialog& dialog);
    void FinishRename(const SiteRecord& site, const QString& label);
    void ShowError(const QString& text);

    std::filesystem::path dataFolder_;
    ExchangeKey key_;
    bool damageReported_ = false;

    QTreeView* siteTree_ = nullptr;
    SiteTreeModel* model_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QAction* connectAction_ = nullptr;
    QAction* newAction_ = nullptr;
    QAction* renameAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* editAction_ = nullptr;
};

}  // namespace kovra::desktop
