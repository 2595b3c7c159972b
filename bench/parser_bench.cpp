// Times ParseListingLine over one million generated listing lines, the same lines through one
// ListingReader as a whole listing and, in the same run, a plain std::istringstream field split
// of the same lines as the peer to compare against.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/ListingParser.h"
#include "core/ListingReader.h"

namespace {

// The rates printed below are this count divided by the elapsed seconds of each loop.
constexpr std::size_t kLineCount = 1'000'000;
// A fixed seed makes every run generate the same lines, so runs can be compared; it is printed
// with the results.
constexpr std::uint32_t kSeed = 20240620;

// Lines of the shapes servers send: files, folders, links, big sizes, names with blanks,
// commas, quotes and UTF-8, year dates, the total line, "." and "..".
std::vector<std::string> GenerateLines(std::size_t count) {
    static constexpr std::array<const char*, 6> kPerms = {"-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx",
                                                          "-rwx------", "drwx------", "-r--r--r--"};
    static constexpr std::array<const char*, 4> kOwners = {"0", "root", "ftp", "a-long-user-name"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr std::array<const char*, 8> kNames = {
        "report.pdf",
        "two  blanks.txt",
        "a,b.txt",
        "say \"hi\".txt",
        "-leading-dash",
        "ünïcødé 日本.txt",
        "photo_2024_06_20_142400_final_version.jpeg",
        "x"};

    std::mt19937 rng(kSeed);
    // Returns a uniform index from 0 to n - 1; for example, pick(100) gives 0 to 99.
    auto pick = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    // Small sizes run from 0 to 1 048 576; big ones run from 2^31 to 2^40, past what 32 bits hold.
    std::uniform_int_distribution<std::int64_t> smallSize(0, 1 << 20);
    std::uniform_int_distribution<std::int64_t> bigSize(1LL << 31, 1LL << 40);

    std::vector<std::string> lines;
    lines.reserve(count);
    char buf[512];
    for (std::size_t i = 0; i < count; ++i) {
        // The shape chooses the line: 0 (one line in 100) is the total line, 1 and 2 name "." and
        // "..", and shapes below 10 get a big size.
        const std::size_t shape = pick(100);
        if (shape == 0) {
            lines.emplace_back("total " + std::to_string(smallSize(rng)) + "\r\n");
            continue;
        }
        const char* perms = kPerms[pick(kPerms.size())];
        const char* owner = kOwners[pick(kOwners.size())];
        const std::int64_t size = shape < 10 ? bigSize(rng) : smallSize(rng);
        std::string name = shape == 1 ? "." : shape == 2 ? ".." : kNames[pick(kNames.size())];
        // Only "lrwxrwxrwx" starts with 'l', so one line in six carries a link target after " ->
        // ".
        if (perms[0] == 'l') {
            name += " -> ../target/" + std::string(kNames[pick(kNames.size())]);
        }
        // One date in four shows a year (2000 to 2023); the others show a time whose minute is 10
        // to 59, so it always has two digits, while the hour may have one.
        const bool yearDate = pick(4) == 0;
        const int day = static_cast<int>(pick(28)) + 1;
        std::string when = yearDate
                               ? std::to_string(2000 + pick(24))
                               : std::to_string(pick(24)) + ":" + std::to_string(10 + pick(50));
        // Links run from 1 to 40; owner and group repeat the same value, padded to 8; days below
        // 10 get a leading blank; each line ends in CRLF.
        std::snprintf(buf, sizeof buf, "%s %4zu %-8s %-8s %12lld %s %2d %5s %s\r\n", perms,
                      pick(40) + 1, owner, owner, static_cast<long long>(size),
                      kMonths[pick(kMonths.size())], day, when.c_str(), name.c_str());
        lines.emplace_back(buf);
    }
    return lines;
}

// The peer: what a first attempt would do, nine blank-separated fields read with a stream.
bool ReferenceSplit(const std::string& line, std::array<std::string, 9>& fields) {
    // Fails only when fewer than nine blank-separated fields exist, which is true of the total
    // line. Otherwise fields[8] holds only the name's first word.
    std::istringstream in(line);
    for (std::string& field : fields) {
        if (!(in >> field)) {
            return false;
        }
    }
    return true;
}

template <typename Fn>
double LinesPerSecond(const std::vector<std::string>& lines, Fn&& parseOne, std::size_t& rows) {
    rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& line : lines) {
        rows += parseOne(line) ? 1 : 0;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(lines.size()) / elapsed.count();
}

}  // namespace

int main() {
    const std::vector<std::string> lines = GenerateLines(kLineCount);

    std::size_t parserRows = 0;
    std::int64_t checksum = 0;  // keeps the optimiser from dropping the parsed rows
    const double parserRate = LinesPerSecond(
        lines,
        [&checksum](const std::string& line) {
            const auto row = kovra::ParseListingLine(line);
            if (row) {
                // Name lengths plus sizes; a row without a size adds 0.
                checksum += static_cast<std::int64_t>(row->name.size()) + row->size.value_or(0);
            }
            return row.has_value();
        },
        parserRows);

    // The reader hands its rows to a callback; LinesPerSecond's own count of lines is not used.
    std::size_t readerRows = 0;
    std::size_t unusedCount = 0;
    kovra::ListingReader reader;
    const kovra::ListingReader::EntryFn countRow = [&](kovra::RemoteEntry&& row) {
        checksum += static_cast<std::int64_t>(row.name.size()) + row.size.value_or(0);
        ++readerRows;
    };
    const double readerRate = LinesPerSecond(
        lines,
        [&](const std::string& line) {
            // Returns false, so unusedCount stays 0; rows are counted only in countRow.
            reader.Feed(line, countRow);
            return false;
        },
        unusedCount);
    // Called after the timed loop: any row it hands over is counted in readerRows, but not timed.
    reader.Finish(countRow);

    std::size_t referenceRows = 0;
    std::array<std::string, 9> fields;
    const double referenceRate = LinesPerSecond(
        lines,
        [&](const std::string& line) {
            const bool ok = ReferenceSplit(line, fields);
            if (ok) {
                // Only the first word of a name with blanks lands here, so this adds less than the
                // parser's sum.
                checksum += static_cast<std::int64_t>(fields[8].size());
            }
            return ok;
        },
        referenceRows);

    std::printf("lines: %zu (seed %u)\n", lines.size(), kSeed);
    std::printf("%-28s %14s %10s\n", "", "lines/s", "rows");
    std::printf("%-28s %14.0f %10zu\n", "ParseListingLine", parserRate, parserRows);
    std::printf("%-28s %14.0f %10zu\n", "ListingReader", readerRate, readerRows);
    std::printf("%-28s %14.0f %10zu\n", "istringstream split (peer)", referenceRate, referenceRows);
    // Above 1 when ParseListingLine handles more lines per second than the stream split.
    std::printf("ratio ParseListingLine / peer: %.2f\n", parserRate / referenceRate);
    std::printf("checksum: %lld\n", static_cast<long long>(checksum));
    return 0;
}
