/*
 * Orders two local list rows by the chosen key: names by bytes with only ASCII capitals folded,
 * sizes and times by a plain three-way compare. The descending direction just negates the result.
 */
#include "LocalOrder.h"

namespace kovra::desktop {
namespace {

// Only bytes 'A' to 'Z' are lowered. Bytes of 128 and above, such as parts of UTF-8 characters,
// stay as they are and so sort after every ASCII letter.
unsigned char Folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Compares folded bytes up to the shorter length; when those agree, the shorter name comes first.
// So "Abc" equals "aBC" and sorts before "ABCD".
int CompareNames(const std::string& a, const std::string& b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = Folded(a[i]);
        const unsigned char y = Folded(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareNumbers(std::int64_t a, std::int64_t b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int LocalCompare(const LocalEntry& a, const LocalEntry& b, int sortKey, int sortDirection) {
    int result = 0;
    switch (sortKey) {
        case static_cast<int>(LocalSortKey::kSize):
        case static_cast<int>(LocalSortKey::kType):
            result = CompareNumbers(a.size, b.size);
            break;
        case static_cast<int>(LocalSortKey::kModified):
            result = CompareNumbers(a.modified, b.modified);
            break;
        default:
            result = CompareNames(a.name, b.name);
            break;
    }
    // The result is always -1, 0 or 1, so negating it cannot overflow, and a tie stays zero.
    return sortDirection == 1 ? -result : result;
}

int SortKeyForColumn(int column, int currentKey) {
    switch (column) {
        case 0:
            return static_cast<int>(LocalSortKey::kName);
        case 1:
            return static_cast<int>(LocalSortKey::kSize);
        case 2:
            return static_cast<int>(LocalSortKey::kModified);
        default:
            return currentKey;
    }
}

}  // namespace kovra::desktop
