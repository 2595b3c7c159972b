// kovra-ftp-cli with --charset against a real pyftpdlib serving a folder whose names are written
// in ISO-8859-1 on disk: names print in UTF-8, typed names reach the exact files, downloads take
// the shown names, uploads the server's set; a name the set cannot write is refused unsent.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "CliCommands.h"
#include "CliOptions.h"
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

Result RunCli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = Run(args, Environment{}, out, err);
    return {status, out.str(), err.str()};
}

// The first column of ls's rows.
std::set<std::string> Names(const std::string& rows) {
    std::set<std::string> names;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) {
        names.insert(line.substr(0, line.find('\t')));
    }
    return names;
}

// The names in a folder on disk, as bytes.
std::set<std::string> DiskNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(CharsetCommandLine, TheOptionTakesTheOfferedNames) {
    auto unknown = RunCli({"--charset", "latin-1", "h", "pwd"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--charset takes one of Auto, UTF-8, ISO-8859-1, ISO-8859-2, "
                               "ISO-8859-15, Windows-1250, Windows-1251, Windows-1252, KOI8-R, "
                               "Shift_JIS"),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(RunCli({"h", "pwd", "--charset"}).status, 2);
    auto help = RunCli({"--help"});
    EXPECT_NE(help.out.find("--charset NAME"), std::string::npos);
    EXPECT_EQ(ParseCommandLine({"--charset", "koi8-r", "h", "pwd"}).options->charset,
              Charset::kKoi8R);
    EXPECT_EQ(ParseCommandLine({"h", "pwd"}).options->charset, Charset::kAuto);
}

class CharsetAgainstServer : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = test::StartPyFtpd();
        WriteFile(pw_.Path() / "pw", server_->Password() + "\n");
        const fs::path root = server_->Root();
        WriteFile(root / "caf\xe9.txt", "latin one");
        WriteFile(root / "d\xe9j\xe0" / "r\xe9sum\xe9.txt", "cv");
        WriteFile(root / "na\xc3\xafve.txt", "utf-8 on disk");
        WriteFile(root / "plain.txt", "ascii");
    }
    std::vector<std::string> Base(const char* charset, std::vector<std::string> command) const {
        std::vector<std::string> args = {"-u",
                                         server_->User(),
                                         "--password-file",
                                         (pw_.Path() / "pw").string(),
                                         "127.0.0.1",
                                         "-P",
                                         std::to_string(server_->Port())};
        if (charset != nullptr) {
            args.insert(args.begin(), {"--charset", charset});
        }
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    std::unique_ptr<test::FtpServer> server_;
    test::TempDir pw_;
};

TEST_F(CharsetAgainstServer, Latin1NamesListAndDownloadUnderTheirShownNames) {
    auto rows = RunCli(Base("ISO-8859-1", {"ls"}));
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(Names(rows.out), (std::set<std::string>{"caf\u00e9.txt", "d\u00e9j\u00e0",
                                                      "na\u00c3\u00afve.txt", "plain.txt"}));
    auto inside = RunCli(Base("ISO-8859-1", {"ls", "d\u00e9j\u00e0"}));
    ASSERT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(Names(inside.out), (std::set<std::string>{"r\u00e9sum\u00e9.txt"}));

    test::TempDir local;
    auto get = RunCli(Base(
        "ISO-8859-1", {"get", "caf\u00e9.txt", "d\u00e9j\u00e0", "-o", local.Path().string()}));
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadFile(local.Path() / "caf\u00e9.txt"), "latin one");
    EXPECT_EQ(ReadFile(local.Path() / "d\u00e9j\u00e0" / "r\u00e9sum\u00e9.txt"), "cv");
    EXPECT_EQ(DiskNames(local.Path()), (std::set<std::string>{"caf\u00e9.txt", "d\u00e9j\u00e0"}));
}

