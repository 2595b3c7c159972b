// A settings file that cannot be parsed is reported and never changed: every operation on it
// fails with the parser's message and leaves its bytes as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/GlobalOptions.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteStore.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadFile;
using test::SharedKey;
using test::TempFolder;
using test::WriteFile;

// Ways to damage a file written by the program: cut short at every length near its start and its
// end and at every 7th length between, and a few edits.
std::vector<std::string> DamagedVersions(const std::string& good) {
    // Damaged copies are a test's inputs; the intact file itself is never among them, because
    // length stops below good.size().
    std::vector<std::string> damaged;
    for (std::size_t length = 0; length < good.size(); ++length) {
        // Cuts within 64 bytes of either end, plus every 7th length in between. For a 300-byte
        // file that is 0–63, 237–299 and 70, 77, and so on; a file under 64 bytes gets every
        // length.
        if (length < 64 || length + 64 > good.size() || length % 7 == 0) {
            damaged.push_back(good.substr(0, length));
        }
    }
    // good must contain "</", or the substr calls that follow throw. The first edit opens a stray
    // tag just before the first closing tag; the second adds a closing tag that matches nothing.
    const std::size_t middle = good.find("</");
    damaged.push_back(good.substr(0, middle) + "<" + good.substr(middle));
    damaged.push_back(good.substr(0, middle) + "</wrong>" + good.substr(middle));
    // A second root element after the document, then text after it: both follow a well-formed
    // document, so only a check of the whole file catches them.
    damaged.push_back(good + "<sites/>");
    damaged.push_back(good + "trailing text");
    // The explicit length of 11 keeps the leading NUL byte in the string.
    damaged.push_back(std::string("\x00\x01\x02\xff binary", 11));
    damaged.push_back("\xef\xbb\xbf");
    return damaged;
}

// A named call on the data folder reduced to a Status, so one loop can drive loaders and writers
// alike.
struct Operation {
    const char* name;
    std::function<Status(const fs::path&)> run;
};

// Runs each operation on each damaged version and checks the error and the untouched file.
void ExpectRefusedAndUntouched(const std::string& fileName, const std::string& good,
                               const std::vector<Operation>& operations) {
    // One folder is reused for every case. The file is rewritten before each operation, so a
    // change made by one operation cannot spill into the next.
    const TempFolder data;
    const fs::path file = data / fileName;
    for (const std::string& content : DamagedVersions(good)) {
        for (const Operation& operation : operations) {
            WriteFile(file, content);
            const Status status = operation.run(data.Path());
            ASSERT_FALSE(status.Ok()) << operation.name << " on " << content.size() << " bytes";
            // rfind with position 0 only matches at the start, so the message must begin with the
            // file's path followed by ": ".
            EXPECT_EQ(status.Message().rfind(file.string() + ": ", 0), 0u) << status.Message();
            ASSERT_EQ(ReadFile(file), content) << operation.name;
            // The folder must hold only the damaged file: no backup, temporary or replacement file
            // may be left behind.
            ASSERT_EQ(FolderEntries(data.Path()), std::vector<std::string>{fileName});
        }
    }
}

// A complete site whose host is derived from its label, so two sites built from different labels
// differ.
SiteValues Site(const std::string& label) {
    SiteValues values;
    values.label = label;
    values.host = label + ".example.com";
    values.password = "secret";
    values.port = "21";
    return values;
}

// The good file is written by the program itself, and it is checked to load both sites before
// being damaged.
TEST(DamagedStore, SitesFile) {
    const TempFolder source;
    ASSERT_TRUE(AppendSite(source.Path(), Site("a"), SharedKey()).Ok());
    ASSERT_TRUE(AppendSite(source.Path(), Site("b"), SharedKey()).Ok());
    const std::string good = ReadFile(source / "sites.dat");
    ASSERT_EQ(LoadSites(source.Path(), SharedKey()).sites.size(), 2u);

    ExpectRefusedAndUntouched(
        "sites.dat", good,
        {
            {"LoadSites",
             [](const fs::path& folder) {
                 // A refused load must return no sites at all, not the part it could read; the
                 // failure travels in report.status.
                 const SiteList list = LoadSites(folder, SharedKey());
                 EXPECT_TRUE(list.sites.empty());
                 return list.report.status;
             }},
            {"AppendSite",
             [](const fs::path& folder) { return AppendSite(folder, Site("c"), SharedKey()); }},
            {"UpdateSite",
             [](const fs::path& folder) {
                 // "0" is the id of the first site added, as the set-aside test below confirms.
                 return UpdateSite(folder, "0", Site("c"), SharedKey());
             }},
            {"DeleteSite", [](const fs::path& folder) { return DeleteSite(folder, "0"); }},
            {"CheckSitesFile", [](const fs::path& folder) { return CheckSitesFile(folder); }},
        });
}

