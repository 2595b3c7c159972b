#include "connection/RemoteListModel.h"

#include <QMimeData>
#include <algorithm>

#include "RemoteRowOrder.h"
#include "shared/DragFormats.h"

namespace kovra::desktop {

RemoteListModel::RemoteListModel(QIcon parentImage, QObject* parent)
    : QAbstractTableModel(parent), parentImage_(std::move(parentImage)) {}

void RemoteListModel::Clear() {
    beginResetModel();
    // The capacity stays: the next listing of the folder is about as long, and growing a vector
    // of rows again costs more than the listing's parse.
    rows_.clear();
    endResetModel();
}

void RemoteListModel::AppendLines(const std::vector<std::string>& lines) {
    std::vector<ListingRow> parsed;
    parsed.reserve(lines.size());
    for (const std::string& line : lines) {
        if (auto row = ParseListingLine(line)) {
            parsed.push_back(std::move(*row));
        }
    }
    if (parsed.empty()) {
        return;
    }
    const int first = RowCount();
    beginInsertRows({}, first, first + static_cast<int>(parsed.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(parsed.begin()),
                 std::make_move_iterator(parsed.end()));
    endInsertRows();
}

int RemoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int RemoteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QIcon RemoteListModel::Icon(const ListingRow& row) const {
    switch (row.image) {
        case ListingImage::kParent:
            return parentImage_;
        case ListingImage::kFolder:
            return icons_.Folder();
        case ListingImage::kFile:
            break;
    }
    return icons_.File(QString::fromStdString(row.caption));
}

QVariant RemoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount()) {
        return {};
    }
    const ListingRow& row = Row(index.row());
    if (index.column() == kImageColumn) {
        if (role == Qt::DecorationRole) {
            return Icon(row);
        }
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return QString::fromStdString(row.caption);
        }
        return {};
    }
    const auto column = static_cast<std::size_t>(index.column() - 1);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return QString::fromStdString(row.columns[column]);
    }
    if (role == Qt::TextAlignmentRole && column == kColumnSize) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section <= kImageColumn || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(kListingColumnCaptions[static_cast<std::size_t>(section - 1)]);
    }
    return {};
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The name is edited in place in its own column (the image column is too narrow for it).
    if (index.column() == ModelColumn(kColumnFileName) &&
        Row(index.row()).image != ListingImage::kParent) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool RemoteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != ModelColumn(kColumnFileName) ||
        index.row() >= RowCount()) {
        return false;
    }
    const std::string newName = value.toString().toStdString();
    ListingRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (newName.empty() || newName == row.caption) {
        return false;
    }
    const std::string oldName = row.caption;
    row.caption = newName;
    row.columns[kColumnFileName] = newName;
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
    const RowOrder rule =
        RowOrderNow(static_cast<std::size_t>(sortColumn_ - 1), sortOrder_ == Qt::DescendingOrder);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return RowBefore(rows_[a], rows_[b], rule);
    });
    std::vector<ListingRow> sorted;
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
