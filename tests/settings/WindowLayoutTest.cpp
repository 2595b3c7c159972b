// window.ini: the frame's layout as opaque bytes, in the INI form Qt's QSettings reads and writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/WindowLayout.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

std::string EveryByte() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

// Written by QSettings (Qt 6) for these three values, so that layouts kept before are read.
constexpr char kWrittenByQSettings[] = R"ini([frame]
bottomSplitter=@ByteArray(\0\xff\0\0\x1)
geometry="@ByteArray(\0\x1\x2\x3\x4\x5\x6\a\b\t\n\v\f\r\xe\xf\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff)"
leftSplitter="@ByteArray(a,b;c=d \"q\" 0123\0)"
)ini";

TEST(WindowLayout, ReadsWhatQSettingsWrote) {
    std::vector<std::string> warnings;
    const WindowLayout layout = ParseWindowLayout(kWrittenByQSettings, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(layout.geometry, EveryByte());
    EXPECT_EQ(layout.leftSplitter, std::string("a,b;c=d \"q\" 0123\0", 17));
    EXPECT_EQ(layout.bottomSplitter, std::string("\0\xff\0\0\x01", 5));
}

TEST(WindowLayout, SavedBytesReadBackUnchanged) {
    const TempFolder data;
    const WindowLayout saved{EveryByte(),
                             std::string("\x01\x02"
                                         "0a",
                                         4),
                             std::string(),
                             {140, 0, 153},
                             {0, 260, 118, 0, 0, 120, 84}};
    ASSERT_TRUE(SaveWindowLayout(data.Path(), saved).Ok());
    const std::string text = ReadFile(data / "window.ini");
    EXPECT_EQ(text.rfind("[frame]\ngeometry=@ByteArray(\\x00\\x01", 0), 0u) << text;

    WindowLayout read;
    const LoadReport report = ReadWindowLayout(data.Path(), read);
    EXPECT_TRUE(report.Ok()) << report.status.FullText();
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(read, saved);
}

TEST(WindowLayout, WithoutTheFileTheLayoutIsEmpty) {
    const TempFolder data;
    WindowLayout layout{std::string("x"), {}, {}, {1, 2}, {3}};
    const LoadReport report = ReadWindowLayout(data.Path(), layout);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(layout, WindowLayout{});
    EXPECT_FALSE(fs::exists(data / "window.ini"));
}

// A value that is not a byte array is left out and named; the others are still taken. Keys of
// other sections and other keys are passed over.
TEST(WindowLayout, ValuesThatAreNotByteArraysAreLeftOut) {
    const std::string text =
        "[other]\ngeometry=@ByteArray(other)\n"
        "[frame]\n"
        "; a comment\n"
        "unknown=@ByteArray(x)\n"
        "geometry=@ByteArray(\\x41\\x42)\r\n"
        "leftSplitter=not a byte array\n"
        "bottomSplitter=@ByteArray(a,b)\n";
    std::vector<std::string> warnings;
    const WindowLayout layout = ParseWindowLayout(text, warnings);
    EXPECT_EQ(layout.geometry, "AB");
    EXPECT_EQ(layout.leftSplitter, std::nullopt);
    EXPECT_EQ(layout.bottomSplitter, std::nullopt);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"leftSplitter\" is not a byte array"), std::string::npos);
    EXPECT_NE(warnings[1].find("\"bottomSplitter\" is not a byte array"), std::string::npos);
}

// A window.ini of a version before the column widths: its values are taken, and the lists keep
// the widths they start with.
TEST(WindowLayout, FileWithoutColumnWidthsLoads) {
    std::vector<std::string> warnings;
    const WindowLayout layout = ParseWindowLayout(kWrittenByQSettings, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(layout.localColumns.empty());
    EXPECT_TRUE(layout.remoteColumns.empty());
    EXPECT_EQ(layout.geometry, EveryByte());
}

TEST(WindowLayout, ColumnWidthsAreWrittenAsNumbers) {
    WindowLayout layout;
    layout.localColumns = {140, 0, 153};
    layout.remoteColumns = {0, 260};
    EXPECT_EQ(FormatWindowLayout(layout), "[frame]\nlocalColumns=140 0 153\nremoteColumns=0 260\n");
}

// QSettings writes a text with blanks as it is, and one with blanks at its ends in quotes.
TEST(WindowLayout, ColumnWidthsAsQSettingsWritesThem) {
    std::vector<std::string> warnings;
    const WindowLayout layout = ParseWindowLayout(
        "[frame]\nremoteColumns=\" 0 260  118\"\nlocalColumns=140 0 153\n", warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(layout.localColumns, (std::vector<int>{140, 0, 153}));
    EXPECT_EQ(layout.remoteColumns, (std::vector<int>{0, 260, 118}));
}

struct BadWidths {
    const char* value;
};

class WindowLayoutBadWidths : public ::testing::TestWithParam<BadWidths> {};

// Anything but blanks and decimal widths of a sensible size is named and left out; the other
// keys are still taken.
TEST_P(WindowLayoutBadWidths, AreLeftOutWithAWarning) {
    std::vector<std::string> warnings;
    const WindowLayout layout = ParseWindowLayout(
        std::string("[frame]\ngeometry=@ByteArray(AB)\nlocalColumns=") + GetParam().value + "\n",
        warnings);
    EXPECT_TRUE(layout.localColumns.empty());
    EXPECT_EQ(layout.geometry, "AB");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"localColumns\" is not a list of widths"), std::string::npos)
        << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(Values, WindowLayoutBadWidths,
                         ::testing::Values(BadWidths{"120 -4"}, BadWidths{"120,96"},
                                           BadWidths{"@ByteArray(x)"}, BadWidths{"12a"},
                                           BadWidths{"100001"}, BadWidths{"99999999999"},
                                           BadWidths{"\"120"}));

}  // namespace
}  // namespace kovra
