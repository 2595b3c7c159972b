/*
 * Exercises XmlDocument and XmlElement, which build an element tree in memory and load it from or
 * save it to a file, returning a Status whose message names the file. Values must survive a save
 * and load byte for byte, including blanks, line breaks, markup characters, control bytes and
 * invalid UTF-8. Loading accepts several layouts, other encodings, comments, processing
 * instructions and CDATA, and it reports the line and column of broken input. Saving must leave
 * the old file intact when the write fails. It must also keep the file's permissions and any
 * symbolic link.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "SitesTestSupport.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Each entry targets a way text can change on the way through XML: trimmed or normalised blanks,
// line endings turned into newlines, escaped markup, control bytes and bytes that are not valid
// UTF-8.
const std::string kValues[] = {
    "plain",
    "  leading and trailing  ",
    "   ",
    "\t",
    "line one\nline two\n",
    "windows\r\nline breaks\r\n",
    "lone\rcarriage return\r",
    "<tag attr=\"x\"> & 'quotes' ]]> &amp;",
    "\x01\x02\x1f control",
    "UTF-8: \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
    "not UTF-8: \xff\xfe\x80",
    "<!-- not a comment -->",
};

TEST(XmlDocument, ValuesReadBackExactly) {
    const TempFolder temp;
    const fs::path file = temp / "values.xml";
    {
        XmlDocument doc;
        XmlElement root = doc.AddDocumentElement("values");
        for (std::size_t i = 0; i < std::size(kValues); ++i) {
            root.AddChild("item").SetValue("text", kValues[i]);
        }
        ASSERT_TRUE(doc.Save(file).Ok());
    }
    const std::string written = ReadFile(file);
    EXPECT_EQ(written.rfind("<?xml", 0), 0u);

    XmlDocument doc;
    const Status loaded = doc.Load(file);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    const XmlElement root = doc.DocumentElement();
    ASSERT_EQ(root.ChildCount(), std::size(kValues));
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
        EXPECT_EQ(root.Child(i).Value("text"), kValues[i]) << i;
    }
    // Writing what was read gives the same bytes.
    ASSERT_TRUE(doc.Save(file).Ok());
    // A second save compares equal only if loading kept every value and the element order
    // unchanged.
    EXPECT_EQ(ReadFile(file), written);
}

TEST(XmlDocument, ChildrenByPositionAndByName) {
    XmlDocument doc;
    // A document with no root yields a false element rather than failing.
    EXPECT_FALSE(doc.DocumentElement());
    XmlElement root = doc.AddDocumentElement("sites");
    // A second document element is refused and the first root stays in place.
    EXPECT_FALSE(doc.AddDocumentElement("other"));
    EXPECT_EQ(doc.DocumentElement().Name(), "sites");

    root.AddChild("a");
    root.AddChild("b").SetText("second");
    root.AddChild("c");
    ASSERT_EQ(root.ChildCount(), 3u);
    EXPECT_EQ(root.Child(1).Name(), "b");
    // An index past the last child yields a false element.
    EXPECT_FALSE(root.Child(3));
    const std::vector<XmlElement> children = root.Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[2].Name(), "c");
    EXPECT_EQ(root.Value("b"), "second");
    EXPECT_EQ(root.Value("a"), std::nullopt);        // empty
    EXPECT_EQ(root.Value("missing"), std::nullopt);  // absent
    EXPECT_EQ(root.ValueOrEmpty("missing"), "");
    EXPECT_TRUE(root.Has("a"));  // there, though empty
    EXPECT_TRUE(root.Has("b"));
    EXPECT_FALSE(root.Has("missing"));

    root.SetValue("a", "first");  // existing child keeps its place
    root.SetValue("d", "new");    // missing child goes last
    EXPECT_EQ(root.Child(0).Name(), "a");
    EXPECT_EQ(root.Value("a"), "first");
    EXPECT_EQ(root.Child(3).Name(), "d");
    // Setting an empty value makes Value report nothing, the same as an empty element.
    root.SetValue("a", "");
    EXPECT_EQ(root.Value("a"), std::nullopt);

    root.RemoveChild(1);
    // An index past the end is ignored, so only the removal of "b" counts and three children
    // remain.
    root.RemoveChild(17);
    ASSERT_EQ(root.ChildCount(), 3u);
    EXPECT_EQ(root.Child(1).Name(), "c");
}

TEST(XmlDocument, ReadsFilesWithOrWithoutDeclarationAndIgnoresLayout) {
    const TempFolder temp;
    // Four forms of the same tree: no declaration, CRLF line breaks with indentation, a UTF-8 byte
    // order mark with a comment, and the value inside CDATA.
    const std::string files[] = {
        "<sites><site><Host>h</Host></site></sites>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sites>\r\n  <site>\r\n    "
        "<Host>h</Host>\r\n  </site>\r\n</sites>\r\n",
        "\xef\xbb\xbf<sites>\n\t<!-- a note -->\n\t<site><Host>h</Host></site>\n</sites>",
        "<sites><site><Host><![CDATA[h]]></Host></site></sites>",
    };
    for (const std::string& content : files) {
        WriteFile(temp / "f.xml", content);
        XmlDocument doc;
        ASSERT_TRUE(doc.Load(temp / "f.xml").Ok()) << content;
        const XmlElement root = doc.DocumentElement();
        ASSERT_EQ(root.ChildCount(), 1u) << content;
        EXPECT_EQ(root.Child(0).Value("Host"), "h") << content;
    }
}

TEST(XmlDocument, AFileInAnotherEncodingIsSavedAsUtf8AndReadsTheSame) {
    const TempFolder temp;
    const fs::path file = temp / "latin1.xml";
    // The second declaration misspells the encoding attribute, and the test expects it to be read
    // the same way.
    for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                                    "<?xml version=\"1.0\" xencoding=\"ISO-8859-1\"?>"}) {
        WriteFile(file,
                  std::string(declaration) + "<sites><site><Label>caf\xe9</Label></site></sites>");
        // Three load and save rounds check that the text is converted only once and stays stable
        // after that.
        for (int round = 0; round < 3; ++round) {
            XmlDocument doc;
            ASSERT_TRUE(doc.Load(file).Ok());
            EXPECT_EQ(doc.DocumentElement().Child(0).Value("Label"), "caf\xc3\xa9") << round;
            ASSERT_TRUE(doc.Save(file).Ok());
        }
        EXPECT_EQ(ReadFile(file).find("ISO-8859-1"), std::string::npos);
    }
}

TEST(XmlDocument, CommentsOfAHandEditedFileSurviveASave) {
    const TempFolder temp;
    WriteFile(temp / "f.xml", "<sites><!-- keep me --><site><Host>h</Host></site></sites>");
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(temp / "f.xml").Ok());
    doc.DocumentElement().Child(0).SetValue("Host", "changed");
    ASSERT_TRUE(doc.Save(temp / "f.xml").Ok());
    const std::string written = ReadFile(temp / "f.xml");
    EXPECT_NE(written.find("<!-- keep me -->"), std::string::npos);
    EXPECT_NE(written.find("<Host>changed</Host>"), std::string::npos);
}

// A value split by a comment, a processing instruction or a CDATA section reads whole, and
// reads the same after a save (which keeps comments and drops instructions).
TEST(XmlDocument, ASplitValueReadsWholeBeforeAndAfterASave) {
    const std::pair<const char*, const char*> cases[] = {
        {"B<?r?>V", "BV"},
        {"B<!--c-->V", "BV"},
        {"B<![CDATA[<C>]]>V", "B<C>V"},
        {"<!--c-->BV", "BV"},
        {"B<?r?><!--c--><?s?>V<![CDATA[]]>", "BV"},
    };
    for (const auto& [host, expected] : cases) {
        SCOPED_TRACE(host);
        const TempFolder temp;
        WriteFile(temp / "sites.dat",
                  std::string("<sites><site><Host>") + host + "</Host></site></sites>");
        XmlDocument doc;
        ASSERT_TRUE(doc.Load(temp / "sites.dat").Ok());
        EXPECT_EQ(doc.DocumentElement().Child(0).ValueOrEmpty("Host"), expected);
        // Adding a site forces the save to write a changed tree, not just return what was read.
        doc.DocumentElement().AddChild("site").SetValue("Host", "other");
        ASSERT_TRUE(doc.Save(temp / "sites.dat").Ok());
        XmlDocument again;
        ASSERT_TRUE(again.Load(temp / "sites.dat").Ok());
        EXPECT_EQ(again.DocumentElement().Child(0).ValueOrEmpty("Host"), expected);
        EXPECT_EQ(again.DocumentElement().Child(1).ValueOrEmpty("Host"), "other");
    }
}

struct BrokenCase {
    std::string content;
    std::string place;
};

const BrokenCase kBrokenFiles[] = {
    {"", "line 1, column 1"},
    {"<sites><site><Host>h</Host>", "line 1"},
    {"<sites>\n<site>\n<Label>x</Lbl>\n</site></sites>", "line 3"},
    {"<sites><site></sites>", "line 1"},
    {"<sites>\n  <site a=>\n</sites>", "line 2"},
    {"<sites/>\n<extra/>", "line 2, column 1"},
    {"<sites/>junk", "line 1, column 9"},
    {"junk\n<sites/>", "line 1, column 1"},
    {"<?xml version=\"1.0\"?>\n<!-- only a comment -->\n", "line 3, column 1"},
    {"not xml at all", "line 1"},
};

TEST(XmlDocument, ALoadErrorNamesTheFileThePlaceAndTheReason) {
    const TempFolder temp;
    const fs::path file = temp / "broken.dat";
    for (const BrokenCase& c : kBrokenFiles) {
        WriteFile(file, c.content);
        XmlDocument doc;
        const Status loaded = doc.Load(file);
        ASSERT_FALSE(loaded.Ok()) << c.content;
        EXPECT_EQ(loaded.Message().rfind(file.string() + ": " + c.place, 0), 0u)
            << loaded.Message();
        // The +4 covers the ": " separator and at least two more characters, so some reason text
        // must follow the place.
        EXPECT_GT(loaded.Message().size(), file.string().size() + c.place.size() + 4);
        // A failed load leaves the document without a root.
        EXPECT_FALSE(doc.DocumentElement());
    }
    XmlDocument doc;
    const Status missing = doc.Load(temp / "missing.dat");
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Message().find("missing.dat"), std::string::npos);
    // A folder given as the path must fail to load.
    EXPECT_FALSE(doc.Load(temp.Path()).Ok());  // a folder
}

// Makes file writes beyond a size fail in this process, as a full disk would.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead
    // of ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The previous limit and signal handler come back in reverse order of setting.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST(XmlDocument, AFailedSaveLeavesTheOldFileWhole) {
    const TempFolder temp;
    const fs::path file = temp / "sites.dat";
    const std::string old = "<sites><site><Host>old</Host></site></sites>";
    WriteFile(file, old);

    XmlDocument doc;
    XmlElement root = doc.AddDocumentElement("sites");
    // Two hundred sites with a long host name make the output far larger than the 1000-byte limit
    // set below.
    for (int i = 0; i < 200; ++i) {
        root.AddChild("site").SetValue("Host", "a host name that takes some room");
    }
    Status saved;
    {
        // The limit applies only inside this scope, so the assertions and the later save run
        // without it.
        const FileSizeLimit limit(1000);
        saved = doc.Save(file);
    }
    EXPECT_FALSE(saved.Ok());
    EXPECT_NE(saved.Message().find(file.string()), std::string::npos) << saved.Message();
    EXPECT_EQ(ReadFile(file), old);
    // Only the original file remains, so the failed save left no temporary file behind.
    EXPECT_EQ(FolderEntries(temp.Path()), std::vector<std::string>{"sites.dat"});

    // Once the limit is lifted, the same document saves normally.
    ASSERT_TRUE(doc.Save(file).Ok());
    EXPECT_NE(ReadFile(file), old);
    EXPECT_EQ(FolderEntries(temp.Path()), std::vector<std::string>{"sites.dat"});
}

TEST(XmlDocument, SaveKeepsPermissionsAndLinks) {
    const TempFolder temp;
    XmlDocument doc;
    doc.AddDocumentElement("Global").AddChild("Options");

    ASSERT_TRUE(doc.Save(temp / "new.dat").Ok());
    struct stat st {};
    ASSERT_EQ(::stat((temp / "new.dat").c_str(), &st), 0);
    // A newly created file gets mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WriteFile(temp / "shared.dat", "old");
    ::chmod((temp / "shared.dat").c_str(), 0640);
    ASSERT_TRUE(doc.Save(temp / "shared.dat").Ok());
    ASSERT_EQ(::stat((temp / "shared.dat").c_str(), &st), 0);
    // Saving over an existing file keeps its 0640 mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    fs::create_directory(temp / "real");
    WriteFile(temp / "real/gc.dat", "old");
    fs::create_symlink(temp / "real/gc.dat", temp / "gc.dat");
    // Saving through the link writes the file it points to and leaves the link itself in place.
    ASSERT_TRUE(doc.Save(temp / "gc.dat").Ok());
    EXPECT_TRUE(fs::is_symlink(temp / "gc.dat"));
    // Both files hold the same document, so the link's target must now match the freshly written
    // file.
    EXPECT_EQ(ReadFile(temp / "real/gc.dat"), ReadFile(temp / "new.dat"));
}

TEST(XmlDocument, SaveIntoAMissingFolderFails) {
    const TempFolder temp;
    XmlDocument doc;
    doc.AddDocumentElement("sites");
    const Status saved = doc.Save(temp / "no/such/folder/sites.dat");
    EXPECT_FALSE(saved.Ok());
    // The message carries the system's error text for the missing folder.
    EXPECT_NE(saved.Message().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace kovra
