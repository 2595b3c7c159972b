/*
 * Presents a table of parsed remote listing entries (rows_) to Qt's item views as seven columns.
 * Append adds a batch in one insert and Clear resets everything. data() builds each cell's text or
 * icon from the compact rows only when a view asks for it. sort() stores the column and direction
 * so that SortAgain can apply them again after a new listing; it reorders rows_ and moves
 * persistent indexes with their rows. An in-place edit of the name column asks onRename first and
 * changes the shown name only when it agrees.
 */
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
    rows_.Clear();
    endResetModel();
}

void RemoteListModel::Append(const std::vector<RemoteEntry>& entries) {
    // An empty batch returns early: beginInsertRows with last = first - 1 would announce an
    // invalid range.
    if (entries.empty()) {
        return;
    }
    // The new rows start at the current count. With 5 rows and 3 entries, the insert announces
    // rows 5 to 7, which are the positions rows_.Append gives them.
    const int first = RowCount();
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    for (const RemoteEntry& entry : entries) {
        rows_.Append(entry);
    }
    endInsertRows();
}

int RemoteListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children, so any valid parent reports none.
    return parent.isValid() ? 0 : RowCount();
}

int RemoteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QIcon RemoteListModel::Icon(std::size_t row) const {
    // The parent entry shows the image given to the constructor and folders show the folder icon.
    // Every other kind falls through to the icon chosen by name.
    switch (rows_.Kind(row)) {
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
    return icons_.File(QString::fromStdString(rows_.ShownName(row)));
}

QString RemoteListModel::Text(std::size_t row, int column) const {
    // Wraps a string_view as UTF-8 with its explicit length, because a view need not end in a zero
    // byte.
    const auto text = [](std::string_view view) {
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    };
    switch (column) {
        case kNameColumn:
            return QString::fromStdString(rows_.ShownName(row));
        case kSizeColumn:
            return QString::fromStdString(EntrySizeText(rows_.Entry(row)));
        case kUserColumn:
            return text(rows_.Owner(row));
        case kGroupColumn:
            return text(rows_.Group(row));
        case kModifiedColumn:
            return QString::fromStdString(ModifiedText(rows_.Entry(row).modified));
        case kAttribsColumn:
            return text(rows_.Permissions(row));
        default:
            return {};
    }
}

QVariant RemoteListModel::data(const QModelIndex& index, int role) const {
    // An index past the last row gets an empty value, so rows_ is never reached with an
    // out-of-range row.
    if (!index.isValid() || index.row() >= RowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    // The image column has no display text. It carries the name as tooltip and accessible text, so
    // the row can still be named from that column.
    if (index.column() == kImageColumn) {
        if (role == Qt::DecorationRole) {
            return Icon(row);
        }
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return QString::fromStdString(rows_.ShownName(row));
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return Text(row, index.column());
    }
    // Only the size column is right-aligned, so that its numbers line up.
    if (role == Qt::TextAlignmentRole && index.column() == kSizeColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Section 0 (the image column) and out-of-range sections get no caption, so kCaptions is
    // indexed only within 1 to 6.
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
    if (index.column() == kNameColumn &&
        rows_.Kind(static_cast<std::size_t>(index.row())) != EntryKind::kParent) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool RemoteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only an EditRole edit of the name column on an existing row is taken. Anything else leaves
    // the model unchanged.
    if (role != Qt::EditRole || index.column() != kNameColumn || index.row() >= RowCount()) {
        return false;
    }
    std::string newName = value.toString().toStdString();
    const auto row = static_cast<std::size_t>(index.row());
    // An empty name or the unchanged shown name is refused before onRename is asked, so no rename
    // is ever requested for nothing.
    if (newName.empty() || newName == rows_.ShownName(row)) {
        return false;
    }
    // onRename receives the server's bytes of the old name (Name, not ShownName). When onRename is
    // unset, the shown name changes without asking.
    if (onRename && !onRename(rows_.Name(row), newName)) {
        return false;
    }
    // Only the shown name is updated; Name still holds the server's bytes.
    rows_.SetShownName(row, newName);
    // The changed range starts at the image column because that column's icon and tooltip also
    // come from the shown name.
    emit dataChanged(this->index(index.row(), kImageColumn), index);
    return true;
}

void RemoteListModel::sort(int column, Qt::SortOrder order) {
    // Stored even for a column that cannot sort, so a later SortAgain uses the same choice.
    sortColumn_ = column;
    sortOrder_ = order;
    SortAgain();
}

void RemoteListModel::SortAgain() {
    // The image column, -1 (no sort chosen yet) and an empty list leave the order as it is, with
    // no layout signals emitted.
    if (sortColumn_ <= kImageColumn || sortColumn_ >= kColumnCount || rows_.Size() == 0) {
        return;
    }
    emit layoutAboutToBeChanged();
    // Persistent indexes (selection, current item) are taken before the reorder so they can be
    // moved to where their rows end up.
    const QModelIndexList before = persistentIndexList();
    // The entries are made once for the sort; the rows keep only their compact form.
    std::vector<RemoteEntry> entries;
    entries.reserve(rows_.Size());
    std::vector<std::size_t> order(rows_.Size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        entries.push_back(rows_.Entry(i));
    }
    // The column's key comes from kSortKeys, where the image and name columns both map to kName.
    // The order is descending only when Qt asks for DescendingOrder.
    const RowOrder rule = RowOrderNow(kSortKeys[static_cast<std::size_t>(sortColumn_)],
                                      sortOrder_ == Qt::DescendingOrder);
    // stable_sort keeps the server's order among rows that compare equal, so sorting again gives
    // the same result.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return RowBefore(entries[a], entries[b], rule);
    });
    // Frees the full entries before the rows themselves are reordered.
    entries = {};
    // newRow inverts order: order[i] is the old row now shown at i, so newRow[old] = i. For
    // example, order {2,0,1} gives newRow {1,2,0}.
    std::vector<int> newRow(rows_.Size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRow[order[i]] = static_cast<int>(i);
    }
    // Reordered only after newRow is built, because newRow is computed from the old row numbers.
    rows_.Reorder(order);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Each persistent index keeps its column and moves to its row's new position.
        after.append(this->index(newRow[static_cast<std::size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QStringList RemoteListModel::mimeTypes() const {
    return {kLocalRowsFormat};
}

QMimeData* RemoteListModel::mimeData(const QModelIndexList& indexes) const {
    // No indexes means no drag data.
    if (indexes.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    // The payload is only sourceId, the owning window's connection id; the dragged rows themselves
    // are not encoded in it.
    data->setData(kRemoteRowsFormat, sourceId.toUtf8());
    return data;
}

}  // namespace kovra::desktop
