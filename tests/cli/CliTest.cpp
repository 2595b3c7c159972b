// kovra-ftp-cli: its command line, where it finds the password, and its commands against real
// servers, run in-process through the same entry point as the program (and as the program where
// it matters: its exit statuses, its progress line on a terminal).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "CliCommands.h"
#include "CliOptions.h"
#include "PasswordSource.h"
#include "TerminalFilter.h"
#include "common/Version.h"
#include "settings/KeyStore.h"
#include "settings/SiteStore.h"
#include "support/ChildProcess.h"
#include "support/CliProcess.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra::cli {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result RunCli(const std::vector<std::string>& args, Environment env = {}) {
    std::ostringstream out;
    std::ostringstream err;
    int status = Run(args, env, out, err);
    return {status, out.str(), err.str()};
}

// A usage error is one line that says what is wrong, and where the help is; never the whole help.
TEST(CommandLine, UsageErrorsExitWithTwo) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{}, "missing HOST"},
        {{"127.0.0.1"}, "missing COMMAND"},
        {{"-P", "0", "h", "pwd"}, "invalid port 0 for -P"},
        {{"--port=70000", "h", "pwd"}, "invalid port 70000 for --port"},
        {{"-Px", "h", "pwd"}, "invalid port x for -P"},
        {{"--type", "E", "h", "pwd"}, "--type takes A or I"},
        {{"--frobnicate", "h", "pwd"}, "unknown option --frobnicate"},
        {{"--frobnicate=1", "h", "pwd"}, "unknown option --frobnicate"},
        {{"-vX", "h", "pwd"}, "unknown option -X"},
        {{"--verbose=yes", "h", "pwd"}, "--verbose takes no value"},
        {{"h", "pwd", "-P"}, "-P needs a value"},
        {{"h", "pwd", "--port"}, "--port needs a value"},
        {{"--pa", "h", "pwd"}, "unknown option --pa"},  // --passive, --parallel, --password-file
        {{"h", "launch"}, "unknown command launch"},
        {{"h", "rename", "only-one"}, ""},
        {{"--on-exists", "maybe", "h", "get", "x"}, "--on-exists takes"},
    };
    for (const auto& [args, problem] : bad) {
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err.rfind("kovra-ftp-cli: " + problem, 0), 0u) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'kovra-ftp-cli --help'.\n")) << r.err;
        EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
    auto help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kovra-ftp-cli"), std::string::npos);
}

