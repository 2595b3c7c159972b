/*
 * Saves and restores a list view's place by row keys rather than row numbers. PlaceOf records keys
 * through the caller's key function, and RestorePlace later looks for those keys among the model's
 * new rows with the same function, so both calls need the same key. FirstSelectedRow and
 * EditorOpen are small queries for callers deciding when and where to refresh.
 */
#include "shared/ViewPlace.h"

#include <QAbstractItemView>
#include <QHash>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>

namespace kovra::desktop {

// Editors live on the viewport; the view's other parts (scroll bars, panels) do not.
bool EditorOpen(const QAbstractItemView& view) {
    const QObjectList& children = view.viewport()->children();
    return std::any_of(children.begin(), children.end(), [](const QObject* child) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        return widget != nullptr && widget->isVisible();
    });
}

int FirstSelectedRow(const QItemSelectionModel& selection) {
    // Stays -1 when nothing is selected; otherwise it becomes the minimum row, e.g. selected rows
    // 7, 3 and 5 give 3.
    int first = -1;
    for (const QModelIndex& index : selection.selectedRows()) {
        first = first < 0 ? index.row() : std::min(first, index.row());
    }
    return first;
}

ViewPlace PlaceOf(const QAbstractItemView& view, const std::function<QString(int)>& key) {
    ViewPlace place;
    if (const QItemSelectionModel* selection = view.selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows()) {
            place.selected << key(index.row());
        }
    }
    if (const QModelIndex current = view.currentIndex(); current.isValid()) {
        place.current = key(current.row());
    }
    place.vertical = view.verticalScrollBar()->value();
    place.horizontal = view.horizontalScrollBar()->value();
    // The row at the viewport's top-left corner is kept only when scrolled; at the start, the
    // scroll value alone puts the view back.
    if (place.vertical > 0) {
        if (const QModelIndex top = view.indexAt(QPoint(1, 1)); top.isValid()) {
            place.top = key(top.row());
        }
    }
    return place;
}

void RestorePlace(QAbstractItemView& view, const ViewPlace& place,
                  const std::function<QString(int)>& key) {
    const QAbstractItemModel* model = view.model();
    QItemSelectionModel* selection = view.selectionModel();
    if (model == nullptr || selection == nullptr) {
        return;
    }
    // Only the keys the place names are looked for: a list of 100 000 rows is walked once, not
    // copied into a table of all its keys. A key found twice stands for its last row.
    QHash<QString, int> rows;
    // Each wanted key starts at -1 and the walk below overwrites it with the row where the key is
    // found, so -1 afterwards means that row is gone.
    for (const QString& k : place.selected) {
        rows.insert(k, -1);
    }
    rows.insert(place.current, -1);
    rows.insert(place.top, -1);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (const auto wanted = rows.find(key(row)); wanted != rows.end()) {
            wanted.value() = row;
        }
    }
    const auto indexOf = [&](const QString& k) {
        const auto found = rows.constFind(k);
        return found == rows.constEnd() || found.value() < 0 ? QModelIndex()
                                                             : model->index(found.value(), 0);
    };
    QItemSelection chosen;
    for (const QString& k : place.selected) {
        if (const QModelIndex index = indexOf(k); index.isValid()) {
            chosen.select(index, index);
        }
    }
    if (const QModelIndex current = indexOf(place.current); current.isValid()) {
        // NoUpdate moves the current row without touching the selection, which the next call
        // replaces as a whole; e.g. selected a and b with b gone leaves only a selected.
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    selection->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndex top = indexOf(place.top);
    if (top.isValid()) {
        view.scrollTo(top, QAbstractItemView::PositionAtTop);
    } else {
        view.verticalScrollBar()->setValue(place.vertical);
    }
    // The horizontal scroll value is put back in either case.
    view.horizontalScrollBar()->setValue(place.horizontal);
}

}  // namespace kovra::desktop
