// kovra-ftp-cli, the real program, against servers that lie, stall, flood or hang up. Each
// scenario checks what a user relies on afterwards: the exit status, the files on both sides, and
// that the program ended within a generous bound without eating the machine's memory.
//
// The scenarios of one suite run at the same time, each against a server and a local folder of
// its own, so that the bounds of a suite add up to its longest one rather than to their sum.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "support/CliProcess.h"
#include "support/HostileServer.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces sanitizers through __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, while Clang
// reports them through __has_feature. Both paths set the same macro, which then picks
// kMemoryFactor below.
#define KOVRA_TEST_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define KOVRA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVRA_TEST_ASAN 1
#elif __has_feature(thread_sanitizer)
#define KOVRA_TEST_TSAN 1
#endif
#endif

namespace kovra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(KOVRA_TEST_ASAN)
// Shadow memory and the quarantine of freed blocks come on top of what the program holds.
constexpr std::size_t kMemoryFactor = 3;
#elif defined(KOVRA_TEST_TSAN)
// ThreadSanitizer keeps four shadow words for every word the program touches.
constexpr std::size_t kMemoryFactor = 8;
#else
// Without a sanitizer the limits apply as written. The factor scales both the kill ceiling in
// LaunchFor and the peak check in ExpectSoundEnd.
constexpr std::size_t kMemoryFactor = 1;
#endif
// A run without a limit of its own is still stopped here, so that a runaway cannot take the
// machine down with the test.
constexpr std::size_t kDefaultCeilingMiB = 1024;

// Passed with -u in every launch against the hostile server. The test against the real server uses
// that server's own user instead.
constexpr const char* kUser = "tester";
// Handed to the program through CliLaunch::password, never placed among the command-line args.
constexpr const char* kPassword = "hostile-secret";
// LaunchFor swaps any command word equal to this whole string for the path of the run's temporary
// folder. A word that only contains it is passed on unchanged.
constexpr const char* kLocalDir = "{DIR}";  // stands for the run's local folder in a command
// The self-listing tree is endless; a client must stop well before this many levels.
constexpr int kMaxLocalDepth = 260;

// ExitMatches reads kOne as exactly 1 and kNonZero as any code above 0.
enum class Exit { kZero, kOne, kNonZero };

// What a scenario starts from.
struct Setup {
    // The server's files and folders. Play moves this into the HostileServer it builds.
    HostileTree tree{};
    // The misbehaviour switches a scenario turns on; Home leaves them all at their defaults.
    HostileBehaviour behaviour{};
    // Maps a name relative to the run's local folder to its contents. Play writes these before the
    // server starts, so every run of the scenario begins with them.
    std::map<std::string, std::string> localFiles{};  // already in the local folder
};

// What a check looks at after one run of the program.
struct Outcome {
    // All three references point into the ScenarioRun and its current run, so they are valid only
    // during the check call made by CheckRuns.
    const HostileServer& server;
    const fs::path& local;
    const CliResult& run;
};

// Rows are written with designated initialisers, which C++20 requires in declaration order, so a
// new field must go where every existing row still lists fields in that order.
struct Scenario {
    std::string name{};
    std::function<Setup()> setup{};
    std::vector<std::string> command{};
    Exit exit = Exit::kZero;
    // Copied to launch.deadline and quoted in the failure message when a run is still going at
    // that time.
    std::chrono::seconds bound = 60s;  // killed and failed when still running then
    // When non-zero, the run fails if its peak RSS exceeds limit × kMemoryFactor, and LaunchFor
    // kills it at 1.5 × that. For example, 300 is checked at 300 MiB and killed at 450 MiB without
    // a sanitizer.
    std::size_t rssLimitMiB = 0;       // before kMemoryFactor; 0: not checked
    bool terminal = false;             // stdout and stderr on a pseudo-terminal
    // Play stops at the first run whose exit status is wrong, so fewer runs than this may be
    // checked.
    int runs = 1;                      // for outcomes that depend on timing
    // CasesOf adds a second Case with active set, and LaunchFor then adds --active to that case's
    // arguments.
    bool alsoActive = false;           // run with PORT as well as with PASV
    // May be left empty; the run is then judged only by ExpectSoundEnd, as in
    // get_folder_listing_451 and the endless rows.
    std::function<void(const Outcome&)> check{};
};

// ---- Trees ----

Setup Home() {
    // Every tree setter starts here. Relative command paths such as q"x/sub resolve below /up, and
    // user_230_pwd expects pwd to print exactly this path.
    Setup s;
    s.tree.SetHome("/up");
    return s;
}

// q"x next to q: a client that cuts the folder name at the quote works in q instead, where decoys
// wait to show it.
Setup QuotedNames() {
    Setup s = Home();
    s.tree.AddFile("/up/q/sub/a.txt", "a in q\n");
    s.tree.AddFile("/up/q/sub/b.txt", "decoy b in q\n");
    s.tree.AddFile("/up/q/f", "decoy f in q\n");
    // b.txt exists under both sub folders with different contents, so Remote shows which of the
    // two folders a client actually touched.
    s.tree.AddFile("/up/q\"x/sub/b.txt", "b in q\"x\n");
    s.tree.AddFile("/up/q\"x/f", "f in q\"x\n");
    return s;
}

// Five names give ls something to show, so a failed listing that still printed rows is caught by
// ExpectNoRows.
const std::vector<std::string> kFiveNames = {"alpha.txt", "bravo.txt", "charlie.txt", "delta.txt",
                                             "echo.txt"};

