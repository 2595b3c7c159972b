#pragma once
// The local list's order: by name (case-insensitive for A to Z, otherwise by byte), by size
// (64-bit, "Ascending" smallest first), by type (as size) or by the modification time itself.
// Folders and files are not separated, as the list always has been.

#include "LocalEntries.h"

namespace kovra::desktop {

enum class LocalSortKey { kName = 0, kSize = 1, kType = 2, kModified = 3 };

// Negative, zero or positive, as a before b, equal, after, for the key and direction
// (0 ascending, 1 descending; any other value reads as ascending). Equal sizes or times compare
// equal: the list sorts stably, so such rows keep their order. A key outside 0 to 3 orders by name.
int LocalCompare(const LocalEntry& a, const LocalEntry& b, int sortKey, int sortDirection);

// The key a click on a local list column header picks. The columns are those of the model the
// list shows, Name 0, Size 1, Modified 2: column 0 gives key 0 ("Name"), column 1 key 1 ("Size"),
// column 2 key 3 ("Modified"); any other column keeps the current key.
int SortKeyForColumn(int column, int currentKey);

}  // namespace kovra::desktop
