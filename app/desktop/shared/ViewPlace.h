#pragma once
// Where a list view stands: its selected rows, its current row and the row at its top, each by a
// key the row keeps over a new listing (a name or a path), and its scroll bars. A list that reads
// its folder again puts back what still exists, so that a refresh leaves the user where they were.

#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QItemSelectionModel;

namespace kovra::desktop {

struct ViewPlace {
    QStringList selected;
    QString current;
    QString top;  // empty when the view was scrolled to its start
    int vertical = 0;
    int horizontal = 0;
};

// The first selected row (the lowest), or -1 when none is selected.
int FirstSelectedRow(const QItemSelectionModel& selection);

// True while a cell's editor is open in the view (a new listing would end the edit).
bool EditorOpen(const QAbstractItemView& view);

// key gives the key of a row of the view's model.
ViewPlace PlaceOf(const QAbstractItemView& view, const std::function<QString(int)>& key);
// Selects the rows whose keys were selected, makes the current one current again and scrolls the
// top row back to the top; when that row is gone, the scroll bars take their old values.
void RestorePlace(QAbstractItemView& view, const ViewPlace& place,
                  const std::function<QString(int)>& key);

}  // namespace kovra::desktop