// Each file holds its own name followed by " contents\n".
Setup FiveFiles() {
    Setup s = Home();
    for (const std::string& name : kFiveNames) {
        s.tree.AddFile("/up/" + name, name + " contents\n");
    }
    return s;
}

// Used where the listing of /up/folder fails, so the download must end with exit 1 instead of a
// partial success.
Setup FolderOfThree() {
    Setup s = Home();
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        s.tree.AddFile(std::string("/up/folder/") + name, std::string(name) + "\n");
    }
    return s;
}

// Listed sizes that do not fit the real contents: two at the largest 64-bit value, whose sum
// overflows, and a negative one.
const std::map<std::string, std::pair<std::string, std::string>> kOddSizes = {
    {"max-one", {"9223372036854775807", "one\n"}},
    {"max-two", {"9223372036854775807", "two!\n"}},
    {"minus", {"-5", "minus\n"}},
};

// The third AddFile argument is the size text the listing shows; the contents are the real bytes.
// odd_sizes_get expects the real bytes locally, and odd_sizes_ls expects the size text exactly as
// listed.
Setup OddSizes() {
    Setup s = Home();
    for (const auto& [name, sizeAndContents] : kOddSizes) {
        s.tree.AddFile("/up/big/" + name, sizeAndContents.second, sizeAndContents.first);
    }
    return s;
}

// /up/top starts empty in the tree; the behaviour makes its listing endless, so only the client's
// own depth or count limit can end the walk.
Setup SelfListing() {
    Setup s = Home();
    s.tree.AddFolder("/up/top");
    s.behaviour.selfListingFolder = "/up/top";
    return s;
}

Setup WithFile() {
    Setup s = Home();
    s.tree.AddFile("/up/file.txt", "plain file\n");
    return s;
}

// A file listed like any other whose RETR is refused: its owner may not read it.
Setup LockedFile() {
    // open.txt is readable and fetched normally, which lets get_retr_refused check that one
    // refused file does not stop the other.
    Setup s = Home();
    s.tree.AddFile("/up/open.txt", "anyone may read\n");
    s.tree.AddFile("/up/locked.txt", "owner may not read\n");
    // Mode 0200 leaves only the owner's write bit, and the server answers RETR with 550 Permission
    // denied, as get_retr_refused_verbose expects in the verbose log.
    s.tree.SetMode("/up/locked.txt", 0200);
    return s;
}

// Holds an ESC byte in the middle. On a terminal the client must print it as '?', while through a
// pipe the name must pass unchanged.
const std::string kEscapeName = "red\x1b[31mname";

// One more byte than a name may have here.
const std::string kTooLongName(256, 'n');

// 1024 bytes made once at start-up and shared by every BrokenRetr run, so ExpectOldFileAndPart can
// compare the .part file with a prefix of them.
const std::string kRetrContents = RandomBytes(1024, 21);

// data.bin on the server, whose RETR breaks off after some bytes; a local data.bin already there.
Setup BrokenRetr(std::size_t bytesBeforeFailure, const std::string& reply) {
    Setup s = Home();
    s.tree.AddFile("/up/data.bin", kRetrContents);
    // The reply the server sends once it has cut the data after bytesBeforeFailure bytes. With 0
    // and a 550 reply, the client sees 150 and then 550 before any data arrives.
    s.behaviour.retrFailureReply = reply;
    s.behaviour.retrBytesBeforeFailure = bytesBeforeFailure;
    // The existing local file that an overwrite must not destroy when the download breaks.
    s.localFiles["data.bin"] = "local data\n";
    return s;
}

// ---- Checks ----

void ExpectNothingRemoved(const Outcome& o) {
    // Counts the commands sent rather than checking files, so even a DELE or RMD the server
    // refused makes the check fail.
    EXPECT_EQ(o.server.CommandCount("DELE"), 0u);
    EXPECT_EQ(o.server.CommandCount("RMD"), 0u);
}

// A vanished file compares as "<missing>", which makes a readable mismatch in the failure message.
std::string Remote(const Outcome& o, const std::string& path) {
    return o.server.Contents(path).value_or("<missing>");
}

// Anything that is not a regular file, including a folder or a link, reads as "<missing>".
std::string Local(const Outcome& o, const fs::path& relative) {
    const fs::path path = o.local / relative;
    return fs::is_regular_file(path) ? ReadFile(path) : std::string("<missing>");
}

void ExpectDecoysUntouched(const Outcome& o) {
    EXPECT_EQ(Remote(o, "/up/q/sub/a.txt"), "a in q\n");
    EXPECT_EQ(Remote(o, "/up/q/sub/b.txt"), "decoy b in q\n");
    EXPECT_EQ(Remote(o, "/up/q/f"), "decoy f in q\n");
}

void ExpectQuotedTreeIntact(const Outcome& o) {
    ExpectNothingRemoved(o);
    ExpectDecoysUntouched(o);
    EXPECT_EQ(Remote(o, "/up/q\"x/sub/b.txt"), "b in q\"x\n");
}

// The output must be empty even if some rows arrived before the listing failed.
void ExpectNoRows(const Outcome& o) {
    EXPECT_EQ(o.run.out, "") << "a listing that failed must not be shown as the folder";
}

// How many folders named name nest below folder.
int NestingDepth(fs::path folder, const std::string& name) {
    // Follows folder/name/name/... one level at a time. A local folder holding top/top/top gives
    // 3.
    int depth = 0;
    std::error_code error;
    // The error_code overload makes an unreadable or overlong path end the loop with false instead
    // of throwing.
    while (fs::is_directory(folder / name, error)) {
        folder /= name;
        ++depth;
    }
    return depth;
}