// Set aside, a damaged file stays byte for byte under a name of its own, an earlier one set aside
// is never replaced, and the next add starts a new file.
TEST(DamagedStore, SitesFileSetAsideKeepsEveryCopy) {
    const TempFolder data;
    const fs::path file = data / "sites.dat";
    // With no file at all, the check succeeds.
    ASSERT_TRUE(CheckSitesFile(data.Path()).Ok());  // no file: nothing to refuse
    const std::vector<std::string> damaged = {"<sites><site>", "<sites></site>", "not xml at all"};
    const std::vector<std::string> names = {"sites.dat.damaged", "sites.dat.damaged-2",
                                            "sites.dat.damaged-3"};
    // Each round names its copy after those already set aside: first ".damaged", then "-2", then
    // "-3". The sites file itself is gone after every round.
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        WriteFile(file, damaged[i]);
        ASSERT_FALSE(CheckSitesFile(data.Path()).Ok());
        const Result<fs::path> aside = SetAsideSitesFile(data.Path());
        ASSERT_TRUE(aside.Ok()) << aside.status.FullText();
        EXPECT_EQ(aside.value, data / names[i]);
        EXPECT_FALSE(fs::exists(file));
    }
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_EQ(ReadFile(data / names[i]), damaged[i]);
    }
    // With the file set aside, an add starts a new file, and ids begin again at "0".
    ASSERT_TRUE(AppendSite(data.Path(), Site("new"), SharedKey()).Ok());
    const SiteList list = LoadSites(data.Path(), SharedKey());
    ASSERT_TRUE(list.report.Ok());
    ASSERT_EQ(list.sites.size(), 1u);
    EXPECT_EQ(list.sites[0].label, "new");
    EXPECT_EQ(list.sites[0].id, "0");
}

// Failing without a file names sites.dat and creates nothing in the folder.
TEST(DamagedStore, SetAsideWithoutTheFileFails) {
    const TempFolder data;
    const Result<fs::path> aside = SetAsideSitesFile(data.Path());
    ASSERT_FALSE(aside.Ok());
    EXPECT_NE(aside.status.Message().find("sites.dat"), std::string::npos);
    EXPECT_TRUE(FolderEntries(data.Path()).empty());
}

// Well-formed XML with another kind of root element is refused like a damaged file.
TEST(DamagedStore, SitesFileOfAnotherKind) {
    ExpectRefusedAndUntouched("sites.dat", "<Global><Options><Port>21</Port></Options></Global>",
                              {{"AppendSite", [](const fs::path& folder) {
                                    return AppendSite(folder, Site("c"), SharedKey());
                                }}});
}

TEST(DamagedStore, QuickConnectFile) {
    const TempFolder source;
    // Two saves, so the good file holds two hosts.
    ASSERT_TRUE(SaveQuickConnect(source.Path(), {"h1", "u", "p", "21"}, SharedKey()).Ok());
    ASSERT_TRUE(SaveQuickConnect(source.Path(), {"h2", "u", "p", "21"}, SharedKey()).Ok());
    const std::string good = ReadFile(source / "qc.dat");

    ExpectRefusedAndUntouched(
        "qc.dat", good,
        {
            {"SaveQuickConnect",
             [](const fs::path& folder) {
                 // "h1" is already stored, so this save would change an existing entry; it is
                 // still refused.
                 return SaveQuickConnect(folder, {"h1", "v", "q", "22"}, SharedKey()).status;
             }},
            {"LoadQuickConnectHosts",
             [](const fs::path& folder) {
                 const auto hosts = LoadQuickConnectHosts(folder, SharedKey());
                 EXPECT_TRUE(hosts.value.empty());
                 return hosts.status;
             }},
            {"FillFromQuickConnect",
             [](const fs::path& folder) {
                 // "h1" is in the undamaged file, but a damaged one yields no match rather than a
                 // guess.
                 const auto found = FillFromQuickConnect(folder, "h1", SharedKey());
                 EXPECT_EQ(found.value, std::nullopt);
                 return found.status;
             }},
        });
}

TEST(DamagedStore, GlobalOptionsFile) {
    const TempFolder source;
    GlobalOptions saved;
    saved.defaultRemoteFolder = "/pub";
    // Saving "/pub" lets the loaders below show that no value from the damaged file leaks through.
    ASSERT_TRUE(SaveOptions(source.Path(), saved).Ok());
    std::string good = ReadFile(source / "gc.dat");

    ExpectRefusedAndUntouched("gc.dat", good,
                              {
                                  {"LoadGlobalOptions",
                                   [](const fs::path& folder) {
                                       // On failure the config still receives the built-in
                                       // defaults: PASSIVE and an empty remote folder.
                                       ConnectionDefaults config;
                                       const LoadReport report = LoadGlobalOptions(folder, config);
                                       EXPECT_EQ(config.connectionType, "PASSIVE");
                                       EXPECT_EQ(config.defaultRemoteFolder, "");
                                       return report.status;
                                   }},
                                  {"LoadOptions",
                                   [](const fs::path& folder) {
                                       // The dialog's fields fall back to their defaults as well,
                                       // with port "21".
                                       GlobalOptions options;
                                       const LoadReport report = LoadOptions(folder, options);
                                       EXPECT_EQ(options.defaultRemoteFolder, "");
                                       EXPECT_EQ(options.port, "21");
                                       return report.status;
                                   }},
                              });
}

}  // namespace
}  // namespace kovra
