#pragma once
// What the listing layouts share: splitting a line into fields without copying it, and reading
// the numbers and dates that listings write. Every reader here is bounded by the line it is given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/RemoteEntry.h"

namespace kovra::listing {

// Control characters and the space separate fields; a run of them counts as one separator.
inline bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The line without one trailing LF and then one trailing CR.
std::string_view WithoutLineEnd(std::string_view line);

bool IsBlankLine(std::string_view line);

// The line from the first byte after the run of blanks that starts at `from`.
std::string_view AfterBlanks(std::string_view line, std::size_t from);

// No layout needs more fields before its name; the rest of a line is never split.
inline constexpr std::size_t kMaxFields = 16;

// Where one field lies in its line. For a quoted field, [begin, end) is what lies between the
// quotes and `after` is just past the closing one; otherwise `after` equals `end`.
// Left uninitialised in the field arrays: only the first Count() are ever read.
struct FieldSpan {
    std::size_t begin;
    std::size_t end;
    std::size_t after;
    bool quoted;
};

// Fields separated by runs of blanks only, up to kMaxFields; the line is not copied.
class BlankFields {
  public:
    explicit BlankFields(std::string_view line);

    std::size_t Count() const { return count_; }
    std::string_view operator[](std::size_t i) const {
        return line_.substr(spans_[i].begin, spans_[i].end - spans_[i].begin);
    }
    std::size_t Begin(std::size_t i) const { return spans_[i].begin; }
    std::size_t End(std::size_t i) const { return spans_[i].end; }
    // The bytes from field `first` to the end of field `last`, blanks between them included.
    std::string_view Span(std::size_t first, std::size_t last) const {
        return line_.substr(spans_[first].begin, spans_[last].end - spans_[first].begin);
    }

  private:
    std::string_view line_;
    std::array<FieldSpan, kMaxFields> spans_;
    std::size_t count_ = 0;
};

// The Unix long listing's fields, split on demand: blanks separate, a comma ends a field (the
// blanks after it are skipped, a comma at the very end adds an empty field), and a field that
// opens with a double quote runs to its closing quote, "" inside standing for one quote. An
// unclosed quote runs to the end of the line.
class UnixFields {
  public:
    explicit UnixFields(std::string_view line);

    // Splits until there are `count` fields (at most kMaxFields) or the line ends; true when
    // there are that many.
    bool SplitTo(std::size_t count);
    std::size_t Count() const { return count_; }
    // The field's bytes as they stand in the line (for a quoted one, between its quotes).
    std::string_view operator[](std::size_t i) const {
        return line_.substr(spans_[i].begin, spans_[i].end - spans_[i].begin);
    }
    const FieldSpan& At(std::size_t i) const { return spans_[i]; }
    // The field's text, "" in a quoted field read as one quote.
    std::string Text(std::size_t i) const;
    // The fields first..last as they stand in the line; one field gives its Text.
    std::string TextOf(std::size_t first, std::size_t last) const;
    // Every byte after the one separator (blank or comma) that ends field i.
    std::string_view NameAfter(std::size_t i) const;
    // Whether a comma stands between fields i and i + 1.
    bool CommaBetween(std::size_t i) const;

  private:
    std::string_view line_;
    std::array<FieldSpan, kMaxFields> spans_;
    std::size_t count_ = 0;
    std::size_t pos_ = 0;
    bool done_ = false;
};

// Digits only, of min to max digits, whose value fits an int.
std::optional<int> Digits(std::string_view text, std::size_t minDigits, std::size_t maxDigits);

// A whole decimal byte count of at least 0.
std::optional<std::int64_t> ByteCount(std::string_view text);

// A byte count written with thousands separators, all of them ',' or all '.', three digits
// apart ("1,234,567", "1.234.567"); plain digits read too.
std::optional<std::int64_t> GroupedByteCount(std::string_view text);

// A size with a binary unit, as "ls -h" writes it: "33.5k", "1.2M", "3G" to bytes, rounded.
std::optional<std::int64_t> UnitByteCount(std::string_view text);

// 1 to 12 for an English month abbreviation as ls writes it ("Sep"); 0 otherwise. The same as
// MonthNumber, without its walk through the twelve names.
int ExactMonthNumber(std::string_view text);

// 1 to 12 for an English month abbreviation in any case ("Sep", "SEP"); 0 otherwise.
int MonthNumberAnyCase(std::string_view text);

// A year as a listing wrote it: two digits are 1970 to 2069, three count from 1900 (OS/2 writes
// 103 for 2003), four are the year.
int FullYear(int value, std::size_t digits);

// Sets the date of `time` (kDay, year known) when the values make one.
bool SetDate(RemoteTime& time, int year, int month, int day, bool dayWrittenPadded);

// A date of three numbers split by '-' or '/': "MM-DD-YY", "MM-DD-YYYY" (or OS/2's "MM-DD-YYY")
// with monthFirst, "YYYY-MM-DD" and "YYYY/MM/DD" in any case.
bool ReadNumericDate(std::string_view text, RemoteTime& time);

// A time of day "HH:MM", "HH:MM:SS" (a fraction after the seconds is dropped) with an optional
// "AM"/"PM" directly after; moves the time's precision to kMinute or kSecond.
bool ReadClock(std::string_view text, RemoteTime& time);

// "AM" or "PM" written as a field of its own after the clock.
bool ApplyMeridiem(std::string_view text, RemoteTime& time);

// Seconds since 1970 (UTC) to a time of kSecond precision with utc set; nothing outside the
// years 1970 to 9999.
std::optional<RemoteTime> UtcTime(std::int64_t seconds);

// The Unix letter of a kind, for layouts that write none: the windows open 'd' rows and never
// show a size for them.
char LetterOfKind(EntryKind kind);

}  // namespace kovra::listing