// --version needs no host or command; the text is the project's version, with the commit when
// built from a checkout.
TEST(CommandLine, VersionNeedsNoHost) {
    const std::string text = kVersionText;
    EXPECT_TRUE(text == KOVRA_PROJECT_VERSION ||
                std::regex_match(text, std::regex(std::string("^") + KOVRA_PROJECT_VERSION +
                                                  R"( \(git [0-9a-zA-Z.-]+\)$)")))
        << text;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"-u", "bob", "--version"}, {"--version", "host", "pwd"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
        EXPECT_EQ(r.out, "kovra-ftp-cli " + text + "\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(RunCli({"--help"}).out.find("--version"), std::string::npos);
}

TEST(CommandLine, OptionsAndCommandArguments) {
    auto parsed = ParseCommandLine(
        {"-u", "bob", "--active", "--type", "A", "-P", "2121", "host", "get", "a", "b", "-o", "d"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const CliOptions& o = *parsed.options;
    EXPECT_EQ(o.user, "bob");
    EXPECT_TRUE(o.userGiven);
    EXPECT_FALSE(o.passive);
    EXPECT_EQ(o.transferType, "A");
    EXPECT_EQ(o.port, 2121);
    EXPECT_EQ(o.host, "host");
    EXPECT_EQ(o.command, "get");
    EXPECT_EQ(o.args, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.outputDir, "d");
    auto defaults = ParseCommandLine({"host", "pwd"});
    EXPECT_EQ(defaults.options->user, "anonymous");
    EXPECT_EQ(defaults.options->port, 21);
    EXPECT_TRUE(defaults.options->passive);
    EXPECT_EQ(defaults.options->transferType, "I");
    // After "--" a leading dash is a name.
    EXPECT_EQ(ParseCommandLine({"host", "rm", "--", "-dash"}).options->args,
              (std::vector<std::string>{"-dash"}));
}

// The forms getopt_long takes, each meaning the same as its spelled-out twin.
TEST(CommandLine, TakesTheUsualSpellings) {
    const std::vector<std::vector<std::string>> same = {
        {"--port=2121", "--user=tester", "-v", "--active", "host", "ls"},
        {"-P2121", "-utester", "-v", "--active", "host", "ls"},
        {"-vP", "2121", "-u", "tester", "--act", "host", "ls"},     // bundled; a unique start
        {"host", "ls", "-vP2121", "--user", "tester", "--active"},  // options after the words
    };
    for (const auto& args : same) {
        const auto parsed = ParseCommandLine(args);
        ASSERT_TRUE(parsed.options) << parsed.error << ::testing::PrintToString(args);
        EXPECT_EQ(parsed.options->port, 2121) << ::testing::PrintToString(args);
        EXPECT_EQ(parsed.options->user, "tester");
        EXPECT_TRUE(parsed.options->verbose);
        EXPECT_FALSE(parsed.options->passive);
        EXPECT_EQ(parsed.options->host, "host");
        EXPECT_EQ(parsed.options->command, "ls");
        EXPECT_TRUE(parsed.options->args.empty());
    }
    // "--" ends the options: what follows is a name, however it looks.
    const auto ended = ParseCommandLine({"h", "get", "--", "--port=1", "-v"});
    ASSERT_TRUE(ended.options) << ended.error;
    EXPECT_EQ(ended.options->args, (std::vector<std::string>{"--port=1", "-v"}));
    EXPECT_FALSE(ended.options->verbose);
    EXPECT_EQ(ended.options->port, 21);
}

struct UrlCase {
    std::vector<std::string> args;
    Protocol protocol;
    Encryption encryption;
    const char* host;
    int port;
    const char* user;
    const char* folder;
};

// A host written as a URL, as curl and lftp take one; options still win where given.
TEST(CommandLine, TakesAHostWrittenAsAUrl) {
    const std::vector<UrlCase> cases = {
        {{"ftp://tester@ftp.example.com:2121/pub/a%20b", "ls"},
         Protocol::kFtp,
         Encryption::kPlain,
         "ftp.example.com",
         2121,
         "tester",
         "/pub/a b"},
        {{"ftps://host", "pwd"},
         Protocol::kFtp,
         Encryption::kImplicit,
         "host",
         990,
         "anonymous",
         ""},
        {{"sftp://host", "pwd"}, Protocol::kSftp, Encryption::kPlain, "host", 22, "anonymous", ""},
        {{"-P", "2222", "-u", "bob", "sftp://alice@[::1]:22/home", "pwd"},
         Protocol::kSftp,
         Encryption::kPlain,
         "::1",
         2222,
         "bob",
         "/home"},
    };
    for (const UrlCase& c : cases) {
        const auto parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error << ::testing::PrintToString(c.args);
        const CliOptions& o = *parsed.options;
        EXPECT_EQ(o.protocol, c.protocol) << ::testing::PrintToString(c.args);
        EXPECT_EQ(o.encryption, c.encryption);
        EXPECT_EQ(o.host, c.host);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.user, c.user);
        EXPECT_EQ(o.folder, c.folder);
    }
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"ftp://bob:secret@host", "pwd"},
          std::vector<std::string>{"gopher://host", "pwd"},
          std::vector<std::string>{"--protocol", "ftp", "sftp://host", "pwd"},
          std::vector<std::string>{"--tls", "require", "ftps://host", "pwd"},
          std::vector<std::string>{"--tls", "require", "sftp://host", "pwd"}}) {
        const auto parsed = ParseCommandLine(bad);
        EXPECT_FALSE(parsed.options) << ::testing::PrintToString(bad);
        // The password itself is never repeated back.
        EXPECT_EQ(parsed.error.find("secret"), std::string::npos) << parsed.error;
    }
}