// Auto: a UTF-8 name stays as it is, a name that is not UTF-8 shows as ISO-8859-1; both are found
// as typed and arrive under their shown names.
TEST_F(CharsetAgainstServer, AutoShowsEachNameAsWellAsItCan) {
    auto rows = RunCli(Base(nullptr, {"ls"}));
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(Names(rows.out), (std::set<std::string>{"caf\u00e9.txt", "d\u00e9j\u00e0",
                                                      "na\u00efve.txt", "plain.txt"}));
    test::TempDir local;
    auto get = RunCli(
        Base("Auto", {"get", "na\u00efve.txt", "caf\u00e9.txt", "-o", local.Path().string()}));
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadFile(local.Path() / "na\u00efve.txt"), "utf-8 on disk");
    EXPECT_EQ(ReadFile(local.Path() / "caf\u00e9.txt"), "latin one");
}

TEST_F(CharsetAgainstServer, TypedNamesReachTheServersBytes) {
    const fs::path root = server_->Root();
    const auto latin1 = [&](std::vector<std::string> command) {
        return RunCli(Base("ISO-8859-1", std::move(command)));
    };
    auto made = latin1({"mkdir", "\u00e9t\u00e9"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(fs::is_directory(root / "\xe9t\xe9"));
    auto renamed = latin1({"rename", "caf\u00e9.txt", "th\u00e9.txt"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(ReadFile(root / "th\xe9.txt"), "latin one");
    EXPECT_FALSE(fs::exists(root / "caf\xe9.txt"));
    EXPECT_EQ(latin1({"chmod", "600", "th\u00e9.txt"}).status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((root / "th\xe9.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto removed = latin1({"rm", "th\u00e9.txt", "d\u00e9j\u00e0/r\u00e9sum\u00e9.txt"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(root / "th\xe9.txt"));
    EXPECT_TRUE(fs::is_empty(root / "d\xe9j\xe0"));

    test::TempDir local;
    WriteFile(local.Path() / "cr\u00e8me" / "br\u00fbl\u00e9e.txt", "dessert");
    auto put = latin1({"put", (local.Path() / "cr\u00e8me").string(), "-d", "\u00e9t\u00e9"});
    EXPECT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(ReadFile(root / "\xe9t\xe9" / "cr\xe8me" /
                       "br\xfbl\xe9"
                       "e.txt"),
              "dessert");
}

// A character ISO-8859-1 cannot write: the command fails saying so, and the server hears nothing
// of the name (nothing is made, and an upload leaves the folder as it was).
TEST_F(CharsetAgainstServer, ANameTheSetCannotWriteIsNotSent) {
    const fs::path root = server_->Root();
    const std::set<std::string> before = DiskNames(root);
    auto made = RunCli(Base("ISO-8859-1", {"mkdir", "\u65e5\u672c"}));
    EXPECT_EQ(made.status, 1);
    EXPECT_NE(made.err.find("\"\u65e5\u672c\" cannot be written in the server's character set "
                            "(ISO-8859-1); nothing was sent."),
              std::string::npos)
        << made.err;
    auto renamed = RunCli(Base("ISO-8859-1", {"rename", "plain.txt", "\u20ac.txt"}));
    EXPECT_EQ(renamed.status, 1);
    EXPECT_TRUE(fs::exists(root / "plain.txt"));

    test::TempDir local;
    WriteFile(local.Path() / "\u65e5\u672c.txt", "x");
    WriteFile(local.Path() / "ok \u00e9.txt", "fine");
    auto put = RunCli(Base("ISO-8859-1", {"put", (local.Path() / "\u65e5\u672c.txt").string(),
                                          (local.Path() / "ok \u00e9.txt").string()}));
    EXPECT_EQ(put.status, 1);
    EXPECT_NE(put.err.find("failed: \u65e5\u672c.txt"), std::string::npos) << put.err;
    std::set<std::string> after = before;
    after.insert("ok \xe9.txt");
    EXPECT_EQ(DiskNames(root), after);
    // Under UTF-8 the same name goes as it is.
    EXPECT_EQ(RunCli(Base("UTF-8", {"mkdir", "\u65e5\u672c"})).status, 0);
    EXPECT_TRUE(fs::is_directory(root / "\u65e5\u672c"));
}

}  // namespace
}  // namespace kovra::cli
