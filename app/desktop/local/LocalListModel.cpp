/*
 * Holds the shown folder's entries for the local list's views and answers Qt's model queries about
 * them. Entries arrive whole through SetEntries or one at a time through Append, and Sort reorders
 * them in place with LocalCompare while moving the views' persistent indexes along, so selections
 * and open editors follow their rows. In-place edits of the Name column are not applied here but
 * handed to onRename with the row's path; the row changes only when Rename is called afterwards. A
 * drag carries file URLs of the dragged rows' paths, while mimeTypes names only the format that a
 * connection window's rows bring when dropped on the list.
 */
#include "local/LocalListModel.h"

#include <QDateTime>
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <set>

#include "LocalOrder.h"
#include "shared/DragFormats.h"

namespace kovra::desktop {

LocalListModel::LocalListModel(QObject* parent) : QAbstractTableModel(parent) {}

void LocalListModel::SetEntries(std::vector<LocalEntry> entries) {
    // A full reset: the views drop their selection and persistent indexes, unlike Sort, which
    // keeps them.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int LocalListModel::Append(LocalEntry entry) {
    // The new row's index is the old count, e.g. 7 entries give row 7, which is also returned so
    // the caller can select or edit it.
    const int row = RowCount();
    beginInsertRows({}, row, row);
    entries_.push_back(std::move(entry));
    endInsertRows();
    return row;
}

void LocalListModel::Rename(int row, const std::string& name, const std::string& path) {
    // An out-of-range row is ignored rather than indexed.
    if (row < 0 || row >= RowCount()) {
        return;
    }
    LocalEntry& entry = entries_[static_cast<std::size_t>(row)];
    entry.name = name;
    entry.path = path;
    // The whole row is reported, as the name and the path feed the Name column's text, icon and
    // tooltip.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

int LocalListModel::RowOf(const std::string& path) const {
    // A linear scan; with duplicate paths the first row wins.
    for (int row = 0; row < RowCount(); ++row) {
        if (Entry(row).path == path) {
            return row;
        }
    }
    return -1;
}

void LocalListModel::Sort(int sortKey, int sortDirection) {
    // An empty list needs no layout signals.
    if (entries_.empty()) {
        return;
    }
    emit layoutAboutToBeChanged();
    // The views' persistent indexes (selection, current item, an open editor) are taken before the
    // move so they can be pointed at the rows' new places.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Sorting an array of old row numbers with stable_sort keeps equal rows in their old relative
    // order and lets newRow map each old row to its new one.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return LocalCompare(entries_[a], entries_[b], sortKey, sortDirection) < 0;
    });
    std::vector<LocalEntry> sorted;
    sorted.reserve(entries_.size());
    std::vector<int> newRow(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Example: if old row 2 sorts first, order[0] is 2 and newRow[2] becomes 0.
        newRow[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(entries_[order[i]]));
    }
    entries_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(newRow[static_cast<std::size_t>(old.row())], old.column()));
    }
    // Each persistent index moves to the same column of its entry's new row before layoutChanged
    // lets the views repaint.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int LocalListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : RowCount();
}

int LocalListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString LocalModifiedText(const QDateTime& time) {
    // QLocale() is the default locale, so the text follows the system's date and time conventions.
    return QLocale().toString(time, QLocale::ShortFormat);
}

QVariant LocalListModel::data(const QModelIndex& index, int role) const {
    // Rows beyond the count, e.g. a stale index during a reset, give no data.
    if (!index.isValid() || index.row() >= RowCount()) {
        return {};
    }
    const LocalEntry& entry = Entry(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case kName:
                    return QString::fromStdString(entry.name);
                case kSize:
                    // Folders show no size.
                    return entry.folder ? QString()
                                        : QString::fromStdString(LocalSizeText(entry.size));
                case kModified:
                    return LocalModifiedText(QDateTime::fromSecsSinceEpoch(entry.modified));
                default:
                    return {};
            }
        case Qt::DecorationRole:
            if (index.column() == kName) {
                // The icon depends on whether the entry is a folder and on its name; icons_ is
                // mutable so this const method can use it.
                return icons_.Entry(entry.folder, QString::fromStdString(entry.name));
            }
            return {};
        case Qt::ToolTipRole:
            // The time column keeps its set width; its full text is a hover away.
            if (index.column() == kModified) {
                return LocalModifiedText(QDateTime::fromSecsSinceEpoch(entry.modified));
            }
            // The Name column's tooltip is the full path; the size column has none.
            return index.column() == kName ? QString::fromStdString(entry.path) : QVariant();
        case Qt::TextAlignmentRole:
            if (index.column() == kSize) {
                // Sizes are right-aligned so their digits line up.
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        default:
            return {};
    }
}

QVariant LocalListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case kName:
            return QStringLiteral("Name");
        case kSize:
            return QStringLiteral("Size");
        case kModified:
            return QStringLiteral("Modified");
        default:
            return {};
    }
}

Qt::ItemFlags LocalListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Every cell can be selected and dragged; only names can be edited.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == kName) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// The name changes only once the rename is confirmed and done; until then the row shows the old
// one, so a refused rename needs nothing put back. An edit that ends with the same name is asked
// about too, and refused as a name that is there already.
bool LocalListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only Name-column edits of an existing row reach onRename; anything else is refused outright.
    if (role != Qt::EditRole || index.column() != kName || index.row() >= RowCount()) {
        return false;
    }
    if (onRename) {
        onRename(Entry(index.row()).path, value.toString().toStdString());
    }
    return false;
}

QStringList LocalListModel::mimeTypes() const {
    // Only the remote rows' format is listed, the one that a connection window's rows carry when
    // dropped on the list.
    return {kRemoteRowsFormat};
}

QMimeData* LocalListModel::mimeData(const QModelIndexList& indexes) const {
    // A set folds the several column indexes of one selected row into one row and orders the URLs
    // by row.
    std::set<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < RowCount()) {
            rows.insert(index.row());
        }
    }
    if (rows.empty()) {
        // With no valid row there is no drag data, so no drag starts.
        return nullptr;
    }
    auto* data = new QMimeData;
    // The empty local-rows entry marks the drag as coming from the local list; the URLs carry the
    // paths.
    data->setData(kLocalRowsFormat, {});
    QList<QUrl> urls;
    for (int row : rows) {
        urls.append(QUrl::fromLocalFile(QString::fromStdString(Entry(row).path)));
    }
    data->setUrls(urls);
    return data;
}

}  // namespace kovra::desktop
