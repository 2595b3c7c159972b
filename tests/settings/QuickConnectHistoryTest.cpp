/*
 * Tests the quick-connect history, kept as an encrypted XML file "qc.dat" in a data folder: saving
 * a login from the bar, listing the saved hosts, and filling the bar back from a host. The helpers
 * call the library with the shared test key and turn failures into non-fatal checks, so each test
 * can go on with plain values. Tests either save through the real API or write the file by hand
 * (raw text or XmlDocument) to stand in for older or damaged entries. They then read it back both
 * through the API and as XML to check the stored layout. Each test uses its own TempFolder, so
 * nothing carries between tests.
 */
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

// Returns the hosts in file order; a load failure is recorded as a failed check and the test goes
// on with the Result's value.
Hosts LoadHosts(const fs::path& folder) {
    Result<Hosts> hosts = LoadQuickConnectHosts(folder, SharedKey());
    EXPECT_TRUE(hosts.Ok()) << hosts.status.Message();
    return hosts.value;
}

// Also demands that no warning was raised, so tests that expect warnings call FillFromQuickConnect
// directly; an empty optional means no entry matched.
std::optional<QuickConnectFields> Fill(const fs::path& folder, const std::string& host) {
    QuickConnectFill found = FillFromQuickConnect(folder, host, SharedKey());
    EXPECT_TRUE(found.Ok()) << found.status.Message();
    EXPECT_TRUE(found.warnings.empty()) << found.warnings.front();
    return found.value;
}

// Uses the same shared key the library reads with, so hand-written files decrypt as if
// SaveQuickConnect had written them.
std::string Encrypted(const std::string& text) {
    Result<std::string> encrypted = EncryptText(SharedKey(), text);
    EXPECT_TRUE(encrypted.Ok()) << encrypted.status.Message();
    return encrypted.value;
}

// The filled values; when nothing was filled, a failure and empty values, so that one missing
// entry fails its check instead of ending the whole suite.
QuickConnectFields Filled(const fs::path& folder, const std::string& host) {
    const std::optional<QuickConnectFields> found = Fill(folder, host);
    EXPECT_TRUE(found.has_value()) << "nothing filled for " << host;
    return found.value_or(QuickConnectFields{});
}

// The key defaults to the shared one; passing another key writes entries that the default reader
// cannot decrypt.
QuickConnectSaved Save(const fs::path& folder, const QuickConnectFields& bar,
                       const ExchangeKey& key = SharedKey()) {
    Result<QuickConnectSaved> saved = SaveQuickConnect(folder, bar, key);
    EXPECT_TRUE(saved.Ok()) << saved.status.Message();
    return saved.value;
}

TEST(QuickConnectHistory, TheFirstLoginMakesOneEncryptedEntry) {
    const TempFolder data;
    // A fresh folder with no file lists nothing, and the check inside LoadHosts shows this is not
    // an error.
    EXPECT_TRUE(LoadHosts(data.Path()).empty());
    const QuickConnectFields bar{"ftp.example.com", "alice", "secret", "21",
                                 Encryption::kExplicitRequired};
    // The first save creates the file and reports an append.
    EXPECT_EQ(Save(data.Path(), bar), QuickConnectSaved::kAppended);
    EXPECT_EQ(LoadHosts(data.Path()), Hosts{"ftp.example.com"});

    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "qc.dat").Ok());
    const XmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.Name(), "sites");
    ASSERT_EQ(root.ChildCount(), 1u);
    const XmlElement entry = root.Child(0);
    EXPECT_EQ(entry.Name(), "site");
    // The element order is fixed; Encryption is stored as its name in text, and the ProtocolType
    // of a bar that leaves the protocol at its default is stored as "0".
    const char* names[] = {"Host", "Username", "Password", "Port", "Encryption", "ProtocolType"};
    const std::string plain[] = {bar.host, bar.username,        bar.password,
                                 bar.port, "EXPLICIT_REQUIRED", "0"};
    ASSERT_EQ(entry.ChildCount(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(entry.Child(i).Name(), names[i]);
        const std::string stored = entry.ValueOrEmpty(names[i]);
        // Every element stores the same length, whether it holds a two-character port or a full
        // host, so the stored size tells nothing about the value's length.
        EXPECT_EQ(stored.size(), 172u) << names[i];
        EXPECT_EQ(DecryptText(SharedKey(), stored), plain[i]);
    }
    // Neither the host nor the encryption name appears anywhere in the file in the clear.
    EXPECT_EQ(ReadFile(data / "qc.dat").find("ftp.example.com"), std::string::npos);
    EXPECT_EQ(ReadFile(data / "qc.dat").find("EXPLICIT"), std::string::npos);
    // A round trip fills back exactly the fields that were saved.
    EXPECT_EQ(Fill(data.Path(), bar.host), bar);
}

