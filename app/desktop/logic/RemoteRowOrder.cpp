#include "RemoteRowOrder.h"

#include <array>
#include <ctime>

#include "common/Numbers.h"

namespace kovra::desktop {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The parent row, then folders, then the rest.
int Group(const ListingRow& row) {
    if (row.image == ListingImage::kParent) {
        return 0;
    }
    return row.kind == 'd' ? 1 : 2;
}

int MonthNumber(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (kMonths[i] == name) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

std::string_view NextField(std::string_view& text) {
    const std::size_t end = text.find(' ');
    std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return field;
}

// -1, 0 or 1.
template <typename T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareColumn(const ListingRow& a, const ListingRow& b, const RowOrder& order) {
    switch (order.column) {
        case kColumnSize:
            return Compare(a.byteSize.value_or(-1), b.byteSize.value_or(-1));
        case kColumnModified:
            return Compare(
                ListingDateKey(a.columns[kColumnModified], order.thisYear, order.thisMonth),
                ListingDateKey(b.columns[kColumnModified], order.thisYear, order.thisMonth));
        default:
            if (order.column < kListingColumnCount) {
                return Compare(a.columns[order.column], b.columns[order.column]);
            }
            return 0;
    }
}

}  // namespace

std::int64_t ListingDateKey(std::string_view modified, int thisYear, int thisMonth) {
    const int month = MonthNumber(NextField(modified));
    const std::optional<int> day = DecimalNumber(NextField(modified));
    const std::string_view last = NextField(modified);
    if (month == 0 || !day || *day < 1 || *day > 31 || last.empty()) {
        return -1;
    }
    std::int64_t year = 0;
    std::int64_t minutes = 0;
    if (const std::size_t colon = last.find(':'); colon != std::string_view::npos) {
        const std::optional<int> hours = DecimalNumber(last.substr(0, colon));
        const std::optional<int> mins = DecimalNumber(last.substr(colon + 1));
        if (!hours || !mins || *hours > 23 || *mins > 59) {
            return -1;
        }
        year = month > thisMonth ? thisYear - 1 : thisYear;
        minutes = *hours * 60 + *mins;
    } else {
        const std::optional<int> written = DecimalNumber(last);
        if (!written) {
            return -1;
        }
        year = *written;
    }
    return ((year * 13 + month) * 32 + *day) * 1440 + minutes;
}

RowOrder RowOrderNow(std::size_t column, bool descending,
                     std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return RowOrder{column, descending, parts.tm_year + 1900, parts.tm_mon + 1};
}

bool RowBefore(const ListingRow& a, const ListingRow& b, const RowOrder& order) {
    if (const int group = Compare(Group(a), Group(b)); group != 0) {
        return group < 0;  // groups keep their places whichever way the column sorts
    }
    int result = CompareColumn(a, b, order);
    if (result == 0 && order.column != kColumnFileName) {
        result = Compare(a.caption, b.caption);
    }
    return order.descending ? result > 0 : result < 0;
}

}  // namespace kovra::desktop
