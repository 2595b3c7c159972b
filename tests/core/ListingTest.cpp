// Listing, navigation and remote file operations of the connection worker, against pyftpdlib
// and vsftpd in passive and active mode, and against scripted servers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "ScriptedSupport.h"
#include "WorkerHarness.h"
#include "core/ListingParser.h"
#include "platform/Tcp.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::HandOver;
using test::WriteFile;
using namespace std::chrono_literals;
using test::Received;
using test::ScriptStep;
using test::Seen;
using test::WorkerHarness;

// The delete of the named rows of the window's last listing.
request::Delete Selection(const std::vector<RemoteEntry>& listed,
                          const std::set<std::string>& names) {
    // Entries are copied whole from the listing, so the delete carries each one's kind as the
    // listing reported it; the order is the listing's, not the set's, and a name that was not
    // listed adds nothing.
    request::Delete del;
    for (const auto& entry : listed) {
        if (names.count(entry.name) != 0) {
            del.entries.push_back(entry);
        }
    }
    return del;
}

// The entries of the last complete Seen::kListStart sequence.
std::vector<RemoteEntry> LastListing(const std::vector<Received>& all) {
    // Each kListStart empties the list, so only the lines after the last start survive: starts of
    // 3 lines and then 2 lines give those 2. With no start at all, every kListLine seen is
    // returned.
    std::vector<RemoteEntry> entries;
    for (const auto& r : all) {
        if (r.id == Seen::kListStart) {
            entries.clear();
        } else if (r.id == Seen::kListLine) {
            entries.push_back(r.entry);
        }
    }
    return entries;
}

// Duplicate names collapse here, so a count of 1 in the tests shows a name is present, not that it
// was listed once.
std::set<std::string> Names(const std::vector<RemoteEntry>& entries) {
    std::set<std::string> names;
    for (const auto& entry : entries) {
        names.insert(entry.name);
    }
    return names;
}

// Log lines carry a two-character prefix ("0:" sent, "1:" reply, "2:" failure); the rest must
// match whole, so "LIST" does not match "LIST -a".
bool Logged(const WorkerHarness& h, const std::string& text) {
    auto log = h.LogLines();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.substr(2) == text; });
}

using test::ServerAndMode;

// Each test starts its own server with a root full of awkward names, logs in, asks for the folder
// and lists it once before the test body runs.
class RealServerFolders : public ::testing::TestWithParam<ServerAndMode> {
  protected:
    void SetUp() override {
        std::string why;
        server_ = test::StartNamed(GetParam().server, &why);
        // A server that cannot start fails the test when servers must run, and otherwise skips it.
        if (!server_) {
            if (test::ServersMustRun()) {
                FAIL() << GetParam().server << " cannot run here: " << why;
            }
            GTEST_SKIP() << GetParam().server << " cannot run here: " << why;
        }
        const fs::path root = server_->Root();
        WriteFile(root / "plain.txt", "plain");
        // The names test double blanks, a comma and quotes, a leading dash, non-ASCII letters,
        // leading blanks and a " -> " that looks like the link arrow of an ls-style line, next to
        // a real link.
        WriteFile(root / "two  blanks.txt", "x");
        WriteFile(root / "comma,and \"quote\".txt", "x");
        WriteFile(root / "-leading dash", "x");
        WriteFile(root / "Grüße.txt", "x");
        WriteFile(root / "  leading blanks.txt", "x");
        WriteFile(root / "not a -> link.txt", "x");
        WriteFile(root / "sub dir" / "inner.txt", "inner");
        fs::create_symlink("plain.txt", root / "link to plain");
        HandOver(root);
        h_.Connect(server_->Host(), server_->Port(), server_->User(), server_->Password(),
                   GetParam().mode);
        // An ASSERT here ends SetUp only; gtest then skips the test body because the fixture
        // failed.
        ASSERT_TRUE(h_.WaitForId(Seen::kLoggedIn));
        h_.Post(request::AskFolder{});
        h_.Post(request::ListFolder{});
        ASSERT_TRUE(h_.Settle());
        // The folder reported after login is kept so tests can check they came back to it.
        home_ = h_.RemoteFolder();
    }

    std::unique_ptr<test::FtpServer> server_;
    WorkerHarness h_;
    std::string home_;
};

