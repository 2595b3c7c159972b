// Local files are untrusted input: special files and links in an uploaded folder, a chosen item
// that is no regular file, and links standing where downloaded folders go; against pyftpdlib and
// vsftpd, and the LocalFiles functions on real temporary folders.

#include "logic/QueueImages.h"
#include "transfer/LocalFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <set>

#include "TransferHarness.h"
#include "platform/UniqueFd.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace desktop::queue_images;  // the queue view's pictures of entry states

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HandOver;
using test::RandomBytes;
using test::ReadFile;
using test::ServerAndMode;
using test::TransferHarness;
using test::WriteFile;

// Everything below root by relative path, without following links: file contents, "<folder>"
// and "<link>".
std::map<std::string, std::string> Tree(const fs::path& root) {
    // Keys are paths relative to root, such as "up/plain.txt". The iterator does not descend into
    // links to folders. is_symlink is asked first because is_directory follows links, so a link to
    // a folder is recorded only as "<link>". Errors throw.
    std::map<std::string, std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_symlink()) {
            found[rel] = "<link>";
        } else if (e.is_directory()) {
            found[rel] = "<folder>";
        } else {
            found[rel] = ReadFile(e.path());
        }
    }
    return found;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    // Exact line match, not a substring.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Commands that prepare a data connection or send a file: none may go out for a refused item.
std::vector<std::string> SendingCommands(const std::vector<std::string>& log) {
    std::vector<std::string> found;
    for (const auto& line : log) {
        for (const char* command : {"STOR", "PASV", "PORT", "EPSV", "EPRT"}) {
            // rfind at position 0 is a prefix test: "STOR /item" and "PASV" match, "LIST" does
            // not.
            if (line.rfind(command, 0) == 0) {
                found.push_back(line);
            }
        }
    }
    return found;
}

