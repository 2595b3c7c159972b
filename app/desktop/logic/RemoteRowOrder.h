#pragma once
// The order of the remote list when a column header is clicked: the parent row first, then the
// folders, then everything else, each group ordered by the column's value (sizes as numbers,
// dates as dates, texts by their bytes), ascending or descending.

#include <chrono>
#include <cstdint>

#include "core/RemoteEntry.h"

namespace kovra::desktop {

// What a column orders by.
enum class RowKey { kName, kSize, kOwner, kGroup, kModified, kPermissions };

// A listing time as a number that orders like the time. A time without a year is within the last
// year, as listings write them: this year, or last year when its month lies after today's.
// A date alone sorts before the times of its day; UTC times order as their local times do.
// Unknown times give -1 and sort first.
std::int64_t DateKey(const RemoteTime& time, int thisYear, int thisMonth);

struct RowOrder {
    RowKey key = RowKey::kName;
    bool descending = false;
    int thisYear = 1970;
    int thisMonth = 1;  // 1 to 12
};

// Today's year and month for the date column.
RowOrder RowOrderNow(RowKey key, bool descending,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// True when a comes before b.
bool RowBefore(const RemoteEntry& a, const RemoteEntry& b, const RowOrder& order);

}  // namespace kovra::desktop