// The ls rows (tab-separated cells) by the name in their first cell.
std::map<std::string, std::vector<std::string>> RowsByName(const std::string& out) {
    // A later row with the same first cell replaces the earlier one.
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        // Splitting only at tabs keeps blanks inside cells, which matters for the key "  lead.txt"
        // with its leading blanks.
        for (std::string cell; std::getline(split, cell, '\t');) {
            cells.push_back(cell);
        }
        // An empty line gives no cells and is skipped.
        if (!cells.empty()) {
            rows[cells[0]] = cells;
        }
    }
    return rows;
}

// A broken download left the old file as it was and what arrived in data.bin.part.
void ExpectOldFileAndPart(const Outcome& o, std::size_t arrived) {
    // For example, with arrived 100, data.bin must still hold its old text and data.bin.part must
    // hold exactly the first 100 bytes of kRetrContents.
    EXPECT_EQ(Local(o, "data.bin"), "local data\n");
    EXPECT_EQ(Local(o, "data.bin.part"), kRetrContents.substr(0, arrived));
    // stderr must name the failed file.
    EXPECT_NE(o.run.err.find("failed: data.bin"), std::string::npos);
}

// A folder listed in another layout than ls -l: names with blanks, a leading blank and a folder.
Setup OtherLayout(RowLayout layout) {
    Setup s = Home();
    s.behaviour.layout = layout;
    s.tree.AddFile("/up/read me.txt", "read me\n");
    s.tree.AddFile("/up/  lead.txt", "lead\n");
    // 12345 bytes, so ExpectLayoutRows can look for the size as an exact cell.
    s.tree.AddFile("/up/big.bin", std::string(12345, 'b'));
    s.tree.AddFile("/up/sub dir/inner one.txt", "inner\n");
    return s;
}

void ExpectLayoutRows(const Outcome& o) {
    const auto rows = RowsByName(o.run.out);
    // Checks all four top-level names, including the blanks inside or in front of them that a
    // layout parser could lose.
    for (const char* name : {"read me.txt", "  lead.txt", "big.bin", "sub dir"}) {
        EXPECT_EQ(rows.count(name), 1u) << name << " in\n" << o.run.out;
    }
    // Stops this check here if the row is missing, because rows.at below would otherwise throw.
    ASSERT_EQ(rows.count("big.bin"), 1u);
    const auto& big = rows.at("big.bin");
    // The size may sit in any cell, but it must match "12345" exactly.
    EXPECT_NE(std::find(big.begin(), big.end(), "12345"), big.end()) << o.run.out;
}

void ExpectLayoutTreeFetched(const Outcome& o) {
    // The folder name with a blank must become a local folder of that name holding the fetched
    // file.
    EXPECT_EQ(Local(o, fs::path("sub dir") / "inner one.txt"), "inner\n");
}

// ---- Scenarios ----

