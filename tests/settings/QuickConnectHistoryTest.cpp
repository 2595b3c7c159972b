#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/QuickConnectHistory.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::SharedKey;
using test::TempFolder;
using test::TestKeyStore;
using test::WriteFile;
using Hosts = std::vector<std::string>;

Hosts LoadHosts(const fs::path& folder) {
    Result<Hosts> hosts = LoadQuickConnectHosts(folder, SharedKey());
    EXPECT_TRUE(hosts.Ok()) << hosts.status.Message();
    return hosts.value;
}

std::optional<QuickConnectFields> Fill(const fs::path& folder, const std::string& host) {
    Result<std::optional<QuickConnectFields>> found =
        FillFromQuickConnect(folder, host, SharedKey());
    EXPECT_TRUE(found.Ok()) << found.status.Message();
    return found.value;
}

// The filled values; when nothing was filled, a failure and empty values, so that one missing
// entry fails its check instead of ending the whole suite.
QuickConnectFields Filled(const fs::path& folder, const std::string& host) {
    const std::optional<QuickConnectFields> found = Fill(folder, host);
    EXPECT_TRUE(found.has_value()) << "nothing filled for " << host;
    return found.value_or(QuickConnectFields{});
}

QuickConnectSaved Save(const fs::path& folder, const QuickConnectFields& bar,
                       const ExchangeKey& key = SharedKey()) {
    Result<QuickConnectSaved> saved = SaveQuickConnect(folder, bar, key);
    EXPECT_TRUE(saved.Ok()) << saved.status.Message();
    return saved.value;
}

TEST(QuickConnectHistory, TheFirstLoginMakesOneEncryptedEntry) {
    const TempFolder data;
    EXPECT_TRUE(LoadHosts(data.Path()).empty());
    const QuickConnectFields bar{"ftp.example.com", "alice", "secret", "21"};
    EXPECT_EQ(Save(data.Path(), bar), QuickConnectSaved::kAppended);
    EXPECT_EQ(LoadHosts(data.Path()), Hosts{"ftp.example.com"});

    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "qc.dat").Ok());
    const XmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.Name(), "sites");
    ASSERT_EQ(root.ChildCount(), 1u);
    const XmlElement entry = root.Child(0);
    EXPECT_EQ(entry.Name(), "site");
    const char* names[] = {"Host", "Username", "Password", "Port"};
    const std::string plain[] = {bar.host, bar.username, bar.password, bar.port};
    ASSERT_EQ(entry.ChildCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entry.Child(i).Name(), names[i]);
        const std::string stored = entry.ValueOrEmpty(names[i]);
        EXPECT_EQ(stored.size(), 172u) << names[i];
        EXPECT_EQ(DecryptText(SharedKey(), stored), plain[i]);
    }
    EXPECT_EQ(ReadFile(data / "qc.dat").find("ftp.example.com"), std::string::npos);
}

TEST(QuickConnectHistory, TheSameHostAgainReplacesItsEntry) {
    const TempFolder data;
    Save(data.Path(), {"ftp.example.com", "alice", "secret", "21"});
    Save(data.Path(), {"other.example.com", "carol", "c", "21"});
    EXPECT_EQ(Save(data.Path(), {"ftp.example.com", "bob", "other", "2121"}),
              QuickConnectSaved::kUpdated);
    EXPECT_EQ(LoadHosts(data.Path()), (Hosts{"ftp.example.com", "other.example.com"}));
    EXPECT_EQ(Fill(data.Path(), "ftp.example.com"),
              (QuickConnectFields{"ftp.example.com", "bob", "other", "2121"}));
}

TEST(QuickConnectHistory, HostsThatDifferInLetterCaseAreTwoEntries) {
    const TempFolder data;
    Save(data.Path(), {"FTP.example.com", "upper", "u", "21"});
    EXPECT_EQ(Save(data.Path(), {"ftp.example.com", "lower", "l", "21"}),
              QuickConnectSaved::kAppended);
    EXPECT_EQ(LoadHosts(data.Path()), (Hosts{"FTP.example.com", "ftp.example.com"}));
    EXPECT_EQ(Filled(data.Path(), "FTP.example.com").username, "upper");
    EXPECT_EQ(Filled(data.Path(), "ftp.example.com").username, "lower");
}

TEST(QuickConnectHistory, OnlyTheWholeHostFillsTheBar) {
    const TempFolder data;
    Save(data.Path(), {"ftp.example.com", "alice", "secret", "2121"});
    const std::string host = "ftp.example.com";
    for (std::size_t length = 1; length < host.size(); ++length) {
        EXPECT_EQ(Fill(data.Path(), host.substr(0, length)), std::nullopt) << length;
    }
    EXPECT_EQ(Fill(data.Path(), host),
              (QuickConnectFields{"ftp.example.com", "alice", "secret", "2121"}));
    EXPECT_EQ(Fill(data.Path(), host + "x"), std::nullopt);
}

