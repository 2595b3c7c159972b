#pragma once
// The rows of a connection window's remote list: one parsed entry per listing line, appended a
// batch at a time, shown in seven columns (the row's image, then six texts). The rows are kept
// compact (EntryTable); texts, icons and sort keys are made from them when asked. The size as
// listed stays in the entries, not in a column: assistive technology is told only of columns that
// show.

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <vector>

#include "EntryTable.h"
#include "core/RemoteEntry.h"
#include "local/FileIcons.h"

namespace kovra::desktop {

class RemoteListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The image column first, then "File Name", "Size", "User", "Group", "Modified", "Attribs".
    enum Column : int {
        kImageColumn = 0,
        kNameColumn,  // the name, edited in place
        kSizeColumn,  // "n b" or "n KB"; empty for a folder
        kUserColumn,
        kGroupColumn,
        kModifiedColumn,  // the date as listed
        kAttribsColumn,   // the whole permissions field; its first character is the kind
        kColumnCount,
    };

    explicit RemoteListModel(QIcon parentImage, QObject* parent = nullptr);

    void Clear();
    // A listing's entries, appended in one insert.
    void Append(const std::vector<RemoteEntry>& entries);
    // The row's entry, made when asked.
    RemoteEntry Row(int row) const { return rows_.Entry(static_cast<std::size_t>(row)); }
    // The server's bytes for the row's name, as commands about it send them.
    const std::string& Name(int row) const { return rows_.Name(static_cast<std::size_t>(row)); }
    // The name as the list shows it (UTF-8).
    const std::string& ShownName(int row) const {
        return rows_.ShownName(static_cast<std::size_t>(row));
    }
    int RowCount() const { return static_cast<int>(rows_.Size()); }
    // Sorts again by the last sort() column; a listing arrives in the server's order.
    void SortAgain();

    // Called when the user edits a name in place: (the server's bytes of the old name, the new
    // name as typed). False when the rename could not be asked for: the row keeps its name.
    std::function<bool(const std::string&, const std::string&)> onRename;
    // The owning window's connection id, carried by a drag of its rows.
    QString sourceId;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

  private:
    QIcon Icon(std::size_t row) const;
    // The text of a shown column.
    QString Text(std::size_t row, int column) const;

    EntryTable rows_;
    QIcon parentImage_;
    mutable FileIcons icons_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace kovra::desktop
