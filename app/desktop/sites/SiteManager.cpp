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
    model = new SiteTreeModel(this);
    TreeView2 = new QTreeView(this);
    TreeView2->setObjectName("TreeView2");
    TreeView2->setAccessibleName("Sites");
    TreeView2->setHeaderHidden(true);
    TreeView2->setModel(model);
    // Labels change only through Rename, never by a click on the selected site.
    TreeView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView2->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView2->setExpandsOnDoubleClick(false);
    TreeView2->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView2);

    connect(TreeView2, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (index == model->RootIndex()) {
            model->SetRootExpanded(true);
        }
    });
    connect(TreeView2, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (index == model->RootIndex()) {
            model->SetRootExpanded(false);
        }
    });
    connect(TreeView2, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (model->SiteAt(index) != nullptr) {
            ConnectSelected();
        } else {
            TreeView2->setExpanded(index, !TreeView2->isExpanded(index));
        }
    });
    connect(model, &SiteTreeModel::labelEdited, this, &SiteManager::FinishRename,
            Qt::QueuedConnection);
    BuildPopupMenu();
    model->SetSites({});
    TreeView2->expandAll();
}

void SiteManager::BuildPopupMenu() {
    SiteManagerPopupMenu1 = new QMenu(this);
    SiteManagerPopupMenu1->setObjectName("SiteManagerPopupMenu1");
    auto item = [this](int image, const char* caption, const char* name,
                       void (SiteManager::*slot)()) {
        QAction* action = SiteManagerPopupMenu1->addAction(FrameIcon(image), caption, this, slot);
        action->setObjectName(name);
        return action;
    };
    Connect1 = item(kImageConnect, "Connect", "Connect1", &SiteManager::ConnectSelected);
    SiteManagerPopupMenu1->addSeparator();
    New1 = item(kImageNewSite, "New", "New1", &SiteManager::NewSite);
    SiteManagerPopupMenu1->addSeparator();
    Rename1 = item(kImageRename, "Rename", "Rename1", &SiteManager::RenameSelected);
    Delete2 = item(kImageDelete, "Delete", "Delete2", &SiteManager::DeleteSelected);
    SiteManagerPopupMenu1->addSeparator();
    EditSite1 = item(kImageProperties, "Properties", "EditSite1", &SiteManager::EditSelected);
    connect(SiteManagerPopupMenu1, &QMenu::aboutToShow, this, &SiteManager::UpdateMenuState);
    connect(TreeView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click selects what it is on, as the commands act on the selection.
        const QModelIndex index = TreeView2->indexAt(at);
        if (index.isValid()) {
            TreeView2->setCurrentIndex(index);
        }
        SiteManagerPopupMenu1->popup(TreeView2->viewport()->mapToGlobal(at));
    });
}

void SiteManager::UpdateMenuState() {
    const bool site = SelectedSite() != nullptr;
    for (QAction* action : {Connect1, Rename1, Delete2, EditSite1}) {
        action->setEnabled(site);
    }
    New1->setEnabled(true);
}

bool SiteManager::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the rename editor go to the editor, not here.
    if (watched == TreeView2 && event->type() == QEvent::KeyPress) {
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
    SiteList list = LoadSites(dataFolder_, key_);
    for (const std::string& warning : list.report.warnings) {
        std::cerr << warning << std::endl;
    }
    model->SetSites(std::move(list.sites));
    TreeView2->expandAll();
    model->SetRootExpanded(true);
    TreeView2->clearSelection();
    TreeView2->setCurrentIndex({});
    if (list.report.Ok()) {
        damageReported_ = false;
    } else if (!damageReported_) {
        damageReported_ = true;
        ShowError(QString::fromStdString(list.report.status.FullText()) +
                  "\n\nIts sites cannot be shown, and nothing is saved into it. Adding a site "
                  "offers to set the file aside.");
    }
}

const TMyTreeNode* SiteManager::SelectedSite() const {
    const QModelIndexList selected = TreeView2->selectionModel()->selectedIndexes();
    return selected.size() == 1 ? model->SiteAt(selected.front()) : nullptr;
}

void SiteManager::SelectSite(int position) {
    TreeView2->setCurrentIndex(model->SiteIndex(position));
}

void SiteManager::RunDialog(SitePropertiesDialog& dialog) {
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
    const TMyTreeNode* site = SelectedSite();
    if (site == nullptr) {
        return;
    }
    SitePropertiesDialog dialog(dataFolder_, key_, window());
    dialog.EditSite(*site);
    RunDialog(dialog);
}

void SiteManager::RenameSelected() {
    if (SelectedSite() != nullptr) {
        TreeView2->edit(TreeView2->currentIndex());
    }
}

// A new label goes through the store like an edit in the dialog: the site keeps its place and
// every other value.
void SiteManager::FinishRename(const TMyTreeNode& site, const QString& label) {
    if (label.toStdString() == site.Label) {
        return;
    }
    if (label.isEmpty()) {
        ShowError(kSiteLabelMissing);
        return;
    }
    SiteValues values = SiteValuesOf(site);
    values.label = label.toStdString();
    const Status saved = UpdateSite(dataFolder_, site.ID, values, key_);
    if (!saved.Ok()) {
        ShowError(QString::fromStdString(saved.FullText()));
    }
    LoadSiteTree();
}

// Asked first: the site's stored password goes with it.
void SiteManager::DeleteSelected() {
    const TMyTreeNode* site = SelectedSite();
    if (site == nullptr) {
        return;
    }
    const TMyTreeNode chosen = *site;
    const auto answer = QMessageBox::question(
        window(), kConfirmCaption,
        QString("Delete the site \"%1\"?").arg(QString::fromStdString(chosen.Label)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    const Status deleted = DeleteSite(dataFolder_, chosen.ID);
    if (!deleted.Ok()) {
        ShowError(QString::fromStdString(deleted.FullText()));
    }
    LoadSiteTree();
}

void SiteManager::ConnectSelected() {
    if (const TMyTreeNode* site = SelectedSite()) {
        const TMyTreeNode chosen = *site;
        emit connectRequested(chosen);
    }
}

void SiteManager::ShowError(const QString& text) {
    QMessageBox::critical(window(), kErrorCaption, text);
}

}  // namespace kovra::desktop
