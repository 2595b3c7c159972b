/*
 * Checks the ten-value view settings record kept in gen.dat under a data folder.
 * ReadViewPreferences fills a ViewPreferences and returns a LoadReport, and SaveViewPreferences
 * writes it back. Loading falls back to the defaults when the file is absent, too short or
 * unreadable. Only the short or unreadable cases add a warning naming the file. Helpers such as
 * Shown, ToggledVisibility, ToggledColumn, ShownViewStyle and the column width functions turn the
 * raw stored numbers into what the window shows. The tests check these helpers on values outside
 * the usual range, since the record is taken without checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SitesTestSupport.h"
#include "settings/ViewPreferences.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Builds the expected file bytes as four little-endian bytes per value, low byte first; for
// example 258 gives 02 01 00 00.
std::string Record(std::initializer_list<std::int32_t> values) {
    std::string bytes;
    for (const std::int32_t value : values) {
        // Casting to unsigned first keeps the right shifts defined for negative values, so -1
        // gives four 0xFF bytes.
        const auto u = static_cast<std::uint32_t>(value);
        for (int b = 0; b < 4; ++b) {
            bytes += static_cast<char>((u >> (8 * b)) & 0xFF);
        }
    }
    return bytes;
}

TEST(ViewPreferences, WithoutTheFileEverythingShowsInDetails) {
    const TempFolder data;
    ViewPreferences prefs;
    // Set away from its default so the test proves that a missing file overwrites the field rather
    // than leaving it alone.
    prefs.queuePane = 0;
    const LoadReport report = ReadViewPreferences(data.Path(), prefs);
    EXPECT_TRUE(report.Ok());
    EXPECT_TRUE(report.warnings.empty());
    const ViewPreferences expected{1, 1, 1, 1, 1, 3, 0, 0, 1, 1};
    EXPECT_EQ(prefs, expected);
    // Reading alone must not create the file.
    EXPECT_FALSE(fs::exists(data / "gen.dat"));
    EXPECT_EQ(SizeColumnWidth(prefs), 70);
    EXPECT_EQ(ModifiedColumnWidth(prefs), 100);
}

TEST(ViewPreferences, TheFileIsTheRecordInLittleEndian) {
    const TempFolder data;
    // The last value, 258, needs two bytes, so a byte-order mistake would show in the saved bytes.
    const ViewPreferences prefs{0, 1, 0, 1, 0, 2, 3, 1, 0, 258};
    ASSERT_TRUE(SaveViewPreferences(data.Path(), prefs).Ok());
    EXPECT_EQ(ReadFile(data / "gen.dat"), Record({0, 1, 0, 1, 0, 2, 3, 1, 0, 258}));

    ViewPreferences read;
    EXPECT_TRUE(ReadViewPreferences(data.Path(), read).Ok());
    EXPECT_EQ(read, prefs);
}

TEST(ViewPreferences, ValuesAreTakenWithoutChecks) {
    const TempFolder data;
    // Forty bytes of record followed by extra text: the trailing bytes are ignored without a
    // warning.
    WriteFile(data / "gen.dat", Record({7, 0, -1, 1, 1, 4, 2, 1, 2, 0}) + "trailing bytes");
    ViewPreferences prefs;
    const LoadReport report = ReadViewPreferences(data.Path(), prefs);
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(prefs, (ViewPreferences{7, 0, -1, 1, 1, 4, 2, 1, 2, 0}));

    EXPECT_TRUE(Shown(prefs.standardToolbar));
    EXPECT_TRUE(Shown(prefs.statusBar));
    EXPECT_FALSE(Shown(prefs.quickConnectBar));
    // viewStyle 4 shows large icons; sizeColumn 2 is 140 wide and not checked.
    EXPECT_EQ(prefs.viewStyle, 4);
    EXPECT_EQ(ShownViewStyle(prefs.viewStyle), 0);
    // The width here is 140 while the column counts as unchecked, so width and checked state are
    // worked out separately.
    EXPECT_EQ(SizeColumnWidth(prefs), 140);
    EXPECT_FALSE(ColumnChecked(prefs.sizeColumn));
    EXPECT_FALSE(ColumnChecked(prefs.modifiedColumn));
    EXPECT_EQ(ModifiedColumnWidth(prefs), 0);
}

TEST(ViewPreferences, AShortOrUnreadableFileGivesTheDefaultsAndIsReplacedOnSave) {
    // The lengths are 0, 1 and 39 bytes; the last is nine values plus three bytes, one short of
    // the 40 a full record needs.
    const std::string contents[] = {"", "x", Record({0, 0, 0, 0, 0, 0, 0, 0, 0}) + "abc"};
    for (const std::string& content : contents) {
        const TempFolder data;
        WriteFile(data / "gen.dat", content);
        ViewPreferences prefs;
        prefs.leftPane = 0;
        const LoadReport report = ReadViewPreferences(data.Path(), prefs);
        EXPECT_TRUE(report.Ok());
        // Streams the content size so that a failure shows which of the three inputs broke.
        ASSERT_EQ(report.warnings.size(), 1u) << content.size();
        EXPECT_NE(report.warnings[0].find("gen.dat"), std::string::npos);
        EXPECT_EQ(prefs, ViewPreferences{});

        prefs.queuePane = ToggledVisibility(prefs.queuePane);
        ASSERT_TRUE(SaveViewPreferences(data.Path(), prefs).Ok());
        // The replacement file is a full record again: ten values of four bytes each.
        EXPECT_EQ(ReadFile(data / "gen.dat").size(), 40u);
        ViewPreferences read;
        ReadViewPreferences(data.Path(), read);
        EXPECT_EQ(read.queuePane, 0);
    }

    const TempFolder data;
    // A folder in the file's place cannot be read as a record, so it is treated like a bad file
    // and gives the defaults with one warning.
    fs::create_directory(data / "gen.dat");
    ViewPreferences prefs;
    const LoadReport report = ReadViewPreferences(data.Path(), prefs);
    EXPECT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(prefs, ViewPreferences{});
}

TEST(ViewPreferences, TogglesTurnOddValuesIntoTheOtherState) {
    // ToggledVisibility maps exactly 1 to 0 and every other listed value, including 2 and -1, to
    // 1.
    const std::pair<std::int32_t, std::int32_t> visibility[] = {{1, 0}, {0, 1}, {2, 1}, {-1, 1}};
    for (const auto& [from, to] : visibility) {
        EXPECT_EQ(ToggledVisibility(from), to) << from;
    }
    // ToggledColumn maps exactly 0 to 1 and every other listed value to 0.
    const std::pair<std::int32_t, std::int32_t> column[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}};
    for (const auto& [from, to] : column) {
        EXPECT_EQ(ToggledColumn(from), to) << from;
    }
}

TEST(ViewPreferences, AHiddenPaneStaysHiddenAfterARestart) {
    const TempFolder data;
    ViewPreferences prefs;
    ReadViewPreferences(data.Path(), prefs);
    prefs.queuePane = ToggledVisibility(prefs.queuePane);
    ASSERT_TRUE(SaveViewPreferences(data.Path(), prefs).Ok());

    ViewPreferences restarted;
    ReadViewPreferences(data.Path(), restarted);
    EXPECT_FALSE(Shown(restarted.queuePane));
    EXPECT_TRUE(Shown(restarted.leftPane));
}

}  // namespace
}  // namespace kovra
