#include "RemoteRowOrder.h"

#include <ctime>

namespace kovra::desktop {
namespace {

// The parent row, then folders, then the rest.
int Group(const RemoteEntry& entry) {
    if (entry.kind == EntryKind::kParent) {
        return 0;
    }
    return entry.IsFolder() ? 1 : 2;
}

// -1, 0 or 1.
template <typename T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareKey(const RemoteEntry& a, const RemoteEntry& b, const RowOrder& order) {
    switch (order.key) {
        case RowKey::kName:
            // By the names the user reads: the server's bytes of another set sort elsewhere.
            return Compare(a.ShownName(), b.ShownName());
        case RowKey::kSize:
            return Compare(a.size.value_or(-1), b.size.value_or(-1));
        case RowKey::kOwner:
            return Compare(a.owner, b.owner);
        case RowKey::kGroup:
            return Compare(a.group, b.group);
        case RowKey::kModified:
            return Compare(DateKey(a.modified, order.thisYear, order.thisMonth),
                           DateKey(b.modified, order.thisYear, order.thisMonth));
        case RowKey::kPermissions:
            return Compare(a.permissions, b.permissions);
    }
    return 0;
}

}  // namespace

std::int64_t DateKey(const RemoteTime& time, int thisYear, int thisMonth) {
    if (time.precision == RemoteTime::Precision::kNone) {
        return -1;
    }
    const std::int64_t year =
        time.yearKnown ? time.year : (time.month > thisMonth ? thisYear - 1 : thisYear);
    const std::int64_t day = (year * 13 + time.month) * 32 + time.day;
    const std::int64_t second = day * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    // A date without a time of day comes before every time of that day, midnight included.
    return second * 2 + (time.precision == RemoteTime::Precision::kDay ? 0 : 1);
}

RowOrder RowOrderNow(RowKey key, bool descending, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return RowOrder{key, descending, parts.tm_year + 1900, parts.tm_mon + 1};
}

bool RowBefore(const RemoteEntry& a, const RemoteEntry& b, const RowOrder& order) {
    if (const int group = Compare(Group(a), Group(b)); group != 0) {
        return group < 0;  // groups keep their places whichever way the column sorts
    }
    int result = CompareKey(a, b, order);
    if (result == 0 && order.key != RowKey::kName) {
        result = Compare(a.ShownName(), b.ShownName());
    }
    return order.descending ? result > 0 : result < 0;
}

}  // namespace kovra::desktop
