#pragma once
// The order of the remote list when a column header is clicked: the parent row first, then the
// folders, then everything else, each group ordered by the column's value (sizes as numbers,
// dates as dates, texts by their bytes), ascending or descending.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/ListingParser.h"

namespace kovra::desktop {

// A listing date ("Jun 20 14:24" or "Jun 20 2010") as a number that orders like the date. A date
// with a time of day is within the last year, as listings write them: this year, or last year
// when its month lies after today's. Unreadable dates give -1 and sort first.
std::int64_t ListingDateKey(std::string_view modified, int thisYear, int thisMonth);

struct RowOrder {
    std::size_t column = kColumnFileName;  // a ListingColumn
    bool descending = false;
    int thisYear = 1970;
    int thisMonth = 1;  // 1 to 12
};

// Today's year and month for the date column.
RowOrder RowOrderNow(std::size_t column, bool descending,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// True when a comes before b.
bool RowBefore(const ListingRow& a, const ListingRow& b, const RowOrder& order);

}  // namespace kovra::desktop
