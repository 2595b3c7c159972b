#include "connection/RemoteListModel.h"

#include <QMimeData>
#include <algorithm>
#include <array>
#include <utility>

#include "RemoteRowOrder.h"
#include "common/EntryTexts.h"
#include "shared/DragFormats.h"

namespace kovra::desktop {
namespace {

// The image column has no caption.
constexpr std::array<const char*, RemoteListModel::kColumnCount> kCaptions = {
    "", "File Name", "Size", "User", "Group", "Modified", "Attribs"};

// What a column sorts by.
constexpr std::array<RowKey, RemoteListModel::kColumnCount> kSortKeys = {
    RowKey::kName,  RowKey::kName,     RowKey::kSize,       RowKey::kOwner,
    RowKey::kGroup, RowKey::kModified, RowKey::kPermissions};

}  // namespace

RemoteListModel::RemoteListModel(QIcon parentImage, QObject* parent)
    : QAbstractTableModel(parent), parentImage_(std::move(parentImage)) {}

void RemoteListModel::Clear() {
    beginResetModel();
    // The capacity stays: the next listing of the folder is about as long, and growing a vector
    // of rows again costs more than the listing's parse.
    rows_.clear();
    endResetModel();
}

void RemoteListModel::Append(const std::vector<RemoteEntry>& entries) {
    if (entries.empty()) {
        return;
    }
    const int first = RowCount();
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    rows_.insert(rows_.end(), entries.begin(), entries.end());
    endInsertRows();
}

int RemoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int RemoteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QIcon RemoteListModel::Icon(const RemoteEntry& entry) const {
    switch (entry.kind) {
        case EntryKind::kParent:
            return parentImage_;
        case EntryKind::kFolder:
            return icons_.Folder();
        case EntryKind::kFile:
        case EntryKind::kLink:
        case EntryKind::kOther:
            break;
    }
    // Links and devices too show the picture their name's extension has.
    return icons_.File(QString::fromStdString(entry.name));
}

QString RemoteListModel::Text(const RemoteEntry& entry, int column) {
    switch (column) {
        case kNameColumn:
            return QString::fromStdString(entry.name);
        case kSizeColumn:
            return QString::fromStdString(EntrySizeText(entry));
        case kUserColumn:
            return QString::fromStdString(entry.owner);
        case kGroupColumn:
            return QString::fromStdString(entry.group);
        case kModifiedColumn:
            return QString::fromStdString(ModifiedText(entry.modified));
        case kAttribsColumn:
            return QString::fromStdString(entry.permissions);
        default:
            return {};
    }
}

QVariant RemoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount()) {
        return {};
    }
    const RemoteEntry& entry = Row(index.row());
    if (index.column() == kImageColumn) {
        if (role == Qt::DecorationRole) {
            return Icon(entry);
        }
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return QString::fromStdString(entry.name);
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return Text(entry, index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() == kSizeColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section <= kImageColumn || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(kCaptions[static_cast<std::size_t>(section)]);
    }
    return {};
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The name is edited in place in its own column (the image column is too narrow for it).
    if (index.column() == kNameColumn && Row(index.row()).kind != EntryKind::kParent) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool RemoteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != kNameColumn || index.row() >= RowCount()) {
        return false;
    }
    std::string newName = value.toString().toStdString();
    RemoteEntry& entry = rows_[static_cast<std::size_t>(index.row())];
    if (newName.empty() || newName == entry.name) {
        return false;
    }
    std::string oldName = std::exchange(entry.name, newName);
    emit dataChanged(this->index(index.row(), kImageColumn), index);
    if (onRename) {
        onRename(oldName, newName);
    }
    return true;
}

void RemoteListModel::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    SortAgain();
}

void RemoteListModel::SortAgain() {
    if (sortColumn_ <= kImageColumn || sortColumn_ >= kColumnCount || rows_.empty()) {
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const RowOrder rule = RowOrderNow(kSortKeys[static_cast<std::size_t>(sortColumn_)],
                                      sortOrder_ == Qt::DescendingOrder);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return RowBefore(rows_[a], rows_[b], rule);
    });
    std::vector<RemoteEntry> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newRow(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRow[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[order[i]]));
    }
    rows_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(this->index(newRow[static_cast<std::size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QStringList RemoteListModel::mimeTypes() const {
    return {kLocalRowsFormat};
}

QMimeData* RemoteListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(kRemoteRowsFormat, sourceId.toUtf8());
    return data;
}

}  // namespace kovra::desktop