TEST(QuickConnectHistory, EachEntryRemembersItsEncryption) {
    const TempFolder data;
    const Encryption choices[] = {Encryption::kPlain, Encryption::kExplicitIfOffered,
                                  Encryption::kExplicitRequired, Encryption::kImplicit};
    for (const Encryption choice : choices) {
        // Each choice gets its own host, named from the enumerator's integer value, so the four
        // saves make four separate entries.
        const std::string host = "h" + std::to_string(static_cast<int>(choice));
        Save(data.Path(), {host, "u", "p", "990", choice});
    }
    for (const Encryption choice : choices) {
        const std::string host = "h" + std::to_string(static_cast<int>(choice));
        EXPECT_EQ(Filled(data.Path(), host).encryption, choice) << host;
        // The port is kept alongside each encryption choice.
        EXPECT_EQ(Filled(data.Path(), host).port, "990") << host;
    }
    // A later login with another choice replaces the entry's.
    EXPECT_EQ(Save(data.Path(), {"h3", "u", "p", "21", Encryption::kExplicitIfOffered}),
              QuickConnectSaved::kUpdated);
    // The fill reads the replaced choice, not the one first saved under "h3".
    EXPECT_EQ(Filled(data.Path(), "h3").encryption, Encryption::kExplicitIfOffered);
}

// An entry written before the bar had the choice has no "Encryption": it fills as plain, as it
// connected then, and its next login adds the element.
TEST(QuickConnectHistory, AnEntryWithoutEncryptionFillsPlain) {
    const TempFolder data;
    // Writes the older four-element layout by hand, each value encrypted with the shared key.
    WriteFile(data / "qc.dat", "<?xml version=\"1.0\"?><sites><site><Host>" + Encrypted("h") +
                                   "</Host><Username>" + Encrypted("u") + "</Username><Password>" +
                                   Encrypted("p") + "</Password><Port>" + Encrypted("21") +
                                   "</Port></site></sites>");
    // A missing Encryption element fills as plain without a warning, because Fill checks that none
    // was raised; a value that is present but unreadable goes the other way (see the next test).
    EXPECT_EQ(Fill(data.Path(), "h"),
              (QuickConnectFields{"h", "u", "p", "21", Encryption::kPlain}));

    // Saving over the old entry counts as an update, and the rewrite gives it all six elements.
    EXPECT_EQ(Save(data.Path(), {"h", "u", "p", "990", Encryption::kImplicit}),
              QuickConnectSaved::kUpdated);
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "qc.dat").Ok());
    const XmlElement entry = doc.DocumentElement().Child(0);
    EXPECT_EQ(entry.ChildCount(), 6u);
    EXPECT_EQ(DecryptText(SharedKey(), entry.ValueOrEmpty("Encryption")), "IMPLICIT");
    EXPECT_EQ(Filled(data.Path(), "h").encryption, Encryption::kImplicit);
}

