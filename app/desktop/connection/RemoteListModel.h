#pragma once
// The rows of a connection window's remote list: parsed listing lines in seven columns (the row's
// image, then the six column texts), appended a batch at a time. The size field as received stays
// in the rows, not in a column: assistive technology is told only of columns that show.

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <vector>

#include "core/ListingParser.h"
#include "local/FileIcons.h"

namespace kovra::desktop {

class RemoteListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // Model column of a listing column: the image column comes first.
    static constexpr int kImageColumn = 0;
    static int ModelColumn(ListingColumn column) { return static_cast<int>(column) + 1; }
    static constexpr int kColumnCount = static_cast<int>(kColumnByteCount) + 1;

    explicit RemoteListModel(QIcon parentImage, QObject* parent = nullptr);

    void Clear();
    // The listing lines that make rows, appended in one insert.
    void AppendLines(const std::vector<std::string>& lines);
    const ListingRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Sorts again by the last sort() column; a listing arrives in the server's order.
    void SortAgain();

    // Called when the user edits a name in place: (old name, new name).
    std::function<void(const std::string&, const std::string&)> onRename;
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
    QIcon Icon(const ListingRow& row) const;

    std::vector<ListingRow> rows_;
    QIcon parentImage_;
    mutable FileIcons icons_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace kovra::desktop