TEST(Netrc, MachineLoginAndDefault) {
    const std::string text =
        "machine a.example login bob password one\n"
        "machine a.example login eve password two\n"
        "machine b.example\n  login carl\n  password three\n"
        "default login anon password four\n";
    EXPECT_EQ(FindNetrcEntry(text, "a.example", "bob")->password, "one");
    EXPECT_EQ(FindNetrcEntry(text, "a.example", "eve")->password, "two");
    EXPECT_EQ(FindNetrcEntry(text, "a.example", "")->password, "one");
    EXPECT_EQ(FindNetrcEntry(text, "b.example", "")->login, "carl");
    EXPECT_EQ(FindNetrcEntry(text, "c.example", "")->password, "four");
    EXPECT_FALSE(FindNetrcEntry("machine x login y password z", "other", ""));
}

TEST(Password, FileThenEnvironmentThenNetrc) {
    test::TempDir dir;
    WriteFile(dir.Path() / "pw", "from-file\r\nsecond line\n");
    WriteFile(dir.Path() / "netrc", "machine h login bob password from-netrc\n");
    PasswordInputs in;
    in.passwordFile = (dir.Path() / "pw").string();
    in.envValue = "from-env";
    in.netrcPath = (dir.Path() / "netrc").string();
    EXPECT_EQ(ResolvePassword(in, "h", "bob", true).password, "from-file");
    in.passwordFile.clear();
    EXPECT_EQ(ResolvePassword(in, "h", "bob", true).password, "from-env");
    in.envValue.reset();
    auto netrc = ResolvePassword(in, "h", "anonymous", false);
    EXPECT_EQ(netrc.password, "from-netrc");
    EXPECT_EQ(netrc.user, "bob");  // the login comes along when no user was given
    EXPECT_EQ(ResolvePassword(in, "other", "bob", true).password, "");
    in.passwordFile = (dir.Path() / "missing").string();
    EXPECT_FALSE(ResolvePassword(in, "h", "bob", true).error.empty());
}

class CliAgainstServer : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = test::StartPyFtpd();
        WriteFile(pw_.Path() / "pw", server_->Password() + "\n");
    }
    std::vector<std::string> Base(std::vector<std::string> command) const {
        std::vector<std::string> args = {"-u",
                                         server_->User(),
                                         "--password-file",
                                         (pw_.Path() / "pw").string(),
                                         "127.0.0.1",
                                         "-P",
                                         std::to_string(server_->Port())};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    std::unique_ptr<test::FtpServer> server_;
    test::TempDir pw_;
};