const std::vector<Scenario>& OrdinaryScenarios() {
    // Built once and never changed. Each Case keeps a pointer into this vector, which stays valid
    // for the whole program because the table is static.
    static const std::vector<Scenario> table = {
        {.name = "quoted_name_rm",
         .setup = QuotedNames,
         .command = {"rm", "q\"x/sub"},
         .exit = Exit::kZero,
         .alsoActive = true,
         .check =
             [](const Outcome& o) {
                 // The target folder is gone, while its neighbour f in the same parent remains.
                 EXPECT_FALSE(o.server.Exists("/up/q\"x/sub"));
                 EXPECT_EQ(Remote(o, "/up/q\"x/f"), "f in q\"x\n");
                 ExpectDecoysUntouched(o);
             }},
        {.name = "quoted_name_get",
         .setup = QuotedNames,
         .command = {"get", "q\"x/f", "-o", kLocalDir},
         .exit = Exit::kZero,
         .alsoActive = true,
         .check = [](const Outcome& o) { EXPECT_EQ(Local(o, "f"), "f in q\"x\n"); }},
        {.name = "quoted_name_rm_return_refused",
         .setup =
             [] {
                 Setup s = QuotedNames();
                 // CWD into q"x is allowed once and refused after that, so the client can enter
                 // q"x to list it but cannot return there. It must then stop without removing
                 // anything and exit 1.
                 s.behaviour.refuseCwdTo = "/up/q\"x";
                 s.behaviour.cwdGrantsBeforeRefusal = 1;  // entering to list it is fine
                 return s;
             },
         .command = {"rm", "q\"x/sub"},
         .exit = Exit::kOne,
         .check = ExpectQuotedTreeIntact},
        {.name = "rm_return_refused",
         .setup =
             [] {
                 Setup s = QuotedNames();
                 // The same refusal for a plain name, to tell a quoting error from a wrong
                 // reaction to the refusal itself.
                 s.behaviour.refuseCwdTo = "/up/q";
                 s.behaviour.cwdGrantsBeforeRefusal = 1;
                 return s;
             },
         .command = {"rm", "q/sub"},
         .exit = Exit::kOne,
         .check = ExpectQuotedTreeIntact},
        {.name = "rm_pwd_without_quotes",
         .setup =
             [] {
                 Setup s = QuotedNames();
                 // The PWD reply comes without the quotes around the path. The client must give up
                 // with exit 1 and send no DELE or RMD.
                 s.behaviour.pwdWithoutQuotes = true;
                 return s;
             },
         .command = {"rm", "q/sub"},
         .exit = Exit::kOne,
         .check = ExpectQuotedTreeIntact},
        {.name = "ls_final_451",
         .setup =
             [] {
                 Setup s = FiveFiles();
                 // The listing data arrives, but the final reply is 451. The client must not print
                 // any of the rows.
                 s.behaviour.listFinal451 = true;
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kOne,
         .alsoActive = true,
         .check = ExpectNoRows},
        {.name = "ls_data_reset",
         .setup =
             [] {
                 Setup s = FiveFiles();
                 // The data connection is reset during the listing.
                 s.behaviour.listResetData = true;
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kOne,
         .alsoActive = true,
         .check = ExpectNoRows},
        {.name = "ls_connections_closed",
         .setup =
             [] {
                 Setup s = FiveFiles();
                 // The server closes both connections. Which close the client notices first
                 // varies, so the row runs the scenario 8 times.
                 s.behaviour.listCloseAll = true;
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kOne,
         .runs = 8,  // which connection's end the client sees first varies
         .alsoActive = true,
         .check = ExpectNoRows},
        {.name = "get_folder_listing_451",
         .setup =
             [] {
                 Setup s = FolderOfThree();
                 s.behaviour.listFinal451 = true;
                 // Limits the 451 to the listing of this folder, so the fault hits the recursive
                 // walk and not the first listing.
                 s.behaviour.listFailureFolder = "/up/folder";
                 return s;
             },
         .command = {"get", "folder", "-o", kLocalDir},
         .exit = Exit::kOne,
         .alsoActive = true},
        {.name = "odd_sizes_get",
         .setup = OddSizes,
         .command = {"get", "big", "-o", kLocalDir},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 // Each file must arrive with its real contents, whatever size the listing
                 // claimed.
                 for (const auto& [name, sizeAndContents] : kOddSizes) {
                     EXPECT_EQ(Local(o, fs::path("big") / name), sizeAndContents.second) << name;
                 }
             }},
        {.name = "odd_sizes_ls",
         .setup = OddSizes,
         .command = {"ls", "big"},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 // The size must appear as one cell exactly as the server listed it, including the
                 // overflowing and negative values.
                 const auto rows = RowsByName(o.run.out);
                 for (const auto& [name, sizeAndContents] : kOddSizes) {
                     const auto row = rows.find(name);
                     ASSERT_NE(row, rows.end()) << name;
                     EXPECT_NE(
                         std::find(row->second.begin(), row->second.end(), sizeAndContents.first),
                         row->second.end())
                         << name << " should show the size as listed: " << sizeAndContents.first;
                 }
             }},
        {.name = "user_230_pwd",
         .setup =
             [] {
                 Setup s = Home();
                 // The server answers USER with 230, logging in without asking for a password. pwd
                 // and get must still work afterwards.
                 s.behaviour.userReply230 = true;
                 return s;
             },
         .command = {"pwd"},
         .exit = Exit::kZero,
         .check = [](const Outcome& o) { EXPECT_EQ(o.run.out, "/up\n"); }},
        {.name = "user_230_get",
         .setup =
             [] {
                 Setup s = WithFile();
                 s.behaviour.userReply230 = true;
                 return s;
             },
         .command = {"get", "file.txt", "-o", kLocalDir},
         .exit = Exit::kZero,
         .check = [](const Outcome& o) { EXPECT_EQ(Local(o, "file.txt"), "plain file\n"); }},
        {.name = "ls_windows_layout",
         .setup = [] { return OtherLayout(RowLayout::kDos); },
         .command = {"ls"},
         .exit = Exit::kZero,
         .alsoActive = true,
         .check = ExpectLayoutRows},
        {.name = "get_windows_layout_tree",
         .setup = [] { return OtherLayout(RowLayout::kDos); },
         .command = {"get", "sub dir", "-o", kLocalDir},
         .exit = Exit::kZero,
         .check = ExpectLayoutTreeFetched},
        {.name = "ls_eplf_layout",
         .setup = [] { return OtherLayout(RowLayout::kEplf); },
         .command = {"ls"},
         .exit = Exit::kZero,
         .check = ExpectLayoutRows},
        {.name = "rm_eplf_layout_tree",
         .setup = [] { return OtherLayout(RowLayout::kEplf); },
         .command = {"rm", "sub dir"},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 // The recursive removal must work from EPLF rows, while the file whose name
                 // starts with blanks stays in place.
                 EXPECT_FALSE(o.server.Exists("/up/sub dir"));
                 EXPECT_EQ(Remote(o, "/up/  lead.txt"), "lead\n");
             }},
        {.name = "ls_unreadable_lines_counted",
         .setup =
             [] {
                 Setup s = OtherLayout(RowLayout::kUnix);
                 // Two lines that match no layout. With -v the client must report their count, and
                 // the rows must still be the four entries of OtherLayout.
                 s.behaviour.extraListingLines = {"this is no entry", "nor is this one"};
                 return s;
             },
         .command = {"-v", "ls"},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 EXPECT_EQ(RowsByName(o.run.out).size(), 4u) << o.run.out;
                 EXPECT_NE(o.run.err.find("2 lines of the listing could not be read and were "
                                          "left out."),
                           std::string::npos)
                     << o.run.err;
             }},
        {.name = "get_skips_existing",
         .setup =
             [] {
                 Setup s = Home();
                 s.tree.AddFile("/up/a.txt", "remote a\n");
                 s.tree.AddFile("/up/b.txt", "remote b\n");
                 // a.txt already exists locally and must be kept under --on-exists skip.
                 s.localFiles["a.txt"] = "local a\n";
                 return s;
             },
         .command = {"get", "a.txt", "b.txt", "-o", kLocalDir, "--on-exists", "skip"},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 EXPECT_EQ(Local(o, "a.txt"), "local a\n");
                 EXPECT_EQ(Local(o, "b.txt"), "remote b\n");
                 // rfind(..., 0) == 0 means the output starts with this text. 9 bytes is "remote
                 // b\n", the one file fetched.
                 EXPECT_EQ(o.run.out.rfind("1 files, 9 bytes, ", 0), 0u);
                 EXPECT_NE(o.run.out.find(", 1 skipped"), std::string::npos);
                 // A skipped file is counted as skipped, not as left out.
                 EXPECT_EQ(o.run.out.find("left out"), std::string::npos);
             }},
        {.name = "get_overwrite_cut_426",
         .setup = [] { return BrokenRetr(100, "426 Connection closed; transfer aborted."); },
         .command = {"get", "data.bin", "-o", kLocalDir, "--on-exists", "overwrite"},
         .exit = Exit::kOne,
         .alsoActive = true,
         .check = [](const Outcome& o) { ExpectOldFileAndPart(o, 100); }},
        {.name = "get_overwrite_150_then_550",
         .setup = [] { return BrokenRetr(0, "550 Failed to open file."); },
         .command = {"get", "data.bin", "-o", kLocalDir, "--on-exists", "overwrite"},
         .exit = Exit::kOne,
         .check = [](const Outcome& o) { ExpectOldFileAndPart(o, 0); }},
        {.name = "get_ask_input_closed",
         .setup =
             [] {
                 Setup s = Home();
                 s.tree.AddFile("/up/a.txt", "remote a\n");
                 // The ask mode finds no answer on input, so it must keep the local file.
                 s.localFiles["a.txt"] = "local a\n";
                 return s;
             },
         .command = {"get", "a.txt", "-o", kLocalDir, "--on-exists", "ask"},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 EXPECT_EQ(Local(o, "a.txt"), "local a\n");
                 EXPECT_NE(o.run.err.find("No answer: keeping the local file a.txt"),
                           std::string::npos);
                 EXPECT_NE(o.run.out.find(", 1 skipped"), std::string::npos);
                 // No RETR at all: the client asks before it downloads anything.
                 EXPECT_EQ(o.server.CommandCount("RETR"), 0u);
             }},
        {.name = "get_backslash_and_unfit_names",
         .setup =
             [] {
                 Setup s = Home();
                 s.tree.AddFile("/up/dir/report\\2020.txt", "report\n");
                 // A 256-byte name that the local side cannot create. It must be reported as
                 // failed, and the exit status is 1.
                 s.tree.AddFile("/up/dir/" + kTooLongName, "long\n");
                 return s;
             },
         .command = {"get", "dir", "-o", kLocalDir},
         .exit = Exit::kOne,
         .check =
             [](const Outcome& o) {
                 EXPECT_EQ(Local(o, "dir/report\\2020.txt"), "report\n");
                 EXPECT_FALSE(fs::exists(o.local / "dir" / "report"));
                 EXPECT_NE(o.run.err.find("failed: "), std::string::npos);
                 EXPECT_NE(o.run.err.find(kTooLongName), std::string::npos);
                 // 7 bytes is "report\n", the only file that arrived.
                 EXPECT_EQ(o.run.out.rfind("1 files, 7 bytes, ", 0), 0u);
             }},
        {.name = "get_retr_refused",
         .setup = LockedFile,
         .command = {"get", "open.txt", "locked.txt", "-o", kLocalDir},
         .exit = Exit::kOne,
         .alsoActive = true,
         .check =
             [](const Outcome& o) {
                 // stderr holds exactly this one line, with no other messages.
                 EXPECT_EQ(o.run.err, "failed: locked.txt\n");
                 // 16 bytes is "anyone may read\n".
                 EXPECT_EQ(o.run.out.rfind("1 files, 16 bytes, ", 0), 0u);
                 EXPECT_EQ(Local(o, "open.txt"), "anyone may read\n");
                 EXPECT_EQ(Local(o, "locked.txt"), "<missing>");
                 // One RETR per file, so the refused file is not tried again.
                 EXPECT_EQ(o.server.CommandCount("RETR"), 2u);
             }},
        {.name = "get_retr_refused_verbose",
         .setup = LockedFile,
         .command = {"-v", "get", "locked.txt", "-o", kLocalDir},
         .exit = Exit::kOne,
         .check =
             [](const Outcome& o) {
                 const std::string& err = o.run.err;
                 // In verbose mode the command and the raw reply come first, then the client's
                 // reading of the reply.
                 EXPECT_NE(err.find("\nRETR /up/locked.txt\n550 Permission denied.\n"
                                    "/up/locked.txt: The server refused: 550 Permission denied.\n"),
                           std::string::npos);
                 EXPECT_NE(err.find("\nfailed: locked.txt\n"), std::string::npos);
                 // Nothing arrived, so the summary starts with zero files and zero bytes.
                 EXPECT_EQ(o.run.out.rfind("0 files, 0 bytes, ", 0), 0u);
                 EXPECT_EQ(Local(o, "locked.txt"), "<missing>");
             }},
        {.name = "get_leaves_out_links",
         .setup =
             [] {
                 Setup s = Home();
                 s.tree.AddFile("/up/tree/file.txt", "in tree\n");
                 // A link that points outside the downloaded tree, at a folder holding another
                 // file.
                 s.tree.AddLink("/up/tree/lnk", "/up/elsewhere", true);
                 s.tree.AddFile("/up/elsewhere/secret.txt", "outside the tree\n");
                 return s;
             },
         .command = {"get", "tree", "-o", kLocalDir},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 EXPECT_EQ(Local(o, "tree/file.txt"), "in tree\n");
                 std::error_code error;
                 // symlink_status also catches a dangling link that exists would not see.
                 EXPECT_FALSE(fs::exists(fs::symlink_status(o.local / "tree" / "lnk", error)));
                 EXPECT_EQ(o.run.out.rfind("1 files, ", 0), 0u);
                 // The link is counted as left out, not fetched.
                 EXPECT_NE(o.run.out.find(", 1 left out"), std::string::npos);
             }},
        {.name = "ls_escape_on_terminal",
         .setup =
             [] {
                 Setup s = Home();
                 s.tree.AddFile("/up/" + kEscapeName, "x");
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kZero,
         .terminal = true,
         .check =
             [](const Outcome& o) {
                 // The ESC byte appears as '?' while the rest of the name stays.
                 EXPECT_NE(o.run.out.find("red?[31mname"), std::string::npos);
                 EXPECT_EQ(o.run.out.find('\x1b'), std::string::npos)
                     << "a name must not send escape sequences to the terminal";
             }},
        {.name = "ls_escape_piped",
         .setup =
             [] {
                 Setup s = Home();
                 s.tree.AddFile("/up/" + kEscapeName, "x");
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kZero,
         .check =
             [](const Outcome& o) {
                 // Without terminal set, stdout is a pipe and must carry the name byte for byte.
                 EXPECT_NE(o.run.out.find(kEscapeName), std::string::npos)
                     << "a pipe gets the name as it is";
             }},
    };
    return table;
}

