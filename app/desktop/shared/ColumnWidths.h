#pragma once
// The lists' column widths. A column starts wide enough for the widest text it is expected to
// show (a 13-digit size, the locale's short date and time, ...), in the view's own font with the
// cell's margins, and for its header; a width the user drags a column to is kept instead.

#include <QString>
#include <QStringList>
#include <functional>

class QHeaderView;
class QTreeView;

namespace kovra::desktop {

// The widest texts each kind of column is expected to show.
QStringList SizeSamples();        // sizes as the lists show them, of 13 digits
QStringList LocalTimeSamples();   // the local list's dates: the locale's short date and time
QStringList RemoteTimeSamples();  // a listing's "Sep 28 20:58" and "Sep 28 2028"
QStringList AttribsSamples();     // permissions fields
QStringList AccountSamples();     // owner and group names
QStringList RemoteNameSamples();  // file names in a connection window
QStringList LocalNameSamples();   // file names in the local list (a narrower pane)

// The width a column of the view needs for each of the texts and for its header (with the sort
// mark). decorated: the cells show a 16-pixel image before the text.
int FittingWidth(const QTreeView& view, int column, const QStringList& samples,
                 bool decorated = false);

// Calls set(column, width) each time the user drags a column of the header to a new width (a
// double click on a divider included); widths set by the program are not told.
void WatchUserWidths(QHeaderView* header, std::function<void(int, int)> set);

}  // namespace kovra::desktop