TEST_P(RealServerFolders, ListsEveryNameExactly) {
    const std::vector<RemoteEntry> listed = LastListing(h_.All());
    auto names = Names(listed);
    for (const char* name :
         {"plain.txt", "two  blanks.txt", "comma,and \"quote\".txt", "-leading dash", "Grüße.txt",
          "sub dir", "  leading blanks.txt", "not a -> link.txt", "link to plain"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    // pyftpdlib offers MLSD and is listed with it; vsftpd does not and is listed with LIST.
    const bool machine = std::string(GetParam().server) == "pyftpdlib";
    for (const RemoteEntry& entry : listed) {
        EntryKind kind = entry.name == "sub dir" ? EntryKind::kFolder : EntryKind::kFile;
        if (entry.name == "link to plain" && !machine) {
            kind = EntryKind::kLink;  // pyftpdlib's MLSD describes what a link points to
        }
        EXPECT_EQ(entry.kind, kind) << entry.name;
        // Every entry must carry a time with some precision, whichever command listed it.
        EXPECT_NE(entry.modified.precision, RemoteTime::Precision::kNone) << entry.name;
        EXPECT_EQ(entry.modified.utc, machine) << entry.name;
    }
    EXPECT_EQ(Logged(h_, "MLSD"), machine);
    EXPECT_EQ(Logged(h_, "LIST"), !machine);
    EXPECT_EQ(Logged(h_, "OPTS UTF8 ON"), machine);
    // The listing follows its data connection's set-up and ends with the final reply.
    auto log = h_.LogLines();
    bool passive = std::string(GetParam().mode) == "PASSIVE";
    // The first data set-up command is PASV, EPSV, or PORT with the loopback address in active
    // mode.
    auto setup = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
        return l == "0:PASV" || l == "0:EPSV" || l.rfind("0:PORT 127,0,0,1,", 0) == 0;
    });
    ASSERT_NE(setup, log.end());
    // Both servers list EPSV in their features, so passive mode asks for it over IPv4 too.
    EXPECT_EQ(*setup == "0:EPSV", passive);
    // The last log line must be the 226 reply, so the listing was reported before the transfer's
    // final reply was logged.
    EXPECT_EQ(log.back().rfind("1:226", 0), 0u) << log.back();
}

TEST_P(RealServerFolders, TwoListingsInARowAreTwoCompleteSequences) {
    h_.Post(request::ListFolder{});
    h_.Post(request::ListFolder{});
    ASSERT_TRUE(h_.Settle());
    auto all = h_.All();
    std::vector<int> sizes;
    // Each start opens a new counter and each line adds to the newest; a line before any start
    // fails the test.
    for (const auto& r : all) {
        if (r.id == Seen::kListStart) {
            sizes.push_back(0);
        } else if (r.id == Seen::kListLine) {
            ASSERT_FALSE(sizes.empty());
            ++sizes.back();
        }
    }
    ASSERT_EQ(sizes.size(), 3u);  // the first from SetUp, then the two
    EXPECT_EQ(sizes[1], sizes[2]);
    // A lower bound only; the root holds more entries than this, and the two later listings must
    // agree with each other.
    EXPECT_GE(sizes[1], 6);
}

TEST_P(RealServerFolders, ChangesFolderReportsItAndLists) {
    h_.Post(request::ChangeFolder{"sub dir"});
    ASSERT_TRUE(h_.Settle());
    auto all = h_.All();
    // The worker logs "CWD sub dir" as it sends it; the folder report is searched for only after
    // that point.
    auto cwd = std::find_if(all.begin(), all.end(),
                            [](const Received& r) { return r.text == "CWD sub dir"; });
    ASSERT_NE(cwd, all.end());
    auto dir =
        std::find_if(cwd, all.end(), [](const Received& r) { return r.id == Seen::kFolder; });
    ASSERT_NE(dir, all.end());
    // Order around the report: the PWD command, then the kFolder message, then the 257 reply.
    EXPECT_EQ((dir - 1)->text, "PWD");
    EXPECT_EQ((dir + 1)->text.rfind("257", 0), 0u);  // reported just before its reply is logged
    EXPECT_EQ(h_.RemoteFolder(), dir->text);
    EXPECT_NE(dir->text.find("sub dir"), std::string::npos);
    // The change also lists the new folder, which holds just inner.txt.
    EXPECT_EQ(Names(LastListing(all)), (std::set<std::string>{"inner.txt"}));

    // ".." is sent as CDUP, not as CWD.
    h_.Post(request::ChangeFolder{".."});
    ASSERT_TRUE(h_.Settle());
    EXPECT_TRUE(Logged(h_, "CDUP"));
    EXPECT_EQ(h_.RemoteFolder(), home_);
}