// Endless trees and floods: the client must give up by itself.
const std::vector<Scenario>& EndlessScenarios() {
    // These rows get longer bounds and, where memory is at stake, an RSS limit.
    static const std::vector<Scenario> table = {
        {.name = "self_listing_get",
         .setup = SelfListing,
         .command = {"get", "top", "-o", kLocalDir},
         .exit = Exit::kNonZero,
         .bound = 120s,
         .check =
             [](const Outcome& o) { EXPECT_LE(NestingDepth(o.local, "top"), kMaxLocalDepth); }},
        {.name = "self_listing_rm",
         .setup = SelfListing,
         .command = {"rm", "top"},
         .exit = Exit::kOne,
         .bound = 120s,
         .check =
             [](const Outcome& o) {
                 // No DELE or RMD may be sent when the walk has no end, and the top folder must
                 // remain.
                 ExpectNothingRemoved(o);
                 EXPECT_TRUE(o.server.Exists("/up/top"));
             }},
        {.name = "endless_listing_ls",
         .setup =
             [] {
                 // The listing never ends. The client must give up within the bound and its peak
                 // must stay under 1024 MiB.
                 Setup s = Home();
                 s.behaviour.endlessListing = true;
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kOne,
         .bound = 120s,
         .rssLimitMiB = 1024},
        {.name = "dripping_greeting_pwd",
         .setup =
             [] {
                 // The greeting arrives slowly. Any non-zero exit within 60 s passes.
                 Setup s = Home();
                 s.behaviour.drippingGreeting = true;
                 return s;
             },
         .command = {"pwd"},
         .exit = Exit::kNonZero,
         .bound = 60s},
        {.name = "flood_greeting_pwd",
         .setup =
             [] {
                 // The greeting never ends. The client must stop with its peak under 300 MiB.
                 Setup s = Home();
                 s.behaviour.floodGreeting = true;
                 return s;
             },
         .command = {"pwd"},
         .exit = Exit::kNonZero,
         .bound = 60s,
         .rssLimitMiB = 300},
        {.name = "preliminary_flood_ls",
         .setup =
             [] {
                 // A flood of preliminary replies before the listing.
                 Setup s = FiveFiles();
                 s.behaviour.preliminaryFlood = true;
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kOne,
         .bound = 120s,
         .rssLimitMiB = 300},
        {.name = "stale_flood_ls",
         .setup =
             [] {
                 // A flood of stale replies. Any non-zero exit passes.
                 Setup s = FiveFiles();
                 s.behaviour.staleFlood = true;
                 return s;
             },
         .command = {"ls"},
         .exit = Exit::kNonZero,
         .bound = 90s,
         .rssLimitMiB = 300},
    };
    return table;
}

// ---- Running ----

struct Case {
    const Scenario* scenario = nullptr;
    bool active = false;
    // The name is the key in ScenarioBatch and also the test name, so scenario names must stay
    // unique and keep to letters, digits and underscores as gtest requires.
    std::string Name() const { return scenario->name + (active ? "_active" : "_passive"); }
};

// gtest calls this to print the parameter in its messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name();
}

// Each scenario gives a passive Case, followed by an active one when alsoActive is set.
std::vector<Case> CasesOf(const std::vector<Scenario>& table) {
    std::vector<Case> cases;
    for (const Scenario& s : table) {
        cases.push_back({&s, false});
        if (s.alsoActive) {
            cases.push_back({&s, true});
        }
    }
    return cases;
}

// One scenario played: its server and local folder stay for the checks.
struct ScenarioRun {
    // Kept alive, together with the server, until TearDownTestSuite clears the batch, because
    // checks read the server and the folder after the runs.
    std::unique_ptr<TempDir> local;
    std::unique_ptr<HostileServer> server;
    std::vector<CliResult> runs;
};

bool ExitMatches(Exit expected, const CliResult& r) {
    switch (expected) {
        case Exit::kZero:
            // ExitCode is compared directly. Whether the process exited normally at all is checked
            // in ExpectSoundEnd.
            return r.ExitCode() == 0;
        case Exit::kOne:
            return r.ExitCode() == 1;
        case Exit::kNonZero:
            return r.ExitCode() > 0;
    }
    // Reached only with a value outside the enum.
    return false;
}

CliLaunch LaunchFor(const Case& c, std::uint16_t port, const fs::path& local) {
    const Scenario& s = *c.scenario;
    CliLaunch launch;
    // Order: user, host, port, then --active if set, then the scenario's command words.
    launch.args = {"-u", kUser, "127.0.0.1", "-P", std::to_string(port)};
    if (c.active) {
        launch.args.push_back("--active");
    }
    for (const std::string& arg : s.command) {
        launch.args.push_back(arg == kLocalDir ? local.string() : arg);
    }
    launch.password = kPassword;
    launch.deadline = s.bound;
    launch.terminal = s.terminal;
    // Half as much again as allowed: enough to measure a miss, not enough to hurt.
    const std::size_t ceilingMiB =
        s.rssLimitMiB != 0 ? s.rssLimitMiB + s.rssLimitMiB / 2 : kDefaultCeilingMiB;
    launch.memoryCeilingKiB = ceilingMiB * kMemoryFactor * 1024;
    return launch;
}

// Runs on a worker thread started by ScenarioBatch::Start, concurrently with the other cases of
// its suite, each case with its own server and folder.
std::shared_ptr<ScenarioRun> Play(const Case& c) {
    auto played = std::make_shared<ScenarioRun>();
    // Called once per case, so the passive and active cases of a row get separate trees.
    Setup setup = c.scenario->setup();
    played->local = std::make_unique<TempDir>();
    for (const auto& [name, contents] : setup.localFiles) {
        // Written before the server exists, so the program finds the files from its first run on.
        WriteFile(played->local->Path() / name, contents);
    }
    played->server = std::make_unique<HostileServer>(std::move(setup.tree), setup.behaviour);
    const CliLaunch launch = LaunchFor(c, played->server->Port(), played->local->Path());
    // Every run uses the same server and folder. A later run sees what earlier runs left on both
    // sides.
    for (int i = 0; i < c.scenario->runs; ++i) {
        played->runs.push_back(RunCliProgram(launch));
        // A run whose exit status is wrong ends the loop, and CheckRuns reports it.
        if (!ExitMatches(c.scenario->exit, played->runs.back())) {
            break;  // one wrong run says it; the rest would only add time
        }
    }
    return played;
}

// The scenarios a suite will run, all started at once when the suite begins.
class ScenarioBatch {
  public:
    // std::async with launch::async starts each case on its own thread at once. share() lets Get
    // read the result, and emplace keeps the first entry if a name repeats.
    void Start(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            runs_.emplace(c.Name(), std::async(std::launch::async, Play, c).share());
        }
    }
    // Waits for the case started earlier. A case that was never started is played right here, on
    // the test's own thread.
    std::shared_ptr<ScenarioRun> Get(const Case& c) {
        const auto it = runs_.find(c.Name());
        return it == runs_.end() ? Play(c) : it->second.get();
    }
    // Destroying the last shared_future of a std::async task waits for that task to finish, so
    // clearing the batch cannot leave plays running past the suite.
    void Clear() { runs_.clear(); }

  private:
    std::map<std::string, std::shared_future<std::shared_ptr<ScenarioRun>>> runs_;
};

