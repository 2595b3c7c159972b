// Feeds arbitrary bytes to ParseListingLine as one listing line. Besides crashes and sanitizer
// reports, a row that breaks the parser's promises stops the run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/SizeText.h"
#include "core/ListingParser.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto row = kovra::ParseListingLine(line);
    if (!row) {
        return 0;
    }
    using namespace kovra;
    const std::string& name = row->caption;
    Require(!name.empty() && name != ".");
    Require(row->columns[kColumnFileName] == name);
    // The name is taken from the line byte for byte, never rebuilt.
    Require(line.find(name) != std::string_view::npos);
    Require((name == "..") == (row->image == ListingImage::kParent));
    if (row->image == ListingImage::kParent) {
        Require(row->columns[kColumnUser] == "-");
    }
    if (row->kind == 'l') {
        Require(name.find(" -> ") == std::string::npos);
    }
    const std::string& attribs = row->columns[kColumnAttribs];
    Require(attribs.empty() ? row->kind == '\0' : row->kind == attribs.front());
    if (row->kind == 'd' || !row->byteSize) {
        Require(row->columns[kColumnSize].empty());
    } else {
        Require(row->columns[kColumnSize] == SizeText(*row->byteSize));
    }
    return 0;
}
