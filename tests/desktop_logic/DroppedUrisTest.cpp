/*
 * Feeds text/uri-list drops to LocalPathsOfUriList. It either returns every listed local path with
 * percent escapes decoded to raw bytes or, when any line cannot be taken, no value at all.
 */
#include "DroppedUris.h"

#include <gtest/gtest.h>

namespace kovra::desktop {
namespace {

using Paths = std::vector<std::string>;

TEST(DroppedUris, PathsAreTheExactBytesOfTheEncoding) {
    struct Case {
        const char* list;
        Paths paths;
    };
    // Lines may end in CRLF, LF or nothing, and # lines are skipped. The scheme's case is ignored,
    // and empty or localhost hosts and the single-slash file: form all give local paths.
    const Case cases[] = {
        {"file:///home/u/a.txt\r\n", {"/home/u/a.txt"}},
        // Latin-1 bytes that are no UTF-8: taken as they are, never as a replacement character.
        {"file:///tmp/caf%E9.txt\r\n", {"/tmp/caf\xE9.txt"}},
        {"file:///tmp/Gr%C3%BC%C3%9Fe%20x\r\nfile://localhost/tmp/b%25\r\n",
         {"/tmp/Gr\xC3\xBC\xC3\x9F"
          "e x",
          "/tmp/b%"}},
        {"# a comment\r\nfile:/tmp/one\nFILE:///tmp/two\n", {"/tmp/one", "/tmp/two"}},
        {"file:///tmp/back%5Cslash", {"/tmp/back\\slash"}},
    };
    for (const Case& c : cases) {
        const auto paths = LocalPathsOfUriList(c.list);
        ASSERT_TRUE(paths.has_value()) << c.list;
        EXPECT_EQ(*paths, c.paths) << c.list;
    }
}

TEST(DroppedUris, AnythingButLocalFilesTakesNothing) {
    for (const char* list :
         {"", "# only a comment\r\n", "http://example.com/a.txt\r\n",
          "file:///tmp/a\r\nhttp://example.com/b\r\n",  // one foreign URI spoils the drop
          "file://otherhost/tmp/a\r\n", "file:///tmp/a%00b\r\n", "file:///tmp/a%E\r\n",
          "file:///tmp/a%GGb\r\n", "file:relative/a\r\n", "file:///tmp/a?x=1\r\n",
          "file:///tmp/a#frag\r\n", "file://\r\n"}) {
        // Each list holds something that cannot be taken: no URI, another scheme or host, an
        // encoded NUL, a short or non-hex escape, a relative path, a query, a fragment or no path.
        EXPECT_FALSE(LocalPathsOfUriList(list).has_value()) << list;
    }
}

}  // namespace
}  // namespace kovra::desktop
