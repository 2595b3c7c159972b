#include "core/ListingParser.h"

#include "common/SizeText.h"

#include <charconv>
#include <system_error>

namespace kovra {
namespace {

constexpr std::size_t kLeadingFields = 8;  // permissions .. time or year; the name follows
constexpr std::string_view kLinkArrow = " -> ";

// Control characters and the space separate fields; a run of them counts as one separator.
bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The eight fields before the name, and where the eighth one ends in the line.
struct LeadingFields {
    std::array<std::string, kLeadingFields> fields;
    std::size_t count = 0;
    std::size_t end = 0;
};

// Splits fields the way the listing's columns are delimited: blanks separate, a comma ends a
// field (the blanks after it are skipped, a comma at the very end adds an empty field), and a
// field that opens with a double quote runs to its closing quote, "" inside standing for one
// quote. An unclosed quote runs to the end of the line. Stops after the eighth field so that the
// name is never split at all.
LeadingFields SplitLeadingFields(std::string_view line) {
    LeadingFields out;
    const std::size_t n = line.size();
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlank(line[p])) {
            ++p;
        }
    };
    skipBlanks();
    while (p < n && out.count < kLeadingFields) {
        std::string& field = out.fields[out.count];
        if (line[p] == '"') {
            ++p;
            while (p < n) {
                if (line[p] != '"') {
                    field.push_back(line[p++]);
                } else if (p + 1 < n && line[p + 1] == '"') {
                    field.push_back('"');
                    p += 2;
                } else {
                    ++p;
                    break;
                }
            }
        } else {
            const std::size_t start = p;
            while (p < n && !IsBlank(line[p]) && line[p] != ',') {
                ++p;
            }
            field.assign(line.substr(start, p - start));
        }
        if (++out.count == kLeadingFields) {
            break;
        }
        skipBlanks();
        if (p < n && line[p] == ',') {
            ++p;
            if (p == n) {
                ++out.count;  // the empty field after a final comma
                break;
            }
            skipBlanks();
        }
    }
    out.end = p;
    return out;
}

// Every byte after the one separator (blank or comma) that ends the eighth field.
std::string_view NameAfter(std::string_view line, std::size_t fieldEnd) {
    if (fieldEnd < line.size() && (IsBlank(line[fieldEnd]) || line[fieldEnd] == ',')) {
        ++fieldEnd;
    }
    return line.substr(fieldEnd);
}

std::optional<std::int64_t> ParseByteCount(std::string_view text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // A negative size is no size: totals and progress must never count it.
    if (text.empty() || ec != std::errc{} || ptr != last || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ListingRow> ParseListingLine(std::string_view line) {
    line = WithoutLineEnd(line);
    LeadingFields split = SplitLeadingFields(line);
    if (split.count < kLeadingFields) {
        return std::nullopt;
    }
    auto& f = split.fields;
    const char kind = f[0].empty() ? '\0' : f[0].front();

    std::string_view name = NameAfter(line, split.end);
    if (kind == 'l') {
        name = name.substr(0, name.find(kLinkArrow));
    }
    if (name.empty() || name == ".") {
        return std::nullopt;
    }
    const bool parent = name == "..";
    if (parent && f[2] != "-") {
        return std::nullopt;
    }

    ListingRow row;
    row.kind = kind;
    row.image = parent        ? ListingImage::kParent
                : kind == 'd' ? ListingImage::kFolder
                              : ListingImage::kFile;
    row.byteSize = ParseByteCount(f[4]);
    row.caption.assign(name);

    auto& c = row.columns;
    c[kColumnFileName].assign(name);
    if (kind != 'd' && row.byteSize) {
        c[kColumnSize] = SizeText(*row.byteSize);
    }
    c[kColumnUser] = std::move(f[2]);
    c[kColumnGroup] = std::move(f[3]);
    c[kColumnModified].reserve(f[5].size() + f[6].size() + f[7].size() + 2);
    c[kColumnModified].append(f[5]).append(1, ' ').append(f[6]).append(1, ' ').append(f[7]);
    c[kColumnAttribs] = std::move(f[0]);
    c[kColumnByteCount] = std::move(f[4]);
    return row;
}

}  // namespace kovra