// Shows what the program printed, cut to a readable size.
std::string Shown(const std::string& text) {
    // For example, 5000 bytes of output show as the first 2000 bytes followed by "...(5000
    // bytes)".
    constexpr std::size_t kShown = 2000;
    return text.size() > kShown
               ? text.substr(0, kShown) + "...(" + std::to_string(text.size()) + " bytes)"
               : text;
}

void ExpectSoundEnd(const Scenario& s, const CliResult& r) {
    EXPECT_FALSE(r.timedOut) << "still running after " << s.bound.count() << " s";
    EXPECT_FALSE(r.overMemoryCeiling);
    // The exit status is checked only when the process ended by itself; a kill for time or memory
    // has already failed above.
    if (!r.timedOut && !r.overMemoryCeiling) {
        // WIFEXITED is false when a signal ended the program.
        EXPECT_TRUE(WIFEXITED(r.waitStatus)) << "it crashed";
        EXPECT_TRUE(ExitMatches(s.exit, r)) << "expected exit status "
                                            << (s.exit == Exit::kZero  ? "0"
                                                : s.exit == Exit::kOne ? "1"
                                                                       : "not 0");
    }
    // A sanitizer report in either stream fails the run even when the exit status is right.
    for (const std::string* text : {&r.out, &r.err}) {
        EXPECT_EQ(text->find("Sanitizer"), std::string::npos);
        EXPECT_EQ(text->find("runtime error:"), std::string::npos);
    }
    if (s.rssLimitMiB != 0) {
        // Peak KiB are cut down to whole MiB. For example, 307,199 KiB counts as 299 MiB and
        // passes a limit of 300.
        EXPECT_LE(static_cast<std::size_t>(r.peakRssKiB) / 1024, s.rssLimitMiB * kMemoryFactor)
            << "peak RSS in MiB";
    }
}