// Each entry fills the protocol it connected with; an entry written before the bar had the choice
// fills as FTP and gets the element at its next login; a protocol that names none (or does not
// decrypt) fills as FTP and is reported.
TEST(QuickConnectHistory, EachEntryRemembersItsProtocol) {
    const TempFolder data;
    Save(data.Path(), {"sftp.example.com", "u", "p", "22", Encryption::kPlain, Protocol::kSftp});
    Save(data.Path(), {"ftp.example.com", "u", "p", "21", Encryption::kPlain, Protocol::kFtp});
    EXPECT_EQ(Filled(data.Path(), "sftp.example.com").protocol, Protocol::kSftp);
    EXPECT_EQ(Filled(data.Path(), "sftp.example.com").port, "22");
    EXPECT_EQ(Filled(data.Path(), "ftp.example.com").protocol, Protocol::kFtp);
    // Changing both the protocol and the port of a saved host updates that entry in place.
    EXPECT_EQ(Save(data.Path(),
                   {"ftp.example.com", "u", "p", "2222", Encryption::kPlain, Protocol::kSftp}),
              QuickConnectSaved::kUpdated);
    EXPECT_EQ(Filled(data.Path(), "ftp.example.com").protocol, Protocol::kSftp);

    struct Case {
        const char* name;
        std::optional<std::string> stored;  // nothing: no element
        std::string problem;                // as the warning tells it; empty: none
    };
    const Case cases[] = {
        {"older entry", std::nullopt, ""},
        {"unknown text", Encrypted("sftp"), "is not known: \"sftp\""},
        {"stored in the clear", "1", "does not decrypt"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so no case sees another's entry.
        const TempFolder old;
        std::string entry = "<Host>" + Encrypted("h") + "</Host><Username>" + Encrypted("u") +
                            "</Username><Password>" + Encrypted("p") + "</Password><Port>" +
                            Encrypted("22") + "</Port>";
        // The "older entry" case leaves the element out entirely.
        if (c.stored) {
            entry += "<ProtocolType>" + *c.stored + "</ProtocolType>";
        }
        // Unlike the file written further up, this one has no XML declaration, and the fill is
        // still expected to succeed.
        WriteFile(old / "qc.dat", "<sites><site>" + entry + "</site></sites>");
        // Called directly, since Fill would fail on the warnings these cases expect.
        const QuickConnectFill found = FillFromQuickConnect(old.Path(), "h", SharedKey());
        ASSERT_TRUE(found.Ok()) << c.name;
        ASSERT_TRUE(found.value.has_value()) << c.name;
        EXPECT_EQ(*found.value,
                  (QuickConnectFields{"h", "u", "p", "22", Encryption::kPlain, Protocol::kFtp}))
            << c.name;
        // For "unknown text" the expected warning reads: the file path, then ": \"ProtocolType\"
        // is not known: \"sftp\"; taken as FTP". The decrypted text is quoted, and a protocol name
        // written as text is not a known stored value.
        const std::vector<std::string> warnings =
            c.problem.empty()
                ? std::vector<std::string>{}
                : std::vector<std::string>{(old / "qc.dat").string() + ": \"ProtocolType\" " +
                                           c.problem + "; taken as FTP"};
        EXPECT_EQ(found.warnings, warnings) << c.name;
    }
}

// A stored choice that names none (or does not decrypt) is reported and fills as "Require
// explicit TLS": taking it for plain could send the password in the clear.
TEST(QuickConnectHistory, AnUnknownEncryptionFillsRequiredAndIsReported) {
    struct Case {
        const char* name;
        std::string stored;
        std::string problem;  // as the warning tells it
    };
    // Names must match exactly: "implicit" in lower case is rejected, although "IMPLICIT" fills as
    // implicit in the test further up.
    const Case cases[] = {
        {"unknown text", Encrypted("TLS"), "is not known: \"TLS\""},
        {"lower case", Encrypted("implicit"), "is not known: \"implicit\""},
        {"stored in the clear", "IMPLICIT", "does not decrypt"},
    };
    for (const Case& c : cases) {
        const TempFolder data;
        // Saves a valid entry, then overwrites only its Encryption element through XmlDocument, so
        // every other element stays valid.
        Save(data.Path(), {"h", "u", "p", "21", Encryption::kPlain});
        XmlDocument doc;
        ASSERT_TRUE(doc.Load(data / "qc.dat").Ok());
        doc.DocumentElement().Child(0).SetValue("Encryption", c.stored);
        ASSERT_TRUE(doc.Save(data / "qc.dat").Ok());

        const QuickConnectFill found = FillFromQuickConnect(data.Path(), "h", SharedKey());
        ASSERT_TRUE(found.Ok()) << c.name;
        ASSERT_TRUE(found.value.has_value()) << c.name;
        // The fallback is "Require explicit TLS" even though the entry was saved as plain, because
        // the bad value does not show what it was.
        EXPECT_EQ(*found.value,
                  (QuickConnectFields{"h", "u", "p", "21", Encryption::kExplicitRequired}))
            << c.name;
        // Unlike the protocol warning, this one names the fallback by its stored name in quotes.
        EXPECT_EQ(found.warnings,
                  std::vector<std::string>{(data / "qc.dat").string() + ": \"Encryption\" " +
                                           c.problem + "; taken as \"EXPLICIT_REQUIRED\""})
            << c.name;
    }
}

TEST(QuickConnectHistory, TheSameHostAgainReplacesItsEntry) {
    const TempFolder data;
    // Encryption and protocol are left at their defaults in these bars.
    Save(data.Path(), {"ftp.example.com", "alice", "secret", "21"});
    Save(data.Path(), {"other.example.com", "carol", "c", "21"});
    EXPECT_EQ(Save(data.Path(), {"ftp.example.com", "bob", "other", "2121"}),
              QuickConnectSaved::kUpdated);
    // The updated entry keeps its place ahead of the other host rather than moving to the end.
    EXPECT_EQ(LoadHosts(data.Path()), (Hosts{"ftp.example.com", "other.example.com"}));
    EXPECT_EQ(Fill(data.Path(), "ftp.example.com"),
              (QuickConnectFields{"ftp.example.com", "bob", "other", "2121"}));
}

// Host matching is case-sensitive, so these two saves append two entries.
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
    // Every proper prefix, from one character up to one short of the whole host, fills nothing, so
    // there is no prefix matching.
    for (std::size_t length = 1; length < host.size(); ++length) {
        EXPECT_EQ(Fill(data.Path(), host.substr(0, length)), std::nullopt) << length;
    }
    EXPECT_EQ(Fill(data.Path(), host),
              (QuickConnectFields{"ftp.example.com", "alice", "secret", "2121"}));
    // A longer host that starts with the saved one also matches nothing.
    EXPECT_EQ(Fill(data.Path(), host + "x"), std::nullopt);
}

