#pragma once
// The formats of the rows that the lists drag. A drag names the list it comes from, so a list
// refuses what it must not take (rows of another connection window) and the main window knows
// which connection window owns dragged remote rows.

#include <QString>

namespace kovra::desktop {

// Rows of a connection window's remote list; the data is the window's connection id.
inline const QString kRemoteRowsFormat = QStringLiteral("application/x-kovra-remote-rows");
// Rows of the main window's local list; the data is empty.
inline const QString kLocalRowsFormat = QStringLiteral("application/x-kovra-local-rows");

}  // namespace kovra::desktop
