/*
 * A left-pane widget that shows stored sites in a tree through SiteTreeModel and runs the site
 * commands from a popup menu, keys and double-clicks. Commands act on the single selected site.
 * Editing opens SitePropertiesDialog modally; rename and delete call the site store directly; each
 * of these ends in LoadSiteTree, which rebuilds the model from the data folder with the key and
 * clears the selection. Connecting only emits connectRequested with a copy of the record, and the
 * tree stays empty until a caller runs LoadSiteTree.
 */
#include "sites/SiteManager.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <iostream>

#include "SiteFormRules.h"
#include "frame/FrameImages.h"
#include "settings/SiteStore.h"
#include "sites/SitePropertiesDialog.h"
#include "sites/SiteTreeModel.h"

namespace kovra::desktop {
namespace {

constexpr char kErrorCaption[] = "Error";
constexpr char kConfirmCaption[] = "Confirmation";

}  // namespace

SiteManager::SiteManager(std::filesystem::path dataFolder, ExchangeKey key, QWidget* parent)
    : QWidget(parent), dataFolder_(std::move(dataFolder)), key_(std::move(key)) {
    setObjectName("SiteManager");
    setAccessibleName("Site Manager");
    model_ = new SiteTreeModel(this);
    siteTree_ = new QTreeView(this);
    siteTree_->setObjectName("TreeView2");
    siteTree_->setAccessibleName("Sites");
    siteTree_->setHeaderHidden(true);
    siteTree_->setModel(model_);
    // Labels change only through Rename, never by a click on the selected site.
    siteTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    siteTree_->setContextMenuPolicy(Qt::CustomContextMenu);
    siteTree_->setExpandsOnDoubleClick(false);
    // The tree's key presses reach eventFilter first, which takes Enter, F2 and Delete.
    siteTree_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(siteTree_);

    // The model keeps the root's expanded state, so expanding or collapsing the root is reported
    // to it.
    connect(siteTree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (index == model_->RootIndex()) {
            model_->SetRootExpanded(true);
        }
    });
    connect(siteTree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (index == model_->RootIndex()) {
            model_->SetRootExpanded(false);
        }
    });
    // Expansion on double-click is off so that a double-click on a site only connects; on the root
    // or another non-site entry it toggles expansion here by hand.
    connect(siteTree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (model_->SiteAt(index) != nullptr) {
            ConnectSelected();
        } else {
            siteTree_->setExpanded(index, !siteTree_->isExpanded(index));
        }
    });
    // Queued: FinishRename rebuilds the model, so it runs only after the model's signal has
    // returned.
    connect(model_, &SiteTreeModel::labelEdited, this, &SiteManager::FinishRename,
            Qt::QueuedConnection);
    BuildPopupMenu();
    model_->SetSites({});
    siteTree_->expandAll();
}

void SiteManager::BuildPopupMenu() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("SiteManagerPopupMenu1");
    // Each item gets its icon, slot and object name; the returned action is kept for
    // UpdateMenuState.
    auto item = [this](int image, const char* caption, const char* name,
                       void (SiteManager::*slot)()) {
        QAction* action = popupMenu_->addAction(FrameIcon(image), caption, this, slot);
        action->setObjectName(name);
        return action;
    };
    connectAction_ = item(kImageConnect, "Connect", "Connect1", &SiteManager::ConnectSelected);
    popupMenu_->addSeparator();
    newAction_ = item(kImageNewSite, "New", "New1", &SiteManager::NewSite);
    popupMenu_->addSeparator();
    renameAction_ = item(kImageRename, "Rename", "Rename1", &SiteManager::RenameSelected);
    deleteAction_ = item(kImageDelete, "Delete", "Delete2", &SiteManager::DeleteSelected);
    popupMenu_->addSeparator();
    editAction_ = item(kImageProperties, "Properties", "EditSite1", &SiteManager::EditSelected);
    // Before each showing, the site commands are enabled or disabled to match the current
    // selection.
    connect(popupMenu_, &QMenu::aboutToShow, this, &SiteManager::UpdateMenuState);
    connect(siteTree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click selects what it is on, as the commands act on the selection.
        const QModelIndex index = siteTree_->indexAt(at);
        if (index.isValid()) {
            siteTree_->setCurrentIndex(index);
        }
        // A click on empty space leaves the selection as it was; the menu still opens, and its
        // site commands then follow that selection.
        popupMenu_->popup(siteTree_->viewport()->mapToGlobal(at));
    });
}

void SiteManager::UpdateMenuState() {
    const bool site = SelectedSite() != nullptr;
    // Each site command needs exactly one selected site; New needs none.
    for (QAction* action : {connectAction_, renameAction_, deleteAction_, editAction_}) {
        action->setEnabled(site);
    }
    newAction_->setEnabled(true);
}

