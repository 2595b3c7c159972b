#pragma once
// The rows of the main window's local list: the entries of the shown folder in three columns
// (name, size, modified), kept in the order of the view preferences or of the last header click.
// A drag of its rows names the local list and carries the paths as file URLs, so other programs
// take them too.

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "LocalEntries.h"
#include "local/FileIcons.h"

class QDateTime;

namespace kovra::desktop {

// A time as the Modified column shows it: the locale's short date and time.
QString LocalModifiedText(const QDateTime& time);

class LocalListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column : int { kName = 0, kSize = 1, kModified = 2, kColumnCount = 3 };

    explicit LocalListModel(QObject* parent = nullptr);

    // The folder's entries, in the current order.
    void SetEntries(std::vector<LocalEntry> entries);
    // A row at the end (a new folder stays where the user sees it appear).
    int Append(LocalEntry entry);
    void Rename(int row, const std::string& name, const std::string& path);
    const LocalEntry& Entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    int RowCount() const { return static_cast<int>(entries_.size()); }
    // The row of that path; -1 when it is not listed.
    int RowOf(const std::string& path) const;
    // Sorts with the local order; equal rows keep their order.
    void Sort(int sortKey, int sortDirection);

    // An in-place edit ended with another name: (path, new name). The row keeps its name until
    // the rename is done.
    std::function<void(const std::string&, const std::string&)> onRename;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

  private:
    std::vector<LocalEntry> entries_;
    mutable FileIcons icons_;
};

}  // namespace kovra::desktop
