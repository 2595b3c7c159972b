/*
 * Exercises the site store end to end through a real sites.dat in a temporary folder. Each test
 * writes with AppendSite, UpdateSite or DeleteSite, or writes XML by hand with WriteFile. It then
 * reads back with LoadSites and checks both the SiteRecord values and the raw XML through
 * XmlDocument. Passwords are encrypted with the key from SharedKey, one key store made once per
 * test binary, so later loads and DecryptText must use that same key. Load fails a test on any
 * error or warning, so tests that expect warnings call LoadSites directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/SiteStore.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::SharedKey;
using test::TempFolder;
using test::TestKeyStore;
using test::WriteFile;

// Builds values whose texts all derive from the label, e.g. "a" gives host "a.example.com",
// username "user-a" and password "pw-a", so tests can tell sites apart by any column. Port is
// fixed at "21", and every other field keeps its SiteValues default.
SiteValues Site(const std::string& label) {
    SiteValues values;
    values.label = label;
    values.host = label + ".example.com";
    values.username = "user-" + label;
    values.password = "pw-" + label;
    values.port = "21";
    return values;
}

// Picks one string member of each record, chosen by pointer to member such as &SiteRecord::id, in
// file order, so a whole column compares in one EXPECT_EQ.
std::vector<std::string> Column(const std::vector<SiteRecord>& sites,
                                std::string SiteRecord::*field) {
    std::vector<std::string> texts;
    for (const SiteRecord& site : sites) {
        texts.push_back(site.*field);
    }
    return texts;
}

using Texts = std::vector<std::string>;

// Expects a clean load with the shared key: a failed status or any warning fails the test, though
// the sites are still returned for further checks.
std::vector<SiteRecord> Load(const fs::path& folder) {
    SiteList list = LoadSites(folder, SharedKey());
    EXPECT_TRUE(list.report.Ok()) << list.report.status.Message();
    EXPECT_TRUE(list.report.warnings.empty());
    return list.sites;
}

// The names of a stored site's children, in file order.
Texts ChildNames(const fs::path& file, std::size_t site) {
    // Reads the file directly rather than through LoadSites, so the order the elements were
    // written in is checked, not only their values. site indexes all of the root's children, not
    // only site elements.
    XmlDocument doc;
    EXPECT_TRUE(doc.Load(file).Ok());
    const XmlElement element = doc.DocumentElement().Child(site);
    Texts names;
    for (std::size_t i = 0; i < element.ChildCount(); ++i) {
        names.push_back(element.Child(i).Name());
    }
    return names;
}

// With no sites.dat, a load yields nothing and does not create the file; the first append creates
// it and gives the site ID "0".
TEST(SiteStore, WithoutAFileThereAreNoSitesAndTheFirstAddCreatesIt) {
    const TempFolder data;
    EXPECT_TRUE(Load(data.Path()).empty());
    EXPECT_FALSE(fs::exists(data / "sites.dat"));

    ASSERT_TRUE(AppendSite(data.Path(), Site("first"), SharedKey()).Ok());
    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].id, "0");
    EXPECT_TRUE(sites[0].IsSite());
    // Pins the order a new site's elements are written in, including elements for every choice
    // left at its default, such as Encryption and KeyFile.
    EXPECT_EQ(ChildNames(data / "sites.dat", 0),
              (Texts{"Label", "Host", "ID", "Username", "Password", "Comments", "ProtocolType",
                     "ConnectionType", "TransferType", "Port", "DefaultRemoteFolder",
                     "DefaultLocalFolder", "AuthenticationType", "Encryption", "CharacterSet",
                     "KeyFile"}));
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "sites.dat").Ok());
    EXPECT_EQ(doc.DocumentElement().Name(), "sites");
    EXPECT_EQ(doc.DocumentElement().Child(0).Name(), "site");
    const std::string stored = doc.DocumentElement().Child(0).ValueOrEmpty("Password");
    EXPECT_EQ(stored.size(), 172u);  // one encrypted block, not the password
    // Only the same key turns the stored text back into the password.
    EXPECT_EQ(DecryptText(SharedKey(), stored), "pw-first");
}

// Texts with XML metacharacters, a CDATA terminator, non-ASCII letters, tabs and mixed line
// endings must come back byte for byte. The choice enums come back as their stored texts, e.g.
// kFtp as "0", kPassive as "PASSIVE" and kAscii as "A".
TEST(SiteStore, ASiteReadsBackAsItWasWritten) {
    const TempFolder data;
    SiteValues values;
    values.label = "Work <server> & \"co\"";
    values.host = "ftp.example.com";
    values.username = "jörg";
    values.password = "p@ss word\twith <xml> & ]]>";
    // Lone carriage returns and CR LF pairs must survive, though an XML parser turns both into a
    // plain line feed unless they are written as character references.
    values.comments = "two\r\nlines\nand a third\r";
    values.protocol = Protocol::kFtp;
    values.connection = ConnectionChoice::kPassive;
    values.transfer = TransferChoice::kAscii;
    values.port = "2121";
    values.defaultRemoteFolder = "/pub/incoming";
    values.defaultLocalFolder = "/home/u/Downloads dir";
    values.authentication = AuthenticationChoice::kRegular;
    values.charset = Charset::kWindows1250;
    ASSERT_TRUE(AppendSite(data.Path(), values, SharedKey()).Ok());

    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), 1u);
    // The whole record is compared at once, so any field not set here, such as keyFile, must load
    // as empty.
    SiteRecord expected;
    expected.id = "0";
    expected.label = values.label;
    expected.host = values.host;
    expected.port = "2121";
    expected.username = values.username;
    expected.password = values.password;
    expected.comments = values.comments;
    expected.protocolType = "0";
    expected.connectionType = "PASSIVE";
    expected.transferType = "A";
    expected.defaultRemoteFolder = values.defaultRemoteFolder;
    expected.defaultLocalFolder = values.defaultLocalFolder;
    expected.authenticationType = "0";
    // values.encryption was never set, so the default choice is stored and read as "PLAIN".
    expected.encryption = "PLAIN";
    expected.charset = "Windows-1250";
    EXPECT_EQ(sites[0], expected);
}

// Each choice round-trips; a site stored before sites had the choice reads as plain, and a
// hand-edited text that names no choice is reported (a caller must not take it for plain).
TEST(SiteStore, EncryptionChoice) {
    const TempFolder data;
    const Encryption choices[] = {Encryption::kPlain, Encryption::kExplicitIfOffered,
                                  Encryption::kExplicitRequired, Encryption::kImplicit};
    // Appends one site per choice in order, so record i is checked against choices[i] and
    // texts[i].
    for (Encryption choice : choices) {
        SiteValues values = Site("s");
        values.encryption = choice;
        ASSERT_TRUE(AppendSite(data.Path(), values, SharedKey()).Ok());
    }
    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), std::size(choices));
    const char* texts[] = {"PLAIN", "EXPLICIT", "EXPLICIT_REQUIRED", "IMPLICIT"};
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(sites[i].encryption, texts[i]);
        EXPECT_EQ(EncryptionFromText(sites[i].encryption), choices[i]);
    }

    // Replaces the file by hand: the first site has no Encryption element at all, and the second
    // names a text that is no choice.
    WriteFile(data / "sites.dat",
              "<sites><site><Label>old</Label><Host>h</Host><ID>0</ID></site>"
              "<site><Label>odd</Label><Host>h</Host><ID>1</ID><Encryption>tls</Encryption>"
              "</site></sites>");
    const SiteList list = LoadSites(data.Path(), SharedKey());
    // An unknown choice is a warning, never a failed load.
    ASSERT_TRUE(list.report.Ok());
    ASSERT_EQ(list.sites.size(), 2u);
    EXPECT_EQ(EncryptionFromText(list.sites[0].encryption), Encryption::kPlain);
    // Unknown text maps to nullopt, not to kPlain, so a caller cannot mistake it for a plain
    // connection. The single warning names the element and the text.
    EXPECT_EQ(EncryptionFromText(list.sites[1].encryption), std::nullopt);
    ASSERT_EQ(list.report.warnings.size(), 1u);
    EXPECT_NE(list.report.warnings[0].find("\"Encryption\" is not known: \"tls\""),
              std::string::npos);
}

// Each protocol round-trips with its key file, through a real sites.dat; a site stored before
// the list had SFTP (no "ProtocolType", or "0", and no "KeyFile") reads as FTP without a key; a
// protocol that names none is reported; an edit adds the elements to such a site.
TEST(SiteStore, ProtocolAndKeyFile) {
    // storedProtocol is the raw ProtocolType text expected in the XML for that protocol.
    struct Case {
        Protocol protocol;
        std::string keyFile;
        const char* storedProtocol;
    };
    // The last case shows that a key file given with FTP is still written and read back, not
    // dropped.
    const Case cases[] = {
        {Protocol::kFtp, "", "0"},
        {Protocol::kSftp, "/home/u/.ssh/id_ed25519", "1"},
        {Protocol::kSftp, "", "1"},  // password or agent
        {Protocol::kFtp, "/home/u/keys/kept for SFTP", "0"},
    };
    const TempFolder data;
    for (const Case& c : cases) {
        SiteValues values = Site("s");
        values.protocol = c.protocol;
        values.keyFile = c.keyFile;
        ASSERT_TRUE(AppendSite(data.Path(), values, SharedKey()).Ok());
    }
    // The raw document is read alongside the records, so the stored texts are checked as well as
    // what LoadSites makes of them.
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "sites.dat").Ok());
    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), std::size(cases));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.DocumentElement().Child(i).ValueOrEmpty("ProtocolType"),
                  cases[i].storedProtocol);
        EXPECT_EQ(doc.DocumentElement().Child(i).ValueOrEmpty("KeyFile"), cases[i].keyFile);
        EXPECT_EQ(ProtocolFromType(sites[i].protocolType), cases[i].protocol);
        EXPECT_EQ(sites[i].keyFile, cases[i].keyFile);
    }

    // Three hand-written sites, none with KeyFile: one without ProtocolType, one with "0" and one
    // with a text that names no protocol.
    WriteFile(data / "sites.dat",
              "<?xml version=\"1.0\"?><sites><site><Label>old</Label><Host>h</Host><ID>0</ID>"
              "<Encryption>PLAIN</Encryption></site>"
              "<site><Label>zero</Label><Host>h</Host><ID>1</ID><ProtocolType>0</ProtocolType>"
              "</site>"
              "<site><Label>odd</Label><Host>h</Host><ID>2</ID><ProtocolType>ssh</ProtocolType>"
              "</site></sites>");
    const SiteList list = LoadSites(data.Path(), SharedKey());
    ASSERT_TRUE(list.report.Ok());
    ASSERT_EQ(list.sites.size(), 3u);
    // The first two sites both read as FTP with an empty key file.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ProtocolFromType(list.sites[i].protocolType), Protocol::kFtp);
        EXPECT_EQ(list.sites[i].keyFile, "");
    }
    // The unknown protocol text maps to nullopt rather than to FTP.
    EXPECT_EQ(ProtocolFromType(list.sites[2].protocolType), std::nullopt);
    ASSERT_EQ(list.report.warnings.size(), 1u);
    EXPECT_NE(list.report.warnings[0].find("\"ProtocolType\" is not known: \"ssh\""),
              std::string::npos)
        << list.report.warnings[0];

    SiteValues sftp = Site("edited");
    sftp.protocol = Protocol::kSftp;
    sftp.keyFile = "/keys/id";
    // Updating ID "0", the site with no ProtocolType, must add ProtocolType and KeyFile to it,
    // while site 1 is left without a key file.
    ASSERT_TRUE(UpdateSite(data.Path(), "0", sftp, SharedKey()).Ok());
    // Uses LoadSites rather than Load, because the site with "ssh" still produces a warning.
    const std::vector<SiteRecord> edited = LoadSites(data.Path(), SharedKey()).sites;
    ASSERT_EQ(edited.size(), 3u);
    EXPECT_EQ(edited[0].protocolType, "1");
    EXPECT_EQ(edited[0].keyFile, "/keys/id");
    EXPECT_EQ(edited[1].keyFile, "");
}

// Each set round-trips by its name; a site stored before sites had the choice reads as Auto, and
// so does a hand-edited name of no set, reported, while the rest of the file loads.
TEST(SiteStore, CharacterSetChoice) {
    const TempFolder data;
    // One site per offered set, labelled with the set's name, so sites[i] pairs with
    // OfferedCharsets()[i].
    for (Charset charset : OfferedCharsets()) {
        SiteValues values = Site(std::string(CharsetName(charset)));
        values.charset = charset;
        ASSERT_TRUE(AppendSite(data.Path(), values, SharedKey()).Ok());
    }
    std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), OfferedCharsets().size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(sites[i].charset, CharsetName(OfferedCharsets()[i]));
        EXPECT_EQ(StoredCharset(sites[i].charset), OfferedCharsets()[i]);
    }
    // Editing a site stored before the choice adds the element in place.
    SiteValues latin2 = Site("edited");
    latin2.charset = Charset::kLatin2;
    // Site 0 has no CharacterSet, site 1 names an unknown set, and site 2 names a known set by its
    // stored text.
    WriteFile(data / "sites.dat",
              "<sites><site><Label>old</Label><Host>h</Host><ID>0</ID>"
              "<Encryption>PLAIN</Encryption></site>"
              "<site><Label>odd</Label><Host>h2</Host><ID>1</ID>"
              "<CharacterSet>EBCDIC</CharacterSet></site>"
              "<site><Label>two</Label><Host>h3</Host><ID>2</ID>"
              "<CharacterSet>ISO-8859-2</CharacterSet></site></sites>");
    const SiteList list = LoadSites(data.Path(), SharedKey());
    ASSERT_TRUE(list.report.Ok());
    ASSERT_EQ(list.sites.size(), 3u);
    // A missing element reads as empty text, which StoredCharset maps to kAuto.
    EXPECT_EQ(list.sites[0].charset, "");
    EXPECT_EQ(StoredCharset(list.sites[0].charset), Charset::kAuto);
    // An unknown name also falls back to kAuto, unlike encryption and protocol, which give
    // nullopt. The site's other fields, such as host "h2", still load.
    EXPECT_EQ(StoredCharset(list.sites[1].charset), Charset::kAuto);
    EXPECT_EQ(list.sites[1].host, "h2");
    EXPECT_EQ(StoredCharset(list.sites[2].charset), Charset::kLatin2);
    ASSERT_EQ(list.report.warnings.size(), 1u);
    EXPECT_NE(list.report.warnings[0].find("\"CharacterSet\" is not known: \"EBCDIC\""),
              std::string::npos)
        << list.report.warnings[0];

    // The stored name for kLatin2 is "ISO-8859-2", the same text site 2 was written with by hand,
    // so that site is left unchanged.
    ASSERT_TRUE(UpdateSite(data.Path(), "0", latin2, SharedKey()).Ok());
    const SiteList edited = LoadSites(data.Path(), SharedKey());
    ASSERT_EQ(edited.sites.size(), 3u);
    EXPECT_EQ(edited.sites[0].label, "edited");
    EXPECT_EQ(edited.sites[0].charset, "ISO-8859-2");
    EXPECT_EQ(StoredCharset(edited.sites[2].charset), Charset::kLatin2);
}

// Pairs enum choices with the texts each must be stored as.
struct ChoiceCase {
    ConnectionChoice connection;
    TransferChoice transfer;
    AuthenticationChoice authentication;
    const char* connectionType;
    const char* transferType;
    const char* authenticationType;
};

// kAuto and kBinary both store "I", so the third row differs from the first only in its transfer
// enum and expects the same texts.
const ChoiceCase kChoices[] = {
    {ConnectionChoice::kActive, TransferChoice::kAuto, AuthenticationChoice::kRegular, "ACTIVE",
     "I", "0"},
    {ConnectionChoice::kPassive, TransferChoice::kAscii, AuthenticationChoice::kAnonymous,
     "PASSIVE", "A", "1"},
    {ConnectionChoice::kActive, TransferChoice::kBinary, AuthenticationChoice::kRegular, "ACTIVE",
     "I", "0"},
};

TEST(SiteStore, ChoicesAreStoredAsTheirTexts) {
    const TempFolder data;
    for (const ChoiceCase& c : kChoices) {
        SiteValues values = Site("s");
        values.connection = c.connection;
        values.transfer = c.transfer;
        values.authentication = c.authentication;
        ASSERT_TRUE(AppendSite(data.Path(), values, SharedKey()).Ok());
    }
    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), std::size(kChoices));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(sites[i].connectionType, kChoices[i].connectionType) << i;
        EXPECT_EQ(sites[i].transferType, kChoices[i].transferType) << i;
        EXPECT_EQ(sites[i].authenticationType, kChoices[i].authenticationType) << i;
        // Site() sets no protocol, so the default is stored as "0".
        EXPECT_EQ(sites[i].protocolType, "0");
    }
}

// IDs are positions among the sites, not lasting keys. A delete leaves a gap that the next write
// closes by renumbering.
TEST(SiteStore, IdsFollowAddDeleteAndEdit) {
    const TempFolder data;
    for (const char* label : {"a", "b", "c"}) {
        ASSERT_TRUE(AppendSite(data.Path(), Site(label), SharedKey()).Ok());
    }
    EXPECT_EQ(Column(Load(data.Path()), &SiteRecord::id), (Texts{"0", "1", "2"}));

    ASSERT_TRUE(AppendSite(data.Path(), Site("d"), SharedKey()).Ok());
    EXPECT_EQ(Column(Load(data.Path()), &SiteRecord::id), (Texts{"0", "1", "2", "3"}));

    ASSERT_TRUE(DeleteSite(data.Path(), "1").Ok());
    std::vector<SiteRecord> sites = Load(data.Path());
    // Right after deleting "1", the IDs keep the gap: 0, 2, 3.
    EXPECT_EQ(Column(sites, &SiteRecord::id), (Texts{"0", "2", "3"}));
    EXPECT_EQ(Column(sites, &SiteRecord::label), (Texts{"a", "c", "d"}));

    SiteValues edited = Site("c");
    edited.label = "c edited";
    edited.password = "new password";
    // The edit finds the site by its current ID, so "2" is "c". After this write the IDs read 0,
    // 1, 2 again.
    ASSERT_TRUE(UpdateSite(data.Path(), "2", edited, SharedKey()).Ok());
    sites = Load(data.Path());
    EXPECT_EQ(Column(sites, &SiteRecord::id), (Texts{"0", "1", "2"}));
    EXPECT_EQ(Column(sites, &SiteRecord::label), (Texts{"a", "c edited", "d"}));
    EXPECT_EQ(sites[1].password, "new password");
    // Site 0 was not edited, yet its password still decrypts, so rewriting the file carries the
    // other sites' stored passwords over.
    EXPECT_EQ(sites[0].password, "pw-a");
}

// A hand-written store whose IDs repeat: 0, 1, 1, 2.
void WriteRepeatedIds(const fs::path& file) {
    // None of these sites has a Password, Host or Port, so all load with those fields empty.
    WriteFile(file,
              "<sites>"
              "<site><Label>a</Label><ID>0</ID></site>"
              "<site><Label>b</Label><ID>1</ID></site>"
              "<site><Label>c</Label><ID>1</ID></site>"
              "<site><Label>d</Label><ID>2</ID></site>"
              "</sites>");
}

// UpdateSite changes every site with a matching ID, while DeleteSite removes only the first match.
// Both renumber the file afterwards.
TEST(SiteStore, RepeatedIdsAreAllEditedButDeletedOneAtATime) {
    const TempFolder data;
    WriteRepeatedIds(data / "sites.dat");
    SiteValues edited = Site("x");
    ASSERT_TRUE(UpdateSite(data.Path(), "1", edited, SharedKey()).Ok());
    std::vector<SiteRecord> sites = Load(data.Path());
    EXPECT_EQ(Column(sites, &SiteRecord::label), (Texts{"a", "x", "x", "d"}));
    EXPECT_EQ(Column(sites, &SiteRecord::id), (Texts{"0", "1", "2", "3"}));
    // Only the two edited sites gained an encrypted password; the hand-written ones had none and
    // read as empty.
    EXPECT_EQ(Column(sites, &SiteRecord::password), (Texts{"", "pw-x", "pw-x", ""}));

    // Restores the repeated IDs, since the update renumbered them.
    WriteRepeatedIds(data / "sites.dat");
    ASSERT_TRUE(DeleteSite(data.Path(), "1").Ok());
    sites = Load(data.Path());
    // Of the two sites with ID "1", b was deleted and c stayed.
    EXPECT_EQ(Column(sites, &SiteRecord::label), (Texts{"a", "c", "d"}));
    EXPECT_EQ(Column(sites, &SiteRecord::id), (Texts{"0", "1", "2"}));
}

// An anonymous site with an empty username writes no Username element, but still stores the given
// password, encrypted.
TEST(SiteStore, AnAnonymousSiteKeepsWhateverPasswordWasGiven) {
    const TempFolder data;
    SiteValues values = Site("anon");
    values.username = "";
    values.password = "guest@example.com";
    values.authentication = AuthenticationChoice::kAnonymous;
    ASSERT_TRUE(AppendSite(data.Path(), values, SharedKey()).Ok());
    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].username, "");
    EXPECT_EQ(sites[0].authenticationType, "1");
    EXPECT_EQ(sites[0].password, "guest@example.com");
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "sites.dat").Ok());
    // Value returns nullopt for an absent element, while ValueOrEmpty would give "".
    EXPECT_EQ(doc.DocumentElement().Child(0).Value("Username"), std::nullopt);
    EXPECT_NE(doc.DocumentElement().Child(0).ValueOrEmpty("Password"), "guest@example.com");
}

// A password encrypted under another key store's key cannot be decrypted with the shared key. It
// reads as empty without any warning, since Load would fail on one, and the other fields load
// normally.
TEST(SiteStore, PasswordsFromAnotherKeyStoreReadAsEmpty) {
    const TempFolder data;
    const TestKeyStore other;
    ASSERT_TRUE(AppendSite(data.Path(), Site("moved"), other.Key()).Ok());
    const std::vector<SiteRecord> sites = Load(data.Path());
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].password, "");
    EXPECT_EQ(sites[0].username, "user-moved");
    EXPECT_EQ(sites[0].host, "moved.example.com");
}

// Children are matched by name in any order. A non-site element is skipped and not counted.
// Problems become warnings that name the file, the site's position among sites counting from 1,
// and its label.
TEST(SiteStore, AHandEditedFileLoadsWithItsGapsAndBadNumbersReported) {
    const TempFolder data;
    const fs::path file = data / "sites.dat";
    WriteFile(
        file,
        "<?xml version=\"1.0\"?>\n<sites>\n"
        "  <site><Port>21</Port><Host>only-host</Host><ID>0</ID><Label>reordered</Label></site>\n"
        "  <note>not a site</note>\n"
        "  <site><Label>no id</Label><Port>port</Port></site>\n"
        "  <site><ID>two</ID><Label>bad id</Label><Port>70000</Port></site>\n"
        "  <site/>\n"
        "</sites>\n");
    const SiteList list = LoadSites(data.Path(), SharedKey());
    ASSERT_TRUE(list.report.Ok()) << list.report.status.Message();
    // Four sites: the <note> is not one of them.
    ASSERT_EQ(list.sites.size(), 4u);
    EXPECT_EQ(list.sites[0].label, "reordered");
    EXPECT_EQ(list.sites[0].host, "only-host");
    EXPECT_EQ(list.sites[0].port, "21");
    EXPECT_EQ(list.sites[0].username, "");
    EXPECT_EQ(list.sites[0].password, "");
    EXPECT_EQ(list.sites[1].id, "");
    // IsSite is false for the record that has no ID.
    EXPECT_FALSE(list.sites[1].IsSite());
    EXPECT_EQ(list.sites[2].id, "two");
    // An empty <site/> loads as a default record.
    EXPECT_EQ(list.sites[3], SiteRecord{});

    // Only missing IDs and bad numbers are reported, in site order. The first site lacks a
    // username and password yet gives no warning. "port" fails as text and "70000" fails as beyond
    // the port range, both with the same message.
    const Texts expected = {
        file.string() + ": site 2 (\"no id\") has no \"ID\"",
        file.string() + ": site 2 (\"no id\"): \"Port\" is not a port number: \"port\"",
        file.string() + ": site 3 (\"bad id\"): \"ID\" is not a number: \"two\"",
        file.string() + ": site 3 (\"bad id\"): \"Port\" is not a port number: \"70000\"",
        file.string() + ": site 4 (\"\") has no \"ID\"",
    };
    EXPECT_EQ(list.report.warnings, expected);

    // The next add gives every site its number and leaves the stray element alone.
    ASSERT_TRUE(AppendSite(data.Path(), Site("new"), SharedKey()).Ok());
    const SiteList renumbered = LoadSites(data.Path(), SharedKey());
    // Five sites, the new one last, numbered 0 to 4.
    EXPECT_EQ(Column(renumbered.sites, &SiteRecord::id), (Texts{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(renumbered.report.warnings.size(), 2u);  // the two ports
    EXPECT_NE(ReadFile(file).find("<note>not a site</note>"), std::string::npos);
}

// An update to an ID that no site has fails, with the ID in its message, and leaves the file byte
// for byte the same. With no file at all, it fails and creates none.
TEST(SiteStore, AnEditOfASiteThatIsGoneWritesNothing) {
    const TempFolder data;
    ASSERT_TRUE(AppendSite(data.Path(), Site("a"), SharedKey()).Ok());
    const std::string before = ReadFile(data / "sites.dat");
    const Status updated = UpdateSite(data.Path(), "5", Site("b"), SharedKey());
    EXPECT_FALSE(updated.Ok());
    EXPECT_NE(updated.Message().find("\"5\""), std::string::npos);
    EXPECT_EQ(ReadFile(data / "sites.dat"), before);

    const TempFolder empty;
    EXPECT_FALSE(UpdateSite(empty.Path(), "0", Site("b"), SharedKey()).Ok());
    EXPECT_FALSE(fs::exists(empty / "sites.dat"));
}

// Deleting an absent ID succeeds, unlike an update, and neither creates a file nor rewrites an
// existing one.
TEST(SiteStore, DeletingWhatIsNotThereChangesNothing) {
    const TempFolder data;
    EXPECT_TRUE(DeleteSite(data.Path(), "0").Ok());
    EXPECT_FALSE(fs::exists(data / "sites.dat"));

    ASSERT_TRUE(AppendSite(data.Path(), Site("a"), SharedKey()).Ok());
    const std::string before = ReadFile(data / "sites.dat");
    EXPECT_TRUE(DeleteSite(data.Path(), "7").Ok());
    EXPECT_EQ(ReadFile(data / "sites.dat"), before);
}

TEST(SiteStore, APasswordThatCannotBeEncryptedWritesNothing) {
    const TempFolder data;
    SiteValues tooLong = Site("long");
    // 937 bytes is one past the longest password that encrypts; the update below shows 936
    // succeeds.
    tooLong.password = std::string(937, 'p');
    Status failed = AppendSite(data.Path(), tooLong, SharedKey());
    EXPECT_EQ(failed.Message(), "Failed to encrypt string");
    EXPECT_FALSE(fs::exists(data / "sites.dat"));

    // A failed encryption stops the whole write for append and update alike, so the file written
    // here stays byte for byte as it was.
    ASSERT_TRUE(AppendSite(data.Path(), Site("a"), SharedKey()).Ok());
    const std::string before = ReadFile(data / "sites.dat");
    EXPECT_EQ(AppendSite(data.Path(), tooLong, SharedKey()).Message(), "Failed to encrypt string");
    EXPECT_EQ(UpdateSite(data.Path(), "0", tooLong, SharedKey()).Message(),
              "Failed to encrypt string");
    EXPECT_EQ(ReadFile(data / "sites.dat"), before);

    tooLong.password.resize(936);
    ASSERT_TRUE(UpdateSite(data.Path(), "0", tooLong, SharedKey()).Ok());
    EXPECT_EQ(Load(data.Path())[0].password, tooLong.password);
}

// LoadSitesWithKeyStore opens the key store from its folder instead of taking a key; the site
// written with that store's key decrypts.
TEST(SiteStore, LoadingWithAKeyStoreFolder) {
    const TempFolder data;
    const TestKeyStore store;
    ASSERT_TRUE(AppendSite(data.Path(), Site("cli"), store.Key()).Ok());
    const SiteList list = LoadSitesWithKeyStore(data.Path(), store.Folder());
    ASSERT_TRUE(list.report.Ok()) << list.report.status.FullText();
    ASSERT_EQ(list.sites.size(), 1u);
    EXPECT_EQ(list.sites[0].password, "pw-cli");
    // PortNumber parses the stored text "21" into the number 21.
    EXPECT_EQ(PortNumber(list.sites[0].port), 21);

    // A regular file in place of the key-store folder makes opening the store fail. The load then
    // returns no sites and a status whose message and detail are checked.
    WriteFile(data / "not-a-folder", "x");
    const SiteList failed = LoadSitesWithKeyStore(data.Path(), data / "not-a-folder");
    EXPECT_EQ(failed.report.status.Message(), "Failed to initialize RSA encryption");
    EXPECT_NE(failed.report.status.Detail().find("Failed to Acquire Cryptography context"),
              std::string::npos);
    EXPECT_TRUE(failed.sites.empty());
}

// RenumberSites numbers only "site" children, in order, and overwrites an existing ID such as "9".
// Children site, other, site get "0", no ID and "1".
TEST(SiteStore, RenumberSitesCountsOnlySites) {
    XmlDocument doc;
    XmlElement root = doc.AddDocumentElement("sites");
    root.AddChild("site");
    root.AddChild("other");
    root.AddChild("site").SetValue("ID", "9");
    RenumberSites(doc);
    EXPECT_EQ(root.Child(0).Value("ID"), "0");
    EXPECT_EQ(root.Child(1).Value("ID"), std::nullopt);
    EXPECT_EQ(root.Child(2).Value("ID"), "1");
}

}  // namespace
}  // namespace kovra
