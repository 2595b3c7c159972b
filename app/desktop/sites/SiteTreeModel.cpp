/*
 * Serves Qt views a two-level tree in one column: a single root row at the top, whose children are
 * the rows of sites_. An index shows its level only through its internal id, so index, parent,
 * rowCount and SiteAt all branch on that id. data, flags and setData use SiteAt to tell a site
 * from the root. SetSites resets the whole model, and SetRootExpanded refreshes only the root's
 * image. Edits are not stored here: setData hands a copy of the site and the new text to whoever
 * listens to labelEdited.
 */
#include "sites/SiteTreeModel.h"

#include "frame/FrameImages.h"
#include "settings/SiteStore.h"

namespace kovra::desktop {
namespace {

// Internal ids: the root's index carries 0, a site's carries 1 (its parent is the root).
constexpr quintptr kRootId = 0;
constexpr quintptr kSiteId = 1;

}  // namespace

// The reset brackets the swap so that views drop every index they hold; any pointer SiteAt
// returned before now points into the old vector.
void SiteTreeModel::SetSites(std::vector<SiteRecord> sites) {
    beginResetModel();
    sites_ = std::move(sites);
    endResetModel();
}

// Only the root's picture changes, so only its DecorationRole is signalled and no row is rebuilt.
void SiteTreeModel::SetRootExpanded(bool expanded) {
    rootExpanded_ = expanded;
    const QModelIndex root = RootIndex();
    emit dataChanged(root, root, {Qt::DecorationRole});
}

const SiteRecord* SiteTreeModel::SiteAt(const QModelIndex& index) const {
    // The id check keeps the root (row 0, id 0) from being read as the first site, and the row
    // check rejects rows past the end of sites_.
    if (!index.isValid() || index.internalId() != kSiteId ||
        index.row() >= static_cast<int>(sites_.size())) {
        return nullptr;
    }
    return &sites_[static_cast<std::size_t>(index.row())];
}

QModelIndex SiteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    // At the top level there is exactly one row, the root; row 1 and above give no index.
    if (!parent.isValid()) {
        return row == 0 ? createIndex(0, 0, kRootId) : QModelIndex();
    }
    // Only the root has children, so a site given as parent yields no index and sites stay leaves.
    if (parent.internalId() == kRootId && row < static_cast<int>(sites_.size())) {
        return createIndex(row, 0, kSiteId);
    }
    return {};
}

QModelIndex SiteTreeModel::parent(const QModelIndex& child) const {
    return child.isValid() && child.internalId() == kSiteId ? RootIndex() : QModelIndex();
}

int SiteTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        // One top-level row, the root, even when there are no sites.
        return 1;
    }
    return parent.internalId() == kRootId ? static_cast<int>(sites_.size()) : 0;
}

QVariant SiteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        return QStringLiteral("Sites");
    }
    return {};
}

int SiteTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant SiteTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const SiteRecord* site = SiteAt(index);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            // The root has no SiteRecord, so it shows the fixed root text for display, editing and
            // tool tip alike; a site shows its host as its tool tip and its label otherwise.
            if (site == nullptr) {
                return QString(kSiteTreeRootText);
            }
            if (role == Qt::ToolTipRole) {
                return QString::fromStdString(site->host);
            }
            return QString::fromStdString(site->label);
        case Qt::DecorationRole:
            if (site != nullptr) {
                return FrameIcon(kImageFolderClosed);
            }
            // Sites always show a closed folder, while the root's folder follows rootExpanded_.
            return FrameIcon(rootExpanded_ ? kImageFolderOpen : kImageFolder);
        default:
            return {};
    }
}

Qt::ItemFlags SiteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only sites can be renamed in place; the root can be selected but not edited.
    if (SiteAt(index) != nullptr) {
        flags |= Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    }
    return flags;
}

bool SiteTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const SiteRecord* site = SiteAt(index);
    if (site == nullptr || role != Qt::EditRole) {
        return false;
    }
    const SiteRecord edited = *site;  // the handler rebuilds the model
    // Returns true although sites_ is unchanged; the new label appears only once the listener
    // reloads the sites.
    emit labelEdited(edited, value.toString());
    return true;
}

}  // namespace kovra::desktop