TEST_P(RealServerFolders, RefusedChangeReportsTheFolderAndDoesNotList) {
    int listings = h_.Count(Seen::kListStart);
    h_.Post(request::ChangeFolder{"no such folder"});
    ASSERT_TRUE(h_.Settle());
    auto log = h_.LogLines();
    // After a refused CWD the log must show the 550 reply and then a PWD, so the folder is asked
    // again even on failure.
    auto cwd = std::find(log.begin(), log.end(), "0:CWD no such folder");
    ASSERT_NE(cwd, log.end());
    EXPECT_EQ((cwd + 1)->rfind("1:550", 0), 0u) << *(cwd + 1);
    EXPECT_EQ(*(cwd + 2), "0:PWD");
    // No listing follows a refused change, the folder stays home_, and the worker keeps running.
    EXPECT_EQ(h_.Count(Seen::kListStart), listings);
    EXPECT_EQ(h_.RemoteFolder(), home_);
    EXPECT_TRUE(h_.Worker().Running());
}

TEST_P(RealServerFolders, MakesFoldersWithBackslashesAsSlashes) {
    h_.Post(request::MakeFolder{"made"});
    // Posted after "made", so the server already has the parent when "made/inner" is sent; the
    // backslash is sent as a slash.
    h_.Post(request::MakeFolder{"made\\inner"});
    ASSERT_TRUE(h_.Settle());
    EXPECT_TRUE(Logged(h_, "MKD made/inner"));
    EXPECT_TRUE(fs::is_directory(server_->Root() / "made" / "inner"));
    EXPECT_EQ(Names(LastListing(h_.All())).count("made"), 1u);  // listed again
}

TEST_P(RealServerFolders, RenamesAndSkipsRntoWhenRnfrIsRefused) {
    h_.Post(request::Rename{"plain.txt", "renamed  twice.txt"});
    ASSERT_TRUE(h_.Settle());
    EXPECT_TRUE(fs::exists(server_->Root() / "renamed  twice.txt"));
    EXPECT_FALSE(fs::exists(server_->Root() / "plain.txt"));
    int listings = h_.Count(Seen::kListStart);
    // RNFR of a missing file is refused, so RNTO is never sent and no new listing starts.
    h_.Post(request::Rename{"missing.txt", "other.txt"});
    ASSERT_TRUE(h_.Settle());
    EXPECT_FALSE(Logged(h_, "RNTO other.txt"));
    EXPECT_EQ(h_.Count(Seen::kListStart), listings);
}

TEST_P(RealServerFolders, ChangesMode) {
    h_.Post(request::SetPermissions{"plain.txt", "600"});
    ASSERT_TRUE(h_.Settle());
    EXPECT_TRUE(Logged(h_, "SITE CHMOD 600 plain.txt"));
    struct stat info {};
    ASSERT_EQ(::stat((server_->Root() / "plain.txt").c_str(), &info), 0);
    // Only the permission bits are compared; the file-type bits of st_mode are masked off.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_P(RealServerFolders, DeletesTreesButNeverFollowsALink) {
    const fs::path root = server_->Root();
    WriteFile(root / "tree" / "a  b" / "c d.txt", "1");
    WriteFile(root / "tree" / "a  b" / "deeper" / "e.txt", "2");
    WriteFile(root / "tree" / "f,g.txt", "3");
    WriteFile(root / "keep" / "precious.txt", "keep me");
    // Inside the tree, a link to a folder outside it and a broken link; deleting the tree must
    // remove both links and leave keep intact.
    fs::create_directory_symlink(root / "keep", root / "tree" / "link to keep");
    fs::create_symlink(root / "nowhere", root / "tree" / "broken link");
    // Listed as a folder by a server whose MLSD describes what a link points to.
    fs::create_directory_symlink(root / "keep", root / "top link to keep");
    HandOver(root);
    h_.Post(request::ListFolder{});
    ASSERT_TRUE(h_.Settle());
    h_.Post(Selection(LastListing(h_.All()), {"tree", "two  blanks.txt", "top link to keep"}));
    ASSERT_TRUE(h_.Settle());
    EXPECT_FALSE(fs::exists(root / "tree")) << ::testing::PrintToString(h_.LogLines());
    EXPECT_FALSE(fs::exists(root / "two  blanks.txt"));
    // is_symlink, not exists: exists follows the link, and keep still exists.
    EXPECT_FALSE(fs::is_symlink(root / "top link to keep"));
    EXPECT_TRUE(fs::exists(root / "keep" / "precious.txt"));
    EXPECT_TRUE(Logged(h_, "DELE top link to keep"));
    EXPECT_TRUE(Logged(h_, "DELE tree/link to keep"));
    // RMD of the deepest folder by its full relative path shows the delete went down two levels.
    EXPECT_TRUE(Logged(h_, "RMD tree/a  b/deeper"));
    EXPECT_TRUE(fs::exists(root / "plain.txt"));
    EXPECT_EQ(h_.RemoteFolder(), home_);
}