bool SiteManager::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the rename editor go to the editor, not here.
    if (watched == siteTree_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                ConnectSelected();
                return true;
            case Qt::Key_F2:
                RenameSelected();
                return true;
            case Qt::Key_Delete:
                DeleteSelected();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SiteManager::LoadSiteTree() {
    // A read's warnings go only to standard error; a failure goes into the status, which is
    // reported below.
    SiteList list = LoadSites(dataFolder_, key_);
    for (const std::string& warning : list.report.warnings) {
        std::cerr << warning << std::endl;
    }
    model_->SetSites(std::move(list.sites));
    siteTree_->expandAll();
    model_->SetRootExpanded(true);
    // After a rebuild nothing is selected or current, so the commands need a new selection.
    siteTree_->clearSelection();
    siteTree_->setCurrentIndex({});
    if (list.report.Ok()) {
        damageReported_ = false;
    } else if (!damageReported_) {
        damageReported_ = true;
        ShowError(QString::fromStdString(list.report.status.FullText()) +
                  "\n\nIts sites cannot be shown, and nothing is saved into it. Adding a site "
                  "offers to set the file aside.");
    }
}

const SiteRecord* SiteManager::SelectedSite() const {
    const QModelIndexList selected = siteTree_->selectionModel()->selectedIndexes();
    // A selection of several indexes, or of a non-site entry such as the root, gives null.
    return selected.size() == 1 ? model_->SiteAt(selected.front()) : nullptr;
}

void SiteManager::SelectSite(int position) {
    siteTree_->setCurrentIndex(model_->SiteIndex(position));
}

void SiteManager::RunDialog(SitePropertiesDialog& dialog) {
    // The tree is rebuilt whether the dialog was accepted or cancelled, because a cancelled dialog
    // may still have set the file aside.
    dialog.exec();
    LoadSiteTree();
}

void SiteManager::NewSite() {
    SitePropertiesDialog dialog(dataFolder_, key_, window());
    RunDialog(dialog);
}

void SiteManager::AddFromQuickConnect(const QuickConnectFields& bar) {
    SitePropertiesDialog dialog(dataFolder_, key_, window());
    dialog.Prefill(bar);
    RunDialog(dialog);
}

void SiteManager::EditSelected() {
    const SiteRecord* site = SelectedSite();
    if (site == nullptr) {
        return;
    }
    SitePropertiesDialog dialog(dataFolder_, key_, window());
    dialog.EditSite(*site);
    RunDialog(dialog);
}

void SiteManager::RenameSelected() {
    if (SelectedSite() != nullptr) {
        // Opens the tree's editor on the current index; the edited label comes back through
        // labelEdited to FinishRename.
        siteTree_->edit(siteTree_->currentIndex());
    }
}

// A new label goes through the store like an edit in the dialog: the site keeps its place and
// every other value.
void SiteManager::FinishRename(const SiteRecord& site, const QString& label) {
    // An unchanged label saves nothing and skips the reload.
    if (label.toStdString() == site.label) {
        return;
    }
    if (label.isEmpty()) {
        // An empty label is refused without a reload.
        ShowError(kSiteLabelMissing);
        return;
    }
    SiteValues values = SiteValuesOf(site);
    values.label = label.toStdString();
    const Status saved = UpdateSite(dataFolder_, site.id, values, key_);
    if (!saved.Ok()) {
        ShowError(QString::fromStdString(saved.FullText()));
    }
    // Reloaded even after a failed save, so the tree shows the label the file holds.
    LoadSiteTree();
}

// Asked first: the site's stored password goes with it.
void SiteManager::DeleteSelected() {
    const SiteRecord* site = SelectedSite();
    if (site == nullptr) {
        return;
    }
    // Copied before the modal question, so the label shown and the id deleted do not depend on the
    // model while the question's event loop runs.
    const SiteRecord chosen = *site;
    const auto answer = QMessageBox::question(
        window(), kConfirmCaption,
        QString("Delete the site \"%1\"?").arg(QString::fromStdString(chosen.label)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    const Status deleted = DeleteSite(dataFolder_, chosen.id);
    if (!deleted.Ok()) {
        ShowError(QString::fromStdString(deleted.FullText()));
    }
    LoadSiteTree();
}

void SiteManager::ConnectSelected() {
    if (const SiteRecord* site = SelectedSite()) {
        // A copy is emitted, so receivers get a record that does not depend on the model.
        const SiteRecord chosen = *site;
        emit connectRequested(chosen);
    }
}

void SiteManager::ShowError(const QString& text) {
    QMessageBox::critical(window(), kErrorCaption, text);
}

}  // namespace kovra::desktop
