// Lines that head or close a listing rather than list an entry.

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

bool IsTotal(const BlankFields& f) {
    // Unix "total 52"; VMS "Total of 5 files, 123 blocks." and "Grand total of ...".
    return (f[0] == "total" && f.Count() == 2 && Digits(f[1], 1, 9)) ||
           (f[0] == "Total" && f.Count() > 2 && f[1] == "of") ||
           (f[0] == "Grand" && f.Count() > 3 && f[1] == "total" && f[2] == "of");
}

}  // namespace

Header HeaderOf(std::string_view line) {
    const BlankFields f(line);
    if (f.Count() == 0) {
        return Header::kNone;
    }
    if (IsTotal(f) || (f[0] == "Directory" && f.Count() == 2)) {
        return Header::kOther;
    }
    if (f.Count() < 3) {
        return Header::kNone;
    }
    if (f[0] == "Volume" && f[1] == "Unit") {
        return Header::kMvsDataSets;
    }
    if (f[0] == "Name" && f[1] == "VV.MM") {
        return Header::kMvsMembers;
    }
    if (f[0] == "Name" && f[1] == "Size" && f[2] == "TTR") {
        return Header::kMvsLoadModules;
    }
    return Header::kNone;
}

}  // namespace kovra::listing