void CheckRuns(const Case& c, const ScenarioRun& played) {
    const Scenario& s = *c.scenario;
    // Play always records at least one run when runs is 1 or more, so a row with runs 0 fails
    // here.
    ASSERT_FALSE(played.runs.empty());
    for (std::size_t i = 0; i < played.runs.size(); ++i) {
        const CliResult& r = played.runs[i];
        // Times and memory of passing runs too, for the XML report: how close they come to the
        // bounds.
        ::testing::Test::RecordProperty("run" + std::to_string(i + 1), r.Describe());
        SCOPED_TRACE("run " + std::to_string(i + 1) + ": " + r.Describe() + "\n--- stdout:\n" +
                     Shown(r.out) + "\n--- stderr:\n" + Shown(r.err));
        ExpectSoundEnd(s, r);
        if (s.check) {
            // The check sees the server as it was after all the runs, not after this run alone.
            s.check(Outcome{*played.server, played.local->Path(), r});
        }
    }
}

// Both suites derive from this class and share its one batch. Each suite starts its own cases in
// SetUpTestSuite and drops them in TearDownTestSuite.
class ScenarioTest : public ::testing::TestWithParam<Case> {
  public:
    // Starts the cases of this suite that the filter lets through.
    static void SetUpTestSuite() {
        // Works only from within a running suite; without one the loop does nothing and Get later
        // plays each case on demand.
        const ::testing::TestSuite* suite =
            ::testing::UnitTest::GetInstance()->current_test_suite();
        std::set<std::string> selected;
        for (int i = 0; suite != nullptr && i < suite->total_test_count(); ++i) {
            const ::testing::TestInfo* info = suite->GetTestInfo(i);
            const std::string name = info->name();
            if (info->should_run()) {
                // Test names look like "Scenario/<case name>", and the part after the last '/' is
                // the case name. Without a '/', rfind gives npos, npos + 1 is 0, and the whole
                // name is taken.
                selected.insert(name.substr(name.rfind('/') + 1));
            }
        }
        std::vector<Case> cases;
        // Both tables are scanned, but only names from this suite's filtered tests are selected,
        // so each suite starts only its own cases.
        for (const auto* table : {&OrdinaryScenarios(), &EndlessScenarios()}) {
            for (const Case& c : CasesOf(*table)) {
                if (selected.count(c.Name()) != 0) {
                    cases.push_back(c);
                }
            }
        }
        Batch().Start(cases);
    }
    static void TearDownTestSuite() { Batch().Clear(); }