// A worker blocked in open on the named pipe returns once the other side has been opened.
void ReleasePipe(const fs::path& pipe) {
    // On Linux an O_RDWR open of a FIFO does not block and counts as both reader and writer, so an
    // open blocked on the other end returns. The descriptor closes when the function ends.
    platform::UniqueFd other(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

// Runs fn on a thread of its own within a generous bound; a call still blocked on the named pipe
// after it is released so that the test fails instead of hanging.
template <typename F>
auto Bounded(const fs::path& pipe, F fn) {
    // The call runs on its own thread. After 30 s a failure is recorded and the pipe is opened
    // from this side.
    auto result = std::async(std::launch::async, fn);
    platform::UniqueFd other;
    if (result.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << pipe;
        // other stays open until get returns, so the worker's open can complete. get still waits
        // for fn, and passes on its result or exception.
        other.Reset(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    }
    return result.get();
}

// The names of the entries below the request that failed, and of those that did not.
struct Outcome {
    std::set<std::string> failed;
    std::set<std::string> done;
};
Outcome Entries(TransferHarness& h, EntryId request) {
    Outcome out;
    // Entries are sorted by state: kFailed goes to failed and any other state to done, and each
    // entry's picture must match its state. Names are kept in sets, so equal names below different
    // folders count once.
    for (const auto& flat : h.Below(request)) {
        (flat.entry.state == EntryState::kFailed ? out.failed : out.done).insert(flat.entry.name);
        if (flat.entry.state == EntryState::kFailed) {
            EXPECT_EQ(ImagesOf(flat.entry).state, kImageFailed) << flat.entry.name;
        } else {
            EXPECT_EQ(ImagesOf(flat.entry).state, kImageDone) << flat.entry.name;
        }
    }
    return out;
}

class LocalFilesServer {
  protected:
    // Skips on a machine without the server; under CI a missing server fails the test.
    void Start(const ServerAndMode& p) {
        mode_ = p.mode;
        std::string why;
        server_ = test::StartNamed(p.server, &why);
        // FAIL and GTEST_SKIP return only from Start. Called from SetUp, they stop the test before
        // its body runs, with home_ left empty.
        if (!server_) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << p.server << " cannot run here: " << why;
            }
            GTEST_SKIP() << p.server << " cannot run here: " << why;
        }
        // pyftpdlib shows the user's home as "/"; vsftpd as its real path.
        home_ = std::string(p.server) == "vsftpd" ? server_->Root().string() : "/";
    }

    // localFolder is empty for uploads, where each row carries its own local path. remoteBelow is
    // joined to the home with RemoteChild, for example "tree" below the home, and empty means the
    // home itself. Transfers use type I.
    TransferRoute Request(const std::string& localFolder, const std::string& remoteBelow) const {
        TransferRoute r;
        r.connection.user = server_->User();
        r.connection.password = Password(server_->Password());
        r.connection.host = server_->Host();
        r.connection.port = static_cast<std::uint16_t>(server_->Port());
        r.localFolder = localFolder;
        r.remoteFolder = remoteBelow.empty() ? home_ : RemoteChild(home_, remoteBelow);
        r.connection.mode = DataModeFromText(mode_);
        r.connection.transfer = TransferModeFromText("I");
        return r;
    }

    std::unique_ptr<test::FtpServer> server_;
    std::string home_;
    std::string mode_;
    // A fresh temporary folder for the client's side of each test.
    test::TempDir local_;
};

class UploadWalk : public LocalFilesServer, public ::testing::TestWithParam<ServerAndMode> {
  protected:
    void SetUp() override { Start(GetParam()); }
};

// up holds one regular file of 70000 random bytes (seed 3), a relative link to it, a FIFO, a link
// to /dev/zero, and links to a file and a folder outside up. Only the file and the inside link may
// reach the server.
TEST_P(UploadWalk, SendsRegularFilesAndLinksInsideTheTreeOnly) {
    const fs::path up = local_.Path() / "up";
    const fs::path elsewhere = local_.Path() / "elsewhere";
    const std::string bytes = RandomBytes(70000, 3);
    WriteFile(up / "plain.txt", bytes);
    WriteFile(elsewhere / "secret.txt", "not for the server");
    fs::create_symlink("plain.txt", up / "inside");
    ASSERT_EQ(::mkfifo((up / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", up / "zero");
    fs::create_symlink(elsewhere / "secret.txt", up / "outside");
    fs::create_symlink(elsewhere, up / "folder");

    TransferHarness h;
    auto started =
        h.Start(true, {test::SelectedRow("up", true, 4096, up.string())}, Request("", ""));
    const bool finished = h.Finish(started, 60s);
    // A worker blocked opening the FIFO would keep the harness from ending, so the pipe is
    // released before the assertion returns from the test.
    if (!finished) {
        ReleasePipe(up / "pipe");
    }
    ASSERT_TRUE(finished) << "the upload did not end";

    // The inside link arrives as a regular file with its target's bytes.
    const std::map<std::string, std::string> expected = {
        {"up", "<folder>"}, {"up/plain.txt", bytes}, {"up/inside", bytes}};
    EXPECT_EQ(Tree(server_->Root()), expected);
    const auto log = h.Log(started);
    for (const std::string& line :
         {"Left out the named pipe " + (up / "pipe").string(),
          "Left out the link to a device " + (up / "zero").string(),
          "Left out the link to a file outside the uploaded folder " + (up / "outside").string(),
          "Left out the link to a folder " + (up / "folder").string()}) {
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << ::testing::PrintToString(log);
    }
    const QueueEntry request = h.Entry(started.entry);
    // One left-out count per refused entry: the pipe, the device link, the outside file link and
    // the folder link.
    EXPECT_EQ(request.leftOut, 4);
    EXPECT_EQ(ImagesOf(request).state, kImageDone);
    const Outcome entries = Entries(h, started.entry);
    EXPECT_TRUE(entries.failed.empty()) << ::testing::PrintToString(entries.failed);
    // Entries carry their last name component, so up's files appear as "plain.txt" and "inside".
    EXPECT_EQ(entries.done, (std::set<std::string>{"up", "plain.txt", "inside"}));
}

// Test names come from the pair, for example vsftpd_PASSIVE.
INSTANTIATE_TEST_SUITE_P(Servers, UploadWalk, ::testing::ValuesIn(test::kServersAndModes),
                         [](const auto& info) { return test::ServerAndModeName(info.param); });

// A top-level item the user chose, named like a remote file that must survive a refused upload.
struct ChosenCase {
    const char* name;
    // Makes local/"item"; elsewhere is a folder outside local.
    std::function<void(const fs::path& item, const fs::path& elsewhere)> make;
    const char* refusal;  // the reason after "Cannot send <path>: "; nullptr when it is sent
    const char* sent;     // the remote file's bytes when it is sent
};

// Three refusals and one send. A chosen item of a refused kind counts as a failure rather than as
// left out.
const ChosenCase kChosen[] = {
    {"LinkToAFolder",
     [](const fs::path& item, const fs::path& elsewhere) {
         WriteFile(elsewhere / "in.txt", "in the folder");
         fs::create_symlink(elsewhere, item);
     },
     "it is a folder, not a regular file", nullptr},
    {"NamedPipe",
     [](const fs::path& item, const fs::path&) { ASSERT_EQ(::mkfifo(item.c_str(), 0600), 0); },
     "it is a named pipe, not a regular file", nullptr},
    {"LinkToADevice",
     [](const fs::path& item, const fs::path&) { fs::create_symlink("/dev/zero", item); },
     "it is a device, not a regular file", nullptr},
    // Chosen on its own, a link to a file is the user's wish wherever the file lies.
    {"LinkToAFileElsewhere",
     [](const fs::path& item, const fs::path& elsewhere) {
         WriteFile(elsewhere / "chosen.txt", "chosen bytes");
         fs::create_symlink(elsewhere / "chosen.txt", item);
     },
     nullptr, "chosen bytes"},
};

// gtest prints the parameter by this name instead of dumping the struct's bytes.
void PrintTo(const ChosenCase& c, std::ostream* out) {
    *out << c.name;
}

class ChosenItem : public LocalFilesServer,
                   public ::testing::TestWithParam<std::tuple<ServerAndMode, ChosenCase>> {
  protected:
    void SetUp() override { Start(std::get<0>(GetParam())); }
};

TEST_P(ChosenItem, IsSentOnlyWhenRegularAndARefusalLeavesTheRemoteFile) {
    const ChosenCase& c = std::get<1>(GetParam());
    const std::string remoteBytes = "the remote bytes that must stay";
    WriteFile(server_->Root() / "item", remoteBytes);
    HandOver(server_->Root());  // the server could replace the file if the client let it
    const fs::path item = local_.Path() / "src" / "item";
    fs::create_directories(item.parent_path());
    const fs::path elsewhere = local_.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    // make builds local/src/item; elsewhere lies outside src.
    c.make(item, elsewhere);

    TransferHarness h;
    auto started =
        h.Start(true, {test::SelectedRow("item", false, 4096, item.string())}, Request("", ""));
    const bool finished = h.Finish(started, 60s);
    // is_fifo follows links, and only the NamedPipe case can leave a worker blocked on an open.
    if (!finished && fs::is_fifo(item)) {
        ReleasePipe(item);
    }
    ASSERT_TRUE(finished) << "the upload did not end";
    const auto log = h.Log(started);
    const Outcome entries = Entries(h, started.entry);
    // A refusal must come before any data connection is prepared: the log may hold no STOR, PASV,
    // PORT, EPSV or EPRT.
    if (c.refusal != nullptr) {
        EXPECT_EQ(ReadFile(server_->Root() / "item"), remoteBytes);
        EXPECT_EQ(entries.failed, std::set<std::string>{"item"});
        EXPECT_EQ(SendingCommands(log), std::vector<std::string>{});
        const std::string line = "Cannot send " + item.string() + ": " + c.refusal;
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << ::testing::PrintToString(log);
    } else {
        EXPECT_EQ(ReadFile(server_->Root() / "item"), c.sent);
        EXPECT_EQ(entries.done, std::set<std::string>{"item"});
        // The sent case must show the STOR to the item below the home.
        EXPECT_TRUE(Contains(SendingCommands(log), "STOR " + RemoteChild(home_, "item")))
            << ::testing::PrintToString(log);
    }
    // A chosen item that is refused counts as failed, never as left out.
    EXPECT_EQ(h.Entry(started.entry).leftOut, 0);
}

// Four server and mode pairs times four cases gives 16 tests, named for example
// vsftpd_ACTIVE_NamedPipe.
INSTANTIATE_TEST_SUITE_P(Cases, ChosenItem,
                         ::testing::Combine(::testing::ValuesIn(test::kServersAndModes),
                                            ::testing::ValuesIn(kChosen)),
                         [](const auto& info) {
                             return test::ServerAndModeName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A download whose local side has a link where a folder of the tree goes: dl/<linkAt> -> other.
struct LinkedFolderCase {
    const char* name;
    const char* remoteFolder;  // below the server's home
    std::vector<RowSnapshot> rows;
    const char* linkAt;                        // below dl
    std::map<std::string, std::string> local;  // dl's tree afterwards
};

// AtTheTopFolder downloads the rows of remote "tree" into dl, with dl/nested a link. Deeper
// downloads "tree" itself, with dl/tree/nested a link. In both cases the link stays as it is,
// nested's remote files land nowhere, and the rest arrives.
const LinkedFolderCase kLinkedFolders[] = {
    {"AtTheTopFolder",
     "tree",
     {test::SelectedRow("nested", true, 4096), test::SelectedRow("sub", true, 4096),
      test::SelectedRow("a.txt", false, 4096)},
     "nested",
     {{"nested", "<link>"}, {"a.txt", "a"}, {"sub", "<folder>"}, {"sub/s.txt", "s"}}},
    {"Deeper",
     "",
     {test::SelectedRow("tree", true, 4096)},
     "tree/nested",
     {{"tree", "<folder>"},
      {"tree/nested", "<link>"},
      {"tree/a.txt", "a"},
      {"tree/sub", "<folder>"},
      {"tree/sub/s.txt", "s"}}},
};

void PrintTo(const LinkedFolderCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkedFolder : public LocalFilesServer,
                     public ::testing::TestWithParam<std::tuple<ServerAndMode, LinkedFolderCase>> {
  protected:
    void SetUp() override { Start(std::get<0>(GetParam())); }
};

TEST_P(LinkedFolder, NothingIsWrittenThroughItAndTheRestArrives) {
    const LinkedFolderCase& c = std::get<1>(GetParam());
    // The remote tree holds tree/a.txt, tree/sub/s.txt and a nested folder with one file directly
    // in it and one a level deeper.
    WriteFile(server_->Root() / "tree/a.txt", "a");
    WriteFile(server_->Root() / "tree/nested/n1.txt", "from the server");
    WriteFile(server_->Root() / "tree/nested/deep/n2.txt", "from the server too");
    WriteFile(server_->Root() / "tree/sub/s.txt", "s");
    HandOver(server_->Root());
    const fs::path dl = local_.Path() / "dl";
    const fs::path other = local_.Path() / "other";
    WriteFile(other / "n1.txt", "mine");  // named like a remote file: the worker would overwrite
    // For Deeper this creates dl/tree; for AtTheTopFolder it is dl itself.
    fs::create_directories((dl / c.linkAt).parent_path());
    fs::create_directory_symlink(other, dl / c.linkAt);

    TransferHarness h;
    auto started = h.Start(false, c.rows, Request(dl.string(), c.remoteFolder));
    ASSERT_TRUE(h.Finish(started, 60s));
    const auto log = h.Log(started);
    // other must hold only its own n1.txt with its old bytes: nothing was written, created or
    // replaced through the link.
    EXPECT_EQ(Tree(other), (std::map<std::string, std::string>{{"n1.txt", "mine"}}));
    EXPECT_EQ(Tree(dl), c.local) << ::testing::PrintToString(log);
    // The failed set is exactly {"nested"}: the folder at the link fails, while a.txt and sub do
    // not.
    EXPECT_EQ(Entries(h, started.entry).failed, std::set<std::string>{"nested"});
    const std::string linked = (dl / c.linkAt).string();
    // For Deeper the linked path is dl/tree/nested, and the reason names "tree/nested is a link,
    // not a folder", the path relative to dl.
    EXPECT_TRUE(Contains(log, "Error creating " + linked)) << ::testing::PrintToString(log);
    EXPECT_TRUE(Contains(
        log, "Cannot receive into " + linked + ": " + c.linkAt + " is a link, not a folder"))
        << ::testing::PrintToString(log);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedFolder,
                         ::testing::Combine(::testing::ValuesIn(test::kServersAndModes),
                                            ::testing::ValuesIn(kLinkedFolders)),
                         [](const auto& info) {
                             return test::ServerAndModeName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The LocalFiles functions on real folders: root/a is a folder, root/a/b a link to other, which
// holds c/ and victim.txt; root/file is a file.
class BelowRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "a");
        fs::create_directories(other_ / "c");
        WriteFile(other_ / "victim.txt", "victim");
        WriteFile(root_ / "file", "file");
        fs::create_directory_symlink(other_, root_ / "a" / "b");
        // other is snapshotted here and compared in TearDown, so any test in this fixture fails if
        // anything is written through a/b.
        before_ = Tree(other_);
    }
    void TearDown() override { EXPECT_EQ(Tree(other_), before_) << "written through the link"; }

    test::TempDir dir_;
    // dir_ is declared before root_ and other_, so it exists when their initializers call Path().
    const fs::path root_ = dir_.Path() / "root";
    const fs::path other_ = dir_.Path() / "other";
    std::map<std::string, std::string> before_;
};

// Each case is refused by all three functions. MakeFolderBelow fails with the exact message,
// DownloadTarget::Open of relative/f reports an error and makes no part file, and OpenFolderBelow
// gives no descriptor.
TEST_F(BelowRoot, NoComponentBelowTheRootIsFollowed) {
    struct Case {
        const char* relative;
        const char* error;
    };
    for (const Case& c :
         {Case{"a/b/c", "a/b is a link, not a folder"},
          Case{"a/b/new", "a/b is a link, not a folder"},
          Case{"a/b", "a/b is a link, not a folder"}, Case{"file", "file is a file, not a folder"},
          Case{"a/../a/x", "a/../a/x does not name a place below the folder"}}) {
        const MakeFolderResult made = MakeFolderBelow(root_.string(), c.relative);
        EXPECT_EQ(made.made, FolderMade::kFailed) << c.relative;
        EXPECT_EQ(made.error, c.error) << c.relative;
        const DownloadTarget target =
            DownloadTarget::Open(root_.string(), std::string(c.relative) + "/f");
        EXPECT_FALSE(target.Error().empty()) << c.relative;
        std::string error;
        EXPECT_FALSE(target.CreatePart(error).Valid()) << c.relative;
        EXPECT_FALSE(OpenFolderBelow(root_.string(), c.relative).fd.Valid()) << c.relative;
    }
    // a/../a/x is refused from its text alone, although it would resolve to a/x below the root.
    // This check confirms that a/x was not made by it.
    EXPECT_FALSE(fs::exists(root_ / "a" / "x"));
}

TEST_F(BelowRoot, APlainPathIsCreatedAndUsed) {
    EXPECT_EQ(MakeFolderBelow(root_.string(), "a/x").made, FolderMade::kCreated);
    // Making a folder that exists reports kExisted, not a failure.
    EXPECT_EQ(MakeFolderBelow(root_.string(), "a/x").made, FolderMade::kExisted);
    EXPECT_EQ(MakeFolderBelow(root_.string(), "a/x/y").made, FolderMade::kCreated);
    const DownloadTarget target = DownloadTarget::Open(root_.string(), "a/x/y/f");
    ASSERT_EQ(target.Error(), "");
    EXPECT_FALSE(target.Exists());
    std::string error;
    platform::UniqueFd fd = target.CreatePart(error);
    ASSERT_TRUE(fd.Valid()) << error;
    ASSERT_EQ(::write(fd.Get(), "data", 4), 4);
    // Until it is whole the file has only its partial name.
    EXPECT_FALSE(target.Exists());
    EXPECT_EQ(ReadFile(root_ / "a/x/y/f.part"), "data");
    // Complete moves f.part to f and takes the descriptor, which is invalid afterwards.
    ASSERT_TRUE(target.Complete(fd, error)) << error;
    EXPECT_FALSE(fd.Valid());
    EXPECT_TRUE(target.Exists());
    EXPECT_EQ(ReadFile(root_ / "a/x/y/f"), "data");
    EXPECT_FALSE(fs::exists(root_ / "a/x/y/f.part"));
    EXPECT_TRUE(OpenFolderBelow(root_.string(), "a/x/y").fd.Valid());
}

TEST_F(BelowRoot, TheChosenFolderMayBeReachedThroughALink) {
    const fs::path chosen = dir_.Path() / "chosen";
    fs::create_directory_symlink(root_, chosen);
    // A link at or above the chosen folder is followed; a/b, below it, is still refused.
    EXPECT_EQ(MakeFolderBelow(chosen.string(), "a/y").made, FolderMade::kCreated);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "a" / "y")));
    EXPECT_EQ(MakeFolderBelow(chosen.string(), "a/b/z").made, FolderMade::kFailed);
}

// Links at the file's name and at its partial name: both are replaced, neither is written
// through.
TEST_F(BelowRoot, LinksWhereTheFileGoesAreReplacedNotFollowed) {
    fs::create_symlink(other_ / "victim.txt", root_ / "a" / "f");
    fs::create_symlink(other_ / "victim.txt", root_ / "a" / "f.part");
    const DownloadTarget target = DownloadTarget::Open(root_.string(), "a/f");
    ASSERT_EQ(target.Error(), "");
    // Exists is true for a link at the file's name.
    EXPECT_TRUE(target.Exists());
    std::string error;
    platform::UniqueFd fd = target.CreatePart(error);
    ASSERT_TRUE(fd.Valid()) << error;
    // CreatePart has put a regular file where the f.part link was. Complete then replaces the f
    // link, and TearDown checks that victim.txt kept its bytes.
    EXPECT_FALSE(fs::is_symlink(root_ / "a" / "f.part"));
    ASSERT_EQ(::write(fd.Get(), "new", 3), 3);
    ASSERT_TRUE(target.Complete(fd, error)) << error;
    EXPECT_FALSE(fs::is_symlink(root_ / "a" / "f"));
    EXPECT_EQ(ReadFile(root_ / "a" / "f"), "new");
}

TEST_F(BelowRoot, ANamedPipeWhereTheFileGoesIsRefusedWithoutBlocking) {
    // The FIFO sits first at the file's name, then at the partial name. It is removed after each
    // round, so only one exists at a time.
    for (const char* name : {"f", "f.part"}) {
        const fs::path pipe = root_ / "a" / name;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const DownloadTarget target = DownloadTarget::Open(root_.string(), "a/f");
        ASSERT_EQ(target.Error(), "");
        std::string error;
        // Bounded keeps a blocking open from hanging the test: after 30 s the pipe is opened from
        // this side and a failure is recorded.
        const bool opened = Bounded(pipe, [&] { return target.CreatePart(error).Valid(); });
        EXPECT_FALSE(opened) << name;
        EXPECT_NE(error.find("it is a named pipe, not a regular file"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_fifo(pipe));
        fs::remove(pipe);
    }
}

// Nothing is written between CreatePart and Complete, so the replaced file ends empty; only its
// mode 0750 is kept.
TEST_F(BelowRoot, TheWholeFileKeepsTheModeOfTheFileItReplaces) {
    WriteFile(root_ / "a" / "script", "old");
    fs::permissions(root_ / "a" / "script", fs::perms(0750));
    const DownloadTarget target = DownloadTarget::Open(root_.string(), "a/script");
    std::string error;
    platform::UniqueFd fd = target.CreatePart(error);
    ASSERT_TRUE(fd.Valid()) << error;
    ASSERT_TRUE(target.Complete(fd, error)) << error;
    EXPECT_EQ(fs::status(root_ / "a" / "script").permissions() & fs::perms::mask, fs::perms(0750));
    EXPECT_EQ(ReadFile(root_ / "a" / "script"), "");
}

TEST(PartName, FitsInAFileNameAndKeepsCharactersWhole) {
    // With NAME_MAX 255, as on Linux, a 255-byte name leaves room for 250 bytes before ".part".
    const std::string longest(NAME_MAX, 'x');
    // 249 ASCII bytes and a two-byte character across the place where the name is cut.
    const std::string across = std::string(249, 'y') + "\xc3\xa9" + "zzzz";
    struct Case {
        std::string name;
        std::string part;
    };
    for (const Case& c : {Case{"f", "f.part"}, Case{"a\\b.txt", "a\\b.txt.part"},
                          Case{longest, std::string(NAME_MAX - 5, 'x') + ".part"},
                          Case{across, std::string(249, 'y') + ".part"}}) {
        // Each case opens its own fresh folder.
        test::TempDir dir;
        const DownloadTarget target = DownloadTarget::Open(dir.Path().string(), c.name);
        ASSERT_EQ(target.Error(), "");
        EXPECT_EQ(target.PartName(), c.part);
        EXPECT_LE(target.PartName().size(), static_cast<std::size_t>(NAME_MAX));
    }
}

// Backslashes, leading dots other than "." and "..", spaces and a name of exactly NAME_MAX bytes
// are accepted.
TEST(SafeLocalName, OnlyWhatCannotBeOneEntryIsRefused) {
    const std::vector<std::string> fit = {"a",   "report\\2020.txt",        "\\", "..a",
                                          "a b", std::string(NAME_MAX, 'n')};
    for (const std::string& name : fit) {
        EXPECT_TRUE(IsSafeLocalName(name)) << name;
    }
    // The embedded NUL needs the explicit length 3, because the literal alone would stop at "a".
    const std::vector<std::string> unfit = {
        "", ".", "..", "a/b", "/", std::string("a\0b", 3), std::string(NAME_MAX + 1, 'n')};
    for (const std::string& name : unfit) {
        EXPECT_FALSE(IsSafeLocalName(name)) << name;
    }
}

// An uploaded tree: up/ holds every kind of entry; elsewhere/ lies outside it.
class UploadTree : public ::testing::Test {
  protected:
    // inside and sub/back are relative links that resolve into up. outside and folder are absolute
    // links, broken points at a missing entry and topipe at the FIFO.
    void SetUp() override {
        WriteFile(up_ / "plain.txt", "plain");
        WriteFile(up_ / "sub" / "deep.txt", "deep");
        WriteFile(elsewhere_ / "secret.txt", "secret");
        ASSERT_EQ(::mkfifo((up_ / "pipe").c_str(), 0600), 0);
        fs::create_symlink("sub/deep.txt", up_ / "inside");
        fs::create_symlink(elsewhere_ / "secret.txt", up_ / "outside");
        fs::create_symlink("../plain.txt", up_ / "sub" / "back");
        fs::create_symlink("/dev/zero", up_ / "zero");
        fs::create_symlink(up_ / "sub", up_ / "folder");
        fs::create_symlink(up_ / "gone", up_ / "broken");
        fs::create_symlink(up_ / "pipe", up_ / "topipe");
        // The walk and the open are given the root in the form ResolvedPath returns.
        root_ = ResolvedPath(up_.string());
    }

    test::TempDir dir_;
    const fs::path up_ = dir_.Path() / "up";
    const fs::path elsewhere_ = dir_.Path() / "elsewhere";
    std::string root_;
};

TEST_F(UploadTree, TheWalkSendsOnlyRegularFilesInsideTheTree) {
    struct Case {
        const char* name;
        WalkAction action;
        std::int64_t size;
        const char* leftOut;  // the log line's start, before the path
    };
    // Sizes are the target's: inside reads deep.txt (4 bytes) and sub/back reads plain.txt (5).
    // Folders and left-out entries have size 0.
    for (const Case& c :
         {Case{"plain.txt", WalkAction::kSendFile, 5, ""},
          Case{"inside", WalkAction::kSendFile, 4, ""},
          Case{"sub/back", WalkAction::kSendFile, 5, ""},
          Case{"sub", WalkAction::kEnterFolder, 0, ""},
          Case{"pipe", WalkAction::kLeaveOut, 0, "Left out the named pipe "},
          Case{"zero", WalkAction::kLeaveOut, 0, "Left out the link to a device "},
          Case{"topipe", WalkAction::kLeaveOut, 0, "Left out the link to a named pipe "},
          Case{"folder", WalkAction::kLeaveOut, 0, "Left out the link to a folder "},
          Case{"broken", WalkAction::kLeaveOut, 0, "Left out the broken link "},
          Case{"outside", WalkAction::kLeaveOut, 0,
               "Left out the link to a file outside the uploaded folder "}}) {
        const std::string path = (up_ / c.name).string();
        const WalkDecision d = DecideUploadEntry(path, root_);
        EXPECT_EQ(d.action, c.action) << c.name;
        EXPECT_EQ(d.size, c.size) << c.name;
        // The reason is the case's log-line start followed by the full path, and is empty unless
        // the entry is left out.
        EXPECT_EQ(d.reason, c.action == WalkAction::kLeaveOut ? c.leftOut + path : "") << c.name;
    }
}

TEST_F(UploadTree, OnlyARegularFileIsOpenedForSending) {
    struct Case {
        const char* name;
        bool chosen;        // chosen by the user (may lie anywhere) or met in the walk
        const char* error;  // after "Cannot send <path>: "; nullptr when it opens
    };
    // outside opens when chosen, since with no root there is no inside check, and is refused when
    // met in the walk. sub is refused as a folder in the walk.
    for (const Case& c : {Case{"plain.txt", false, nullptr}, Case{"inside", false, nullptr},
                          Case{"outside", true, nullptr},
                          Case{"outside", false, "it lies outside the uploaded folder"},
                          Case{"pipe", true, "it is a named pipe, not a regular file"},
                          Case{"zero", true, "it is a device, not a regular file"},
                          Case{"folder", true, "it is a folder, not a regular file"},
                          Case{"sub", false, "it is a folder, not a regular file"}}) {
        const std::string path = (up_ / c.name).string();
        // Bounded guards the pipe case, where a blocking open would otherwise hang.
        UploadSource source = Bounded(up_ / "pipe", [&] {
            return OpenUploadSource(path, c.chosen ? std::nullopt : std::optional(root_));
        });
        if (c.error == nullptr) {
            ASSERT_TRUE(source.fd.Valid()) << c.name << ": " << source.error;
            // file_size follows links, so an opened link must report its target's size.
            EXPECT_EQ(source.size, static_cast<std::int64_t>(fs::file_size(path))) << c.name;
            // The descriptor must be in blocking mode and readable; one byte is read to check.
            EXPECT_EQ(::fcntl(source.fd.Get(), F_GETFL) & O_NONBLOCK, 0) << c.name;
            char first = 0;
            EXPECT_EQ(::read(source.fd.Get(), &first, 1), 1) << c.name;
        } else {
            EXPECT_FALSE(source.fd.Valid()) << c.name;
            EXPECT_EQ(source.error, "Cannot send " + path + ": " + c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace kovra