TEST(QuickConnectHistory, AnEmptyHostLooksNothingUp) {
    const TempFolder data;
    // With an empty host the lookup returns Ok with nothing, without reading this broken file; the
    // last check proves that a real lookup does read it and fails.
    WriteFile(data / "qc.dat", "<sites><site>");  // would be reported if it were read
    const QuickConnectFill found = FillFromQuickConnect(data.Path(), "", SharedKey());
    EXPECT_TRUE(found.Ok());
    EXPECT_EQ(found.value, std::nullopt);
    EXPECT_FALSE(FillFromQuickConnect(data.Path(), "h", SharedKey()).Ok());
}

TEST(QuickConnectHistory, WithSeveralMatchesTheLastFillsAndTheFirstIsUpdated) {
    const TempFolder data;
    XmlDocument doc;
    // Built by hand because Save never produces two entries for one host.
    XmlElement root = doc.AddDocumentElement("sites");
    for (const char* user : {"first", "second"}) {
        XmlElement entry = root.AddChild("site");
        entry.AddChild("Host").SetText(Encrypted("h"));
        entry.AddChild("Username").SetText(Encrypted(user));
        entry.AddChild("Password").SetText(Encrypted("p"));
        entry.AddChild("Port").SetText(Encrypted("21"));
    }
    ASSERT_TRUE(doc.Save(data / "qc.dat").Ok());
    // When several entries match, the fill takes the last.
    EXPECT_EQ(Filled(data.Path(), "h").username, "second");

    // The save updates the first match and leaves the second, so a fill afterwards still gives
    // "second".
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
    // Writes the entry under a different key, so its values cannot be decrypted with the shared
    // key.
    Save(data.Path(), {"ftp.example.com", "alice", "secret", "21"}, other.Key());
    // An entry that does not decrypt is still listed, with an empty host, and keeps its place.
    EXPECT_EQ(LoadHosts(data.Path()), Hosts{""});
    EXPECT_EQ(Fill(data.Path(), "ftp.example.com"), std::nullopt);

    // Its host cannot be read, so it cannot match, and the save appends a new entry while keeping
    // the unreadable one.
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
    EXPECT_EQ(entry.ChildCount(), 6u);
    // Empty values are written as elements with no text, so Value gives nothing rather than an
    // encrypted empty string, and all six elements are still present.
    EXPECT_EQ(entry.Value("Username"), std::nullopt);
    EXPECT_EQ(entry.Value("Password"), std::nullopt);
    EXPECT_EQ(entry.Value("Port"), std::nullopt);
    // The fill turns the empty elements back into empty strings.
    EXPECT_EQ(Fill(data.Path(), "h"), (QuickConnectFields{"h", "", "", ""}));
}

TEST(QuickConnectHistory, AnEntryWithoutHostIsListedEmptyAndKept) {
    const TempFolder data;
    // An entry with no Host element, and an unencrypted Username, lists as an empty host.
    WriteFile(data / "qc.dat", "<sites><site><Username>x</Username></site></sites>");
    EXPECT_EQ(LoadHosts(data.Path()), Hosts{""});
    // The save appends after the hostless entry and keeps it.
    EXPECT_EQ(Save(data.Path(), {"h", "u", "p", "21"}), QuickConnectSaved::kAppended);
    EXPECT_EQ(LoadHosts(data.Path()), (Hosts{"", "h"}));
}

TEST(QuickConnectHistory, AValueThatCannotBeEncryptedWritesNothing) {
    const TempFolder data;
    // A 1000-character password is longer than EncryptText accepts, so the save must fail.
    const QuickConnectFields tooLong{"h", "u", std::string(1000, 'p'), "21"};
    Result<QuickConnectSaved> saved = SaveQuickConnect(data.Path(), tooLong, SharedKey());
    EXPECT_EQ(saved.status.Message(), "Failed to encrypt string");
    // A failed save into an empty folder creates no file.
    EXPECT_FALSE(fs::exists(data / "qc.dat"));

    Save(data.Path(), {"h", "u", "p", "21"});
    const std::string before = ReadFile(data / "qc.dat");
    // A failed save over an existing file leaves it byte for byte as it was, with not even a
    // partial entry written.
    saved = SaveQuickConnect(data.Path(), tooLong, SharedKey());
    EXPECT_EQ(saved.status.Message(), "Failed to encrypt string");
    EXPECT_EQ(ReadFile(data / "qc.dat"), before);
}

}  // namespace
}  // namespace kovra