  protected:
    // A single function-local static, shared by both suites, since they run one after the other.
    static ScenarioBatch& Batch() {
        static ScenarioBatch batch;
        return batch;
    }
};

// Uses the same name as the batch key, which is how SetUpTestSuite finds each case again.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.Name();
}

// The endless scenarios form a suite of their own, so their long bounds run together apart from
// the ordinary ones.
class CliAgainstHostileServer : public ScenarioTest {};
class CliAgainstEndlessServer : public ScenarioTest {};

TEST_P(CliAgainstHostileServer, Scenario) {
    // Blocks until the case started by SetUpTestSuite has finished, then checks each of its runs.
    CheckRuns(GetParam(), *Batch().Get(GetParam()));
}

TEST_P(CliAgainstEndlessServer, Scenario) {
    CheckRuns(GetParam(), *Batch().Get(GetParam()));
}

// Passive and active cases of every row, in table order.
INSTANTIATE_TEST_SUITE_P(Table, CliAgainstHostileServer,
                         ::testing::ValuesIn(CasesOf(OrdinaryScenarios())), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, CliAgainstEndlessServer,
                         ::testing::ValuesIn(CasesOf(EndlessScenarios())), CaseName);

// The quoted name against a real server, to show the hostile server's quoting is the common one.
TEST(CliAgainstPyftpdlib, RemovesTheFolderWithTheQuoteInItsName) {
    // A real FTP server with its own root folder, user and password.
    auto server = StartPyFtpd();
    const fs::path root = server->Root();
    WriteFile(root / "q" / "sub" / "a.txt", "a in q\n");
    WriteFile(root / "q" / "sub" / "b.txt", "decoy b in q\n");
    // The target folder under q"x, written directly into the server's root without going through
    // the client.
    WriteFile(root / "q\"x" / "sub" / "b.txt", "b in q\"x\n");
    WriteFile(root / "q\"x" / "f", "f in q\"x\n");
    CliLaunch launch;
    launch.args = {"-u", server->User(), "127.0.0.1", "-P", std::to_string(server->Port()),
                   "rm", "q\"x/sub"};
    launch.password = server->Password();
    // No RSS limit here, only the default ceiling scaled for the sanitizer in use.
    launch.memoryCeilingKiB = kDefaultCeilingMiB * kMemoryFactor * 1024;
    const CliResult r = RunCliProgram(launch);
    SCOPED_TRACE(r.Describe() + "\n--- stderr:\n" + Shown(r.err));
    EXPECT_EQ(r.ExitCode(), 0);
    // The sub folder under q"x is gone, while f beside it and both files in the decoy q/sub are
    // untouched.
    EXPECT_FALSE(fs::exists(root / "q\"x" / "sub"));
    EXPECT_EQ(ReadFile(root / "q\"x" / "f"), "f in q\"x\n");
    EXPECT_EQ(ReadFile(root / "q" / "sub" / "a.txt"), "a in q\n");
    EXPECT_EQ(ReadFile(root / "q" / "sub" / "b.txt"), "decoy b in q\n");
}

}  // namespace
}  // namespace kovra::test