TEST(QuickConnectHistory, AnEmptyHostLooksNothingUp) {
    const TempFolder data;
    WriteFile(data / "qc.dat", "<sites><site>");  // would be reported if it were read
    const Result<std::optional<QuickConnectFields>> found =
        FillFromQuickConnect(data.Path(), "", SharedKey());
    EXPECT_TRUE(found.Ok());
    EXPECT_EQ(found.value, std::nullopt);
    EXPECT_FALSE(FillFromQuickConnect(data.Path(), "h", SharedKey()).Ok());
}

TEST(QuickConnectHistory, WithSeveralMatchesTheLastFillsAndTheFirstIsUpdated) {
    const TempFolder data;
    auto encrypted = [](const std::string& text) { return EncryptText(SharedKey(), text).value; };
    XmlDocument doc;
    XmlElement root = doc.AddDocumentElement("sites");
    for (const char* user : {"first", "second"}) {
        XmlElement entry = root.AddChild("site");
        entry.AddChild("Host").SetText(encrypted("h"));
        entry.AddChild("Username").SetText(encrypted(user));
        entry.AddChild("Password").SetText(encrypted("p"));
        entry.AddChild("Port").SetText(encrypted("21"));
    }
    ASSERT_TRUE(doc.Save(data / "qc.dat").Ok());
    EXPECT_EQ(Filled(data.Path(), "h").username, "second");

    EXPECT_EQ(Save(data.Path(), {"h", "third", "p", "21"}), QuickConnectSaved::kUpdated);
    ASSERT_TRUE(doc.Load(data / "qc.dat").Ok());
    EXPECT_EQ(DecryptText(SharedKey(), doc.DocumentElement().Child(0).ValueOrEmpty("Username")),
              "third");
    EXPECT_EQ(DecryptText(SharedKey(), doc.DocumentElement().Child(1).ValueOrEmpty("Username")),
              "second");
}

TEST(QuickConnectHistory, EntriesThatDoNotDecryptMatchNothing) {
    const TempFolder data;
    const TestKeyStore other;
    Save(data.Path(), {"ftp.example.com", "alice", "secret", "21"}, other.Key());
    EXPECT_EQ(LoadHosts(data.Path()), Hosts{""});
    EXPECT_EQ(Fill(data.Path(), "ftp.example.com"), std::nullopt);

    EXPECT_EQ(Save(data.Path(), {"ftp.example.com", "bob", "b", "21"}),
              QuickConnectSaved::kAppended);
    EXPECT_EQ(LoadHosts(data.Path()), (Hosts{"", "ftp.example.com"}));
    EXPECT_EQ(Filled(data.Path(), "ftp.example.com").username, "bob");
}

TEST(QuickConnectHistory, EmptyFieldsGiveEmptyElements) {
    const TempFolder data;
    Save(data.Path(), {"h", "", "", ""});
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "qc.dat").Ok());
    const XmlElement entry = doc.DocumentElement().Child(0);
    EXPECT_EQ(entry.ChildCount(), 4u);
    EXPECT_EQ(entry.Value("Username"), std::nullopt);
    EXPECT_EQ(entry.Value("Password"), std::nullopt);
    EXPECT_EQ(entry.Value("Port"), std::nullopt);
    EXPECT_EQ(Fill(data.Path(), "h"), (QuickConnectFields{"h", "", "", ""}));
}

TEST(QuickConnectHistory, AnEntryWithoutHostIsListedEmptyAndKept) {
    const TempFolder data;
    WriteFile(data / "qc.dat", "<sites><site><Username>x</Username></site></sites>");
    EXPECT_EQ(LoadHosts(data.Path()), Hosts{""});
    EXPECT_EQ(Save(data.Path(), {"h", "u", "p", "21"}), QuickConnectSaved::kAppended);
    EXPECT_EQ(LoadHosts(data.Path()), (Hosts{"", "h"}));
}

TEST(QuickConnectHistory, AValueThatCannotBeEncryptedWritesNothing) {
    const TempFolder data;
    const QuickConnectFields tooLong{"h", "u", std::string(1000, 'p'), "21"};
    Result<QuickConnectSaved> saved = SaveQuickConnect(data.Path(), tooLong, SharedKey());
    EXPECT_EQ(saved.status.Message(), "Failed to encrypt string");
    EXPECT_FALSE(fs::exists(data / "qc.dat"));

    Save(data.Path(), {"h", "u", "p", "21"});
    const std::string before = ReadFile(data / "qc.dat");
    saved = SaveQuickConnect(data.Path(), tooLong, SharedKey());
    EXPECT_EQ(saved.status.Message(), "Failed to encrypt string");
    EXPECT_EQ(ReadFile(data / "qc.dat"), before);
}

}  // namespace
}  // namespace kovra
