#pragma once
// The site manager's tree: one root "FTP Sites" and below it the stored sites in file order,
// each shown by its label. The sites come whole from the site store; the model never writes them.

#include <QAbstractItemModel>
#include <vector>

#include "settings/SiteRecord.h"

namespace kovra::desktop {

class SiteTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    using QAbstractItemModel::QAbstractItemModel;

    // Replaces the sites (a reload of the tree).
    void SetSites(std::vector<SiteRecord> sites);
    // The root's image follows whether it is expanded.
    void SetRootExpanded(bool expanded);

    QModelIndex RootIndex() const { return index(0, 0); }
    QModelIndex SiteIndex(int position) const { return index(position, 0, RootIndex()); }
    // The site at the index; null for the root and for no index.
    const SiteRecord* SiteAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The header is hidden, but a screen reader still reads its name.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited label is handed on, not kept: the tree is rebuilt from the file after a rename.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  signals:
    void labelEdited(const kovra::SiteRecord& site, const QString& label);

  private:
    std::vector<SiteRecord> sites_;
    bool rootExpanded_ = true;
};

}  // namespace kovra::desktop