TEST_F(CliAgainstServer, PwdPrintsTheFolder) {
    auto r = RunCli(Base({"pwd"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/\n");
}

// The URL's user, port and folder: the command works in that folder.
TEST_F(CliAgainstServer, AUrlNamesTheAccountAndTheFolder) {
    WriteFile(server_->Root() / "sub dir" / "inner", "x");
    const std::string url =
        "ftp://" + server_->User() + "@127.0.0.1:" + std::to_string(server_->Port()) + "/sub%20dir";
    auto pwd = RunCli({"--password-file", (pw_.Path() / "pw").string(), url, "pwd"});
    EXPECT_EQ(pwd.status, 0) << pwd.err;
    EXPECT_EQ(pwd.out, "/sub dir\n");
    auto ls = RunCli({"--password-file=" + (pw_.Path() / "pw").string(), url, "ls"});
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_NE(ls.out.find("inner"), std::string::npos) << ls.out;
}

TEST_F(CliAgainstServer, VerboseLogMasksThePassword) {
    auto r = RunCli(Base({"-v", "pwd"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("PASS *******"), std::string::npos);
    EXPECT_EQ(r.err.find(server_->Password()), std::string::npos);
}

TEST_F(CliAgainstServer, FailuresExitWithOneAndTheFailingLine) {
    WriteFile(pw_.Path() / "pw", "wrong\n");
    auto wrong = RunCli(Base({"pwd"}));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Authentication failed.\n");
    auto refused = RunCli({"127.0.0.1", "-P", "1", "pwd"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Connection refused\n");
}

TEST_F(CliAgainstServer, ListsRowsAndRawLines) {
    WriteFile(server_->Root() / "two  blanks.txt", "12345");
    WriteFile(server_->Root() / "sub" / "inner", "x");
    auto rows = RunCli(Base({"ls"}));
    ASSERT_EQ(rows.status, 0) << rows.err;
    std::istringstream lines(rows.out);
    std::map<std::string, std::vector<std::string>> byName;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> columns;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) {
            columns.push_back(cell);
        }
        ASSERT_EQ(columns.size(), 7u) << line;
        byName[columns[0]] = columns;
    }
    ASSERT_EQ(byName.count("two  blanks.txt"), 1u);
    EXPECT_EQ(byName["two  blanks.txt"][1], "5 b");
    EXPECT_EQ(byName["two  blanks.txt"][6], "5");
    EXPECT_EQ(byName["sub"][5][0], 'd');

    auto raw = RunCli(Base({"ls", "sub", "--raw"}));
    ASSERT_EQ(raw.status, 0);
    EXPECT_NE(raw.out.find(" inner\n"), std::string::npos);
    EXPECT_EQ(raw.out.find('\t'), std::string::npos);

    auto missing = RunCli(Base({"ls", "nowhere"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.substr(0, 3), "550");
}

TEST_F(CliAgainstServer, ChangesTheRemoteSide) {
    WriteFile(server_->Root() / "old name", "x");
    WriteFile(server_->Root() / "tree" / "a b" / "c", "x");
    EXPECT_EQ(RunCli(Base({"mkdir", "made"})).status, 0);
    EXPECT_TRUE(fs::is_directory(server_->Root() / "made"));
    EXPECT_EQ(RunCli(Base({"rename", "old name", "new  name"})).status, 0);
    EXPECT_TRUE(fs::exists(server_->Root() / "new  name"));
    auto refused = RunCli(Base({"rename", "nothing", "else"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.substr(0, 3), "550");
    EXPECT_EQ(RunCli(Base({"chmod", "640", "new  name"})).status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((server_->Root() / "new  name").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(RunCli(Base({"rm", "tree", "new  name"})).status, 0);
    EXPECT_FALSE(fs::exists(server_->Root() / "tree"));
    EXPECT_FALSE(fs::exists(server_->Root() / "new  name"));
    auto gone = RunCli(Base({"rm", "made/nothing"}));
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("not in the listing"), std::string::npos);
}

TEST_F(CliAgainstServer, GetsAndPutsTrees) {
    WriteFile(server_->Root() / "tree" / "a  b" / "c.txt", "content");
    WriteFile(server_->Root() / "one.txt", "remote");
    test::TempDir local;
    auto get = RunCli(Base({"get", "tree", "one.txt", "-o", local.Path().string()}));
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadFile(local.Path() / "tree" / "a  b" / "c.txt"), "content");
    EXPECT_NE(get.out.find("2 files, 13 bytes"), std::string::npos) << get.out;

    // Not on a terminal, an existing file is skipped unless told otherwise.
    WriteFile(local.Path() / "one.txt", "local");
    EXPECT_EQ(RunCli(Base({"get", "one.txt", "-o", local.Path().string()})).status, 0);
    EXPECT_EQ(ReadFile(local.Path() / "one.txt"), "local");
    EXPECT_EQ(
        RunCli(Base({"get", "one.txt", "-o", local.Path().string(), "--on-exists", "overwrite"}))
            .status,
        0);
    EXPECT_EQ(ReadFile(local.Path() / "one.txt"), "remote");

    fs::create_directory(server_->Root() / "dest");
    auto put = RunCli(Base({"put", (local.Path() / "tree").string(), "-d", "dest"}));
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(ReadFile(server_->Root() / "dest" / "tree" / "a  b" / "c.txt"), "content");

    auto missing = RunCli(Base({"get", "no-such-file", "-o", local.Path().string()}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such-file"), std::string::npos);
}

TEST_F(CliAgainstServer, ReportsDoneSkippedAndFailedParts) {
    WriteFile(server_->Root() / "a.txt", "aaa");
    WriteFile(server_->Root() / "b.txt", "bb");
    WriteFile(server_->Root() / "tree" / "x.txt", "x");
    test::TempDir local;
    WriteFile(local.Path() / "b.txt", "mine");  // skipped: not on a terminal nothing is replaced
    WriteFile(local.Path() / "tree", "a file where the folder goes");
    auto r = RunCli(Base({"get", "a.txt", "b.txt", "tree", "-o", local.Path().string()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("1 files, 3 bytes, ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(", 1 skipped\n").size()), ", 1 skipped\n")
        << r.out;
    EXPECT_EQ(r.err, "failed: " + (local.Path() / "tree").string() + "\n");
    EXPECT_EQ(ReadFile(local.Path() / "a.txt"), "aaa");
    EXPECT_EQ(ReadFile(local.Path() / "b.txt"), "mine");
}

// A literal IPv6 address works bare and bracketed as URLs carry it, in both data modes, for
// listings and for transfers.
TEST(CliOverIpv6, ListsAndGetsFromAServerOnIpv6Loopback) {
    if (!test::Ipv6LoopbackAvailable()) {
        if (test::ServersMustRun()) {
            FAIL() << "::1 is not available on this machine";
        }
        GTEST_SKIP() << "::1 is not available on this machine";
    }
    auto server = test::StartPyFtpd({"--host", "::1"});
    test::TempDir pw;
    WriteFile(pw.Path() / "pw", server->Password() + "\n");
    WriteFile(server->Root() / "six.txt", "over six");
    auto args = [&](const std::string& host, std::vector<std::string> command) {
        std::vector<std::string> all = {"-v",
                                        "-u",
                                        server->User(),
                                        "--password-file",
                                        (pw.Path() / "pw").string(),
                                        host,
                                        "-P",
                                        std::to_string(server->Port())};
        all.insert(all.end(), command.begin(), command.end());
        return all;
    };
    for (const char* host : {"::1", "[::1]"}) {
        auto passive = RunCli(args(host, {"ls"}));
        ASSERT_EQ(passive.status, 0) << host << "\n" << passive.err;
        EXPECT_EQ(passive.out.rfind("six.txt\t", 0), 0u) << passive.out;
        EXPECT_NE(passive.err.find("\nEPSV\n"), std::string::npos) << passive.err;
        EXPECT_EQ(passive.err.find("PASV"), std::string::npos) << passive.err;
    }
    auto active = RunCli(args("[::1]", {"--active", "ls"}));
    ASSERT_EQ(active.status, 0) << active.err;
    EXPECT_EQ(active.out.rfind("six.txt\t", 0), 0u) << active.out;
    EXPECT_NE(active.err.find("EPRT |2|::1|"), std::string::npos) << active.err;

    test::TempDir local;
    auto get = RunCli(args("[::1]", {"get", "six.txt", "-o", local.Path().string()}));
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadFile(local.Path() / "six.txt"), "over six");
}

// On a terminal the request's progress is redrawn in place as it changes, a few times a second at
// most, and the summary follows on a line of its own.
TEST(CliOnTerminal, RedrawsTheProgressLineWhileTheRequestRuns) {
    constexpr std::int64_t kSize = 1 << 20;
    auto server = test::StartPyFtpd({"--throttle", "524288"});  // about two seconds
    WriteFile(server->Root() / "big.bin", test::RandomBytes(kSize, 9));
    test::TempDir local;
    test::CliLaunch launch;
    launch.args = {"-u",
                   server->User(),
                   "127.0.0.1",
                   "-P",
                   std::to_string(server->Port()),
                   "get",
                   "big.bin",
                   "-o",
                   local.Path().string()};
    launch.password = server->Password();
    launch.terminal = true;
    const test::CliResult run = test::RunCliProgram(launch);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe() << run.out;
    EXPECT_EQ(ReadFile(local.Path() / "big.bin").size(), static_cast<std::size_t>(kSize));

    const std::regex line(R"(\r(\d+)%  (\d+) of (\d+) bytes  \d+\.\d (B|KiB|MiB|GiB)/s   )");
    std::int64_t lastDone = -1;
    int drawn = 0;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::int64_t done = std::stoll((*it)[2]);
        const std::int64_t size = std::stoll((*it)[3]);
        EXPECT_EQ(size, kSize);
        EXPECT_GT(done, lastDone) << "redrawn without a change";
        EXPECT_EQ(std::stoll((*it)[1]), done * 100 / size);
        lastDone = done;
        ++drawn;
    }
    EXPECT_GE(drawn, 1) << run.out;
    // At most one redraw per quarter second, and the first at once.
    EXPECT_LE(drawn, run.elapsed / std::chrono::milliseconds(250) + 1) << run.out;
    EXPECT_NE(run.out.find("\n1 files, 1048576 bytes, "), std::string::npos) << run.out;
}

// A stored site with an encrypted password, in a data folder and key store of the test's own.
class StoredSite : public CliAgainstServer {
  protected:
    void SetUp() override {
        CliAgainstServer::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        oldXdg_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_DATA_HOME", keys_.Path().c_str(), 1);
        auto folder = DefaultKeyStoreFolder();
        ASSERT_TRUE(folder.Ok());
        auto store = InitKeyStore(folder.value);
        ASSERT_TRUE(store.Ok()) << store.status.FullText();
        auto key = GetExchangeKey(store.value);
        ASSERT_TRUE(key.Ok());
        SiteValues site;
        site.label = "test server";
        site.host = "127.0.0.1";
        site.port = std::to_string(server_->Port());
        site.username = server_->User();
        site.password = server_->Password();
        site.connection = ConnectionChoice::kPassive;
        site.transfer = TransferChoice::kBinary;
        ASSERT_TRUE(AppendSite(data_.Path(), site, key.value).Ok());
    }
    void TearDown() override {
        if (oldXdg_) {
            ::setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    test::TempDir keys_;
    test::TempDir data_;
    std::optional<std::string> oldXdg_;
};

TEST_F(StoredSite, ListsSitesWithoutPasswords) {
    auto r = RunCli({"--data-dir", data_.Path().string(), "sites"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "test server\t127.0.0.1\t" + std::to_string(server_->Port()) + "\t" +
                         server_->User() + "\n");
    // The password is stored encrypted, not as it is.
    EXPECT_EQ(ReadFile(data_.Path() / "sites.dat").find(server_->Password()), std::string::npos);
}

TEST_F(StoredSite, ConnectsWithTheStoredPassword) {
    auto r = RunCli({"--data-dir", data_.Path().string(), "--site", "test server", "pwd"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/\n");
    auto missing = RunCli({"--data-dir", data_.Path().string(), "--site", "other", "pwd"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "No stored site is labelled other\n");
}

// The site's encryption is used: against this plain server "required" stops before the login; a
// text that names no choice connects nowhere rather than in clear.
TEST_F(StoredSite, UsesTheSitesEncryption) {
    const std::string file = (data_.Path() / "sites.dat").string();
    std::string text = ReadFile(file);
    const std::string plain = "<Encryption>PLAIN</Encryption>";
    const auto at = text.find(plain);
    ASSERT_NE(at, std::string::npos) << text;
    for (const char* stored : {"EXPLICIT_REQUIRED", "tls"}) {
        std::string changed = text;
        changed.replace(at, plain.size(), std::string("<Encryption>") + stored + "</Encryption>");
        WriteFile(file, changed);
        auto r =
            RunCli({"-v", "--data-dir", data_.Path().string(), "--site", "test server", "pwd"});
        EXPECT_EQ(r.status, 1) << stored << "\n" << r.err;
        EXPECT_EQ(r.err.find("USER "), std::string::npos) << stored << "\n" << r.err;
    }
    auto unknown = RunCli({"--data-dir", data_.Path().string(), "--site", "test server", "pwd"});
    EXPECT_EQ(unknown.err, "The site test server has an unknown encryption: tls\n");
}

TEST(CliProgram, ExitStatusesOfTheBinary) {
    std::string output;
    int status = test::RunTool({KOVRA_CLI_PATH, "--help"}, "", &output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    status = test::RunTool({KOVRA_CLI_PATH}, "", &output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
}

TEST(Terminal, ControlCharactersShowAsQuestionMarks) {
    struct Case {
        std::string text;
        std::string shown;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"red\x1b[31mname", "red?[31mname"},
        {"tab\tand line\n", "tab\tand line\n"},  // the program's own layout passes
        {"cr\rbell\adel\x7f", "cr?bell?del?"},
        {"nul\0end"s, "nul?end"},
        {"csi \xc2\x9b"
         "31m",
         "csi ?31m"},                                      // U+009B, the one-byte CSI
        {"\xc2\xa9 caf\xc3\xa9", "\xc2\xa9 caf\xc3\xa9"},  // UTF-8 text is left alone
        {"lone \xc2", "lone \xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text;
        // The stream filter gives the same, also when a character is split between writes.
        std::ostringstream target;
        {
            TerminalFilter filter(target.rdbuf());
            std::ostream out(&filter);
            for (char ch : c.text) {
                out << ch;
            }
        }
        EXPECT_EQ(target.str(), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace kovra::cli