// Each server runs in each mode; test names come from ServerAndModeName.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerFolders, ::testing::ValuesIn(test::kServersAndModes),
                         [](const auto& info) { return test::ServerAndModeName(info.param); });

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// pure-ftpd lists with MLSD and, unlike pyftpdlib, shows links as links there: names come whole,
// links are links, and a delete removes a link without touching what it points to.
TEST(PureFtpdListing, ReadsNamesAndLinksAndDeletesLinksAsLinks) {
    std::string why;
    auto server = test::StartPureFtpd(&why);
    // As in the fixture, a pure-ftpd that cannot start fails only when servers must run.
    if (!server) {
        if (test::ServersMustRun()) {
            FAIL() << "pure-ftpd cannot run here: " << why;
        }
        GTEST_SKIP() << "pure-ftpd cannot run here: " << why;
    }
    const fs::path root = server->Root();
    WriteFile(root / "plain.txt", "plain");
    WriteFile(root / "  leading blanks.txt", "x");
    WriteFile(root / "not a -> link.txt", "x");
    WriteFile(root / "Grüße.txt", "x");
    WriteFile(root / "sub dir" / "inner.txt", "inner");
    WriteFile(root / "keep" / "precious.txt", "keep me");
    WriteFile(root / "tree" / "x.txt", "x");
    fs::create_symlink("plain.txt", root / "link to plain");
    fs::create_directory_symlink("sub dir", root / "link to sub");
    // The link inside tree points out of it, so a delete that followed it would empty keep.
    fs::create_directory_symlink("../keep", root / "tree" / "link out");
    HandOver(root);

    WorkerHarness h;
    h.Connect(server->Host(), server->Port(), server->User(), server->Password(), "PASSIVE");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    h.Post(request::AskFolder{});
    h.Post(request::ListFolder{});
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(Logged(h, "MLSD"));
    const std::vector<RemoteEntry> listed = LastListing(h.All());
    std::map<std::string, EntryKind> kinds;
    for (const RemoteEntry& entry : listed) {
        // Keyed by name, so a duplicate name would keep only its last kind.
        kinds[entry.name] = entry.kind;
        EXPECT_TRUE(entry.modified.utc) << entry.name;
    }
    const std::map<std::string, EntryKind> expected = {
        {"plain.txt", EntryKind::kFile},
        {"  leading blanks.txt", EntryKind::kFile},
        {"not a -> link.txt", EntryKind::kFile},
        {"Grüße.txt", EntryKind::kFile},
        {"sub dir", EntryKind::kFolder},
        {"keep", EntryKind::kFolder},
        {"tree", EntryKind::kFolder},
        {"link to plain", EntryKind::kLink},
        {"link to sub", EntryKind::kLink},
    };
    // The whole map is compared, so extra names such as "." or ".." would fail the test too.
    EXPECT_EQ(kinds, expected);

    h.Post(Selection(listed, {"tree", "link to sub"}));
    ASSERT_TRUE(h.Settle());
    EXPECT_FALSE(fs::exists(root / "tree")) << ::testing::PrintToString(h.LogLines());
    // is_symlink checks the link itself, whose target "sub dir" must still hold inner.txt.
    EXPECT_FALSE(fs::is_symlink(root / "link to sub"));
    EXPECT_EQ(test::ReadFile(root / "sub dir" / "inner.txt"), "inner");
    EXPECT_EQ(test::ReadFile(root / "keep" / "precious.txt"), "keep me");
    EXPECT_TRUE(Logged(h, "DELE link to sub"));
    EXPECT_TRUE(Logged(h, "DELE tree/link out"));
    // Its first listing showed links as links, so no LIST was needed to tell them apart.
    EXPECT_FALSE(Logged(h, "LIST -a"));
}

}  // namespace
}  // namespace kovra
