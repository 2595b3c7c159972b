// Names between the offered character sets and UTF-8, through glibc's iconv: both ways for each
// set, what has no form in a set, bytes that do not convert, and names a hostile server could send.

#include "core/NameCharset.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kovra {
namespace {

struct BothWays {
    Charset charset;
    std::string server;  // the bytes as the server lists them
    std::string shown;   // UTF-8
};

const BothWays kBothWays[] = {
    {Charset::kLatin1, "caf\xe9.txt", "caf\u00e9.txt"},
    {Charset::kLatin1, "\xc4rger \xfc\xdf", "\u00c4rger \u00fc\u00df"},
    {Charset::kLatin2,
     "\xb3\xf3"
     "d\xbc",
     "\u0142\u00f3d\u017a"},
    {Charset::kLatin9, "\xa4 5", "\u20ac 5"},
    {Charset::kWindows1250, "\x9a\xa3", "\u0161\u0141"},
    {Charset::kWindows1251, "\xcf\xf0\xe8\xe2\xe5\xf2", "\u041f\u0440\u0438\u0432\u0435\u0442"},
    {Charset::kWindows1252, "\x80 and \x93quoted\x94", "\u20ac and \u201cquoted\u201d"},
    {Charset::kKoi8R, "\xf0\xd2\xc9\xd7\xc5\xd4", "\u041f\u0440\u0438\u0432\u0435\u0442"},
    // Shift_JIS keeps the ASCII range ASCII: a backslash and a tilde stay what they are.
    {Charset::kShiftJis, "\x93\xfa\x96\x7b.txt", "\u65e5\u672c.txt"},
    {Charset::kShiftJis, "a\\b~\x82\xa0", "a\\b~\u3042"},
    {Charset::kUtf8, "caf\xc3\xa9", "caf\u00e9"},
    {Charset::kAuto, "caf\xc3\xa9", "caf\u00e9"},
    {Charset::kAuto, "\xe6\x97\xa5\xe6\x9c\xac", "\u65e5\u672c"},
    {Charset::kLatin1, "plain name.txt", "plain name.txt"},
};

TEST(NameCharset, NamesConvertBothWays) {
    for (const BothWays& c : kBothWays) {
        NameCharset names(c.charset);
        const std::string set(CharsetName(c.charset));
        EXPECT_EQ(names.ToShown(c.server), c.shown) << set << " " << c.shown;
        EXPECT_EQ(names.ToServer(c.shown), c.server) << set << " " << c.shown;
    }
}

// Auto shows a name that is not UTF-8 as ISO-8859-1; what the user types goes as UTF-8.
TEST(NameCharset, AutoFallsBackPerName) {
    NameCharset names(Charset::kAuto);
    EXPECT_EQ(names.ToShown("caf\xe9"), "caf\u00e9");
    EXPECT_EQ(names.ToShown("\xc3\xa9t\xe9"), "\u00c3\u00a9t\u00e9");  // one bad byte: all Latin-1
    EXPECT_EQ(names.ToShown("caf\xc3\xa9"), "caf\u00e9");
    EXPECT_EQ(names.ToServer("caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(names.ToServer("\u65e5\u672c"), "\xe6\x97\xa5\xe6\x9c\xac");
}

struct NoForm {
    Charset charset;
    std::string typed;
};

const NoForm kNoForm[] = {
    {Charset::kLatin1, "\u65e5\u672c"},
    {Charset::kLatin1, "price \u20ac"},
    {Charset::kLatin2, "caf\u00e8"},
    {Charset::kKoi8R, "caf\u00e9"},
    {Charset::kWindows1251, "\u0142"},
    {Charset::kShiftJis, "\u00e9"},
    {Charset::kWindows1252, "\u041f"},
    // Not UTF-8 at all: no character to write.
    {Charset::kLatin1, "caf\xe9"},
};

TEST(NameCharset, ACharacterWithoutAFormGivesNothing) {
    for (const NoForm& c : kNoForm) {
        NameCharset names(c.charset);
        EXPECT_EQ(names.ToServer(c.typed), std::nullopt)
            << CharsetName(c.charset) << " " << c.typed;
    }
    EXPECT_EQ(NoFormText("\u65e5", Charset::kLatin1),
              "\"\u65e5\" cannot be written in the server's character set (ISO-8859-1); nothing "
              "was sent.");
}

struct Broken {
    Charset charset;
    std::string server;
    std::string shown;
};

// A name that does not convert still shows, each bad byte as U+FFFD; the good parts stay.
const Broken kBroken[] = {
    {Charset::kUtf8,
     "a\xff"
     "b",
     "a\ufffd"
     "b"},
    {Charset::kUtf8, "\xc0\xaf", "\ufffd\ufffd"},                      // overlong "/"
    {Charset::kUtf8, "\xed\xa0\x80", "\ufffd\ufffd\ufffd"},            // a surrogate
    {Charset::kUtf8, "\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
    {Charset::kUtf8, "x\xe6\x97", "x\ufffd\ufffd"},                    // cut short
    {Charset::kShiftJis, "\x93\xfa\x93", "\u65e5\ufffd"},              // a lead byte at the end
    {Charset::kWindows1252,
     "a\x81"
     "b",
     "a\ufffd"
     "b"},  // a byte the set leaves undefined
};

TEST(NameCharset, BytesThatDoNotConvertStillShow) {
    for (const Broken& c : kBroken) {
        NameCharset names(c.charset);
        EXPECT_EQ(names.ToShown(c.server), c.shown) << CharsetName(c.charset);
    }
}

TEST(NameCharset, EveryLatin1ByteRoundTrips) {
    NameCharset names(Charset::kLatin1);
    for (int byte = 1; byte < 256; ++byte) {
        const std::string server(1, static_cast<char>(byte));
        const std::string shown = names.ToShown(server);
        EXPECT_TRUE(ValidUtf8(shown)) << byte;
        EXPECT_EQ(names.ToServer(shown), server) << byte;
    }
}

// The shown name is kept only where it differs, so plain listings take no more memory.
TEST(NameCharset, ShownNamesAreKeptOnlyWhenTheyDiffer) {
    struct Case {
        Charset charset;
        std::string name;
        std::string shownName;
    };
    const Case cases[] = {
        {Charset::kLatin1, "readme.txt", ""},    {Charset::kLatin1, "caf\xe9.txt", "caf\u00e9.txt"},
        {Charset::kAuto, "caf\xc3\xa9.txt", ""}, {Charset::kAuto, "caf\xe9.txt", "caf\u00e9.txt"},
        {Charset::kUtf8, "caf\xc3\xa9.txt", ""}, {Charset::kUtf8, "caf\xe9.txt", "caf\ufffd.txt"},
        {Charset::kShiftJis, "a\\b~", ""},
    };
    for (const Case& c : cases) {
        NameCharset names(c.charset);
        RemoteEntry entry;
        entry.name = c.name;
        entry.shownName = "left over";
        names.ShowName(entry);
        EXPECT_EQ(entry.shownName, c.shownName) << CharsetName(c.charset) << " " << c.name;
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.ShownName(), c.shownName.empty() ? c.name : c.shownName);
    }
}

// Long names of random bytes, as a hostile server may list them: every set gives valid UTF-8 of
// at most three bytes per byte, and one converter keeps working after them.
TEST(NameCharset, HostileNamesGiveBoundedValidText) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string hostile(1 << 20, '\0');
    for (char& c : hostile) {
        c = static_cast<char>(byte(random));
    }
    for (Charset charset : OfferedCharsets()) {
        NameCharset names(charset);
        const std::string shown = names.ToShown(hostile);
        EXPECT_TRUE(ValidUtf8(shown)) << CharsetName(charset);
        EXPECT_LE(shown.size(), hostile.size() * 3) << CharsetName(charset);
        EXPECT_GE(shown.size(), hostile.size() / 2) << CharsetName(charset);
        // Typed text that is not UTF-8 has no form in a fixed set, and goes as it is otherwise.
        const std::optional<std::string> back = names.ToServer(hostile);
        if (charset == Charset::kAuto || charset == Charset::kUtf8) {
            EXPECT_EQ(back, hostile);
        } else {
            EXPECT_EQ(back, std::nullopt) << CharsetName(charset);
        }
        EXPECT_EQ(names.ToShown("plain"), "plain");
    }
}

TEST(NameCharset, ConvertersMoveWithTheirHandles) {
    NameCharset first(Charset::kKoi8R);
    NameCharset second(std::move(first));
    EXPECT_EQ(second.ToShown("\xf0"), "\u041f");
    NameCharset third;
    third = std::move(second);
    EXPECT_EQ(third.Set(), Charset::kKoi8R);
    EXPECT_EQ(third.ToServer("\u041f"), "\xf0");
}

TEST(Charset, NamesReadBackInAnyCase) {
    ASSERT_EQ(OfferedCharsets().size(), 10u);
    EXPECT_EQ(OfferedCharsets().front(), Charset::kAuto);
    for (Charset charset : OfferedCharsets()) {
        EXPECT_EQ(CharsetNamed(CharsetName(charset)), charset);
        EXPECT_EQ(StoredCharset(CharsetName(charset)), charset);
    }
    EXPECT_EQ(CharsetNamed("iso-8859-1"), Charset::kLatin1);
    EXPECT_EQ(CharsetNamed("SHIFT_JIS"), Charset::kShiftJis);
    EXPECT_EQ(CharsetNamed("windows-1251"), Charset::kWindows1251);
    for (const char* unknown : {"", "latin1", "UTF8", "ISO-8859-1 ", "EBCDIC"}) {
        EXPECT_EQ(CharsetNamed(unknown), std::nullopt) << unknown;
        EXPECT_EQ(StoredCharset(unknown), Charset::kAuto) << unknown;
    }
    const char* expected[] = {"Auto",        "UTF-8",        "ISO-8859-1",   "ISO-8859-2",
                              "ISO-8859-15", "Windows-1250", "Windows-1251", "Windows-1252",
                              "KOI8-R",      "Shift_JIS"};
    for (std::size_t i = 0; i < OfferedCharsets().size(); ++i) {
        EXPECT_EQ(CharsetName(OfferedCharsets()[i]), expected[i]);
    }
}

}  // namespace
}  // namespace kovra
