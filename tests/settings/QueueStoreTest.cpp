#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "desktop_logic/LocalTestUser.h"
#include "settings/QueueStore.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadFile;
using test::SharedKey;
using test::TempFolder;
using test::TestKeyStore;
using test::WriteFile;
using Strings = std::vector<std::string>;

const std::string kFingerprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
    "89";
// A name as a server in another character set sends it: Latin-1 bytes that are not UTF-8, and a
// control byte XML cannot hold.
const std::string kForeignName = "caf\xe9\x01\xff.bin";

// A download of a folder and a file, plain and passive, as a site in Auto would make it.
PendingRequest Download() {
    PendingRequest request;
    ConnectionSettings& connection = request.route.connection;
    connection.host = "ftp.example.com";
    connection.user = "alice";
    connection.password = Password("s3cret");
    request.route.localFolder = "/home/alice/Downloads";
    request.route.remoteFolder = "/pub";
    request.items = {
        {.size = 0,
         .name = "docs",
         .localPath = "docs",
         .remotePath = "/pub/docs",
         .isFolder = true,
         .entry = 7},
        {.size = 1234,
         .name = "read me.txt",
         .localPath = "read me.txt",
         .remotePath = "/pub/read me.txt",
         .isFolder = false,
         .entry = 9},
    };
    return request;
}

// An upload over implicit TLS with a trusted certificate, to a server that writes Shift_JIS, of
// a file over 4 GiB under a name that is not UTF-8.
PendingRequest Upload() {
    PendingRequest request;
    request.upload = true;
    ConnectionSettings& connection = request.route.connection;
    connection.host = "files.example.org";
    connection.port = 990;
    connection.user = "bob";
    connection.password = Password("p\xc3\xa4ss <&> word");
    connection.mode = DataMode::kActive;
    connection.transfer = TransferMode::kAscii;
    connection.encryption = Encryption::kImplicit;
    connection.trustedFingerprint = kFingerprint;
    connection.startFolder = "/incoming";
    connection.charset = Charset::kShiftJis;
    request.route.localFolder = "/home/bob/line\r\nbreak";
    request.route.remoteFolder = "/incoming/\x82\xa0";
    request.items = {{.size = 5'000'000'000,
                      .name = kForeignName,
                      .localPath = "/home/bob/line\r\nbreak/" + kForeignName,
                      .remotePath = "/incoming/\x82\xa0/" + kForeignName,
                      .isFolder = false,
                      .entry = 12}};
    return request;
}

void Save(const fs::path& folder, const std::vector<PendingRequest>& requests) {
    const Status saved = SavePendingRequests(folder, requests, SharedKey());
    ASSERT_TRUE(saved.Ok()) << saved.FullText();
}

// The requests of a file that loads without a problem.
std::vector<PendingRequest> LoadClean(const fs::path& folder) {
    PendingRequests pending = LoadPendingRequests(folder, SharedKey());
    EXPECT_TRUE(pending.report.Ok()) << pending.report.status.FullText();
    EXPECT_EQ(pending.report.warnings, Strings{});
    return pending.requests;
}

void ExpectSame(const PendingRequest& got, const PendingRequest& want) {
    const ConnectionSettings& is = got.route.connection;
    const ConnectionSettings& was = want.route.connection;
    SCOPED_TRACE(was.host);
    EXPECT_EQ(got.upload, want.upload);
    EXPECT_EQ(is.host, was.host);
    EXPECT_EQ(is.port, was.port);
    EXPECT_EQ(is.user, was.user);
    EXPECT_EQ(is.password.Reveal(), was.password.Reveal());
    EXPECT_EQ(is.mode, was.mode);
    EXPECT_EQ(is.transfer, was.transfer);
    EXPECT_EQ(is.encryption, was.encryption);
    EXPECT_EQ(is.trustedFingerprint, was.trustedFingerprint);
    EXPECT_EQ(is.startFolder, was.startFolder);
    EXPECT_EQ(is.charset, was.charset);
    EXPECT_EQ(is.protocol, was.protocol);
    EXPECT_EQ(is.ssh.keyFile, was.ssh.keyFile);
    EXPECT_EQ(is.ssh.knownHostsFile, was.ssh.knownHostsFile);
    EXPECT_EQ(got.route.localFolder, want.route.localFolder);
    EXPECT_EQ(got.route.remoteFolder, want.route.remoteFolder);
    ASSERT_EQ(got.items.size(), want.items.size());
    for (std::size_t i = 0; i < got.items.size(); ++i) {
        EXPECT_EQ(got.items[i].size, want.items[i].size) << i;
        EXPECT_EQ(got.items[i].name, want.items[i].name) << i;
        EXPECT_EQ(got.items[i].localPath, want.items[i].localPath) << i;
        EXPECT_EQ(got.items[i].remotePath, want.items[i].remotePath) << i;
        EXPECT_EQ(got.items[i].isFolder, want.items[i].isFolder) << i;
        EXPECT_EQ(got.items[i].entry, kNoEntry) << i;
    }
}

std::string Base64Of(const std::string& bytes) {
    return Base64Encode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(QueueStore, TwoRequestsComeBackAsTheyWereSaved) {
    const TempFolder data;
    EXPECT_TRUE(LoadClean(data.Path()).empty());
    Save(data.Path(), {Download(), Upload()});
    EXPECT_EQ(FolderEntries(data.Path()), Strings{"queue.dat"});

    const std::vector<PendingRequest> loaded = LoadClean(data.Path());
    ASSERT_EQ(loaded.size(), 2u);
    ExpectSame(loaded[0], Download());
    ExpectSame(loaded[1], Upload());

    // What was loaded saves and loads again unchanged, though its items have no entries now.
    Save(data.Path(), loaded);
    const std::vector<PendingRequest> again = LoadClean(data.Path());
    ASSERT_EQ(again.size(), 2u);
    ExpectSame(again[0], Download());
    ExpectSame(again[1], Upload());
}

TEST(QueueStore, ChoicesAreStoredAsTextsAndNamesAsBase64) {
    const TempFolder data;
    Save(data.Path(), {Download(), Upload()});
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "queue.dat").Ok());
    const XmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.Name(), "queue");
    ASSERT_EQ(root.ChildCount(), 2u);
    EXPECT_EQ(root.Child(0).ValueOrEmpty("Direction"), "Download");

    const XmlElement upload = root.Child(1);
    EXPECT_EQ(upload.Name(), "request");
    Strings names;
    for (const XmlElement& child : upload.Children()) {
        names.push_back(child.Name());
    }
    EXPECT_EQ(names,
              (Strings{"Direction", "Host", "Port", "User", "Password", "DataMode", "TransferMode",
                       "Encryption", "Fingerprint", "StartFolder", "CharacterSet", "ProtocolType",
                       "KeyFile", "KnownHostsFile", "LocalFolder", "RemoteFolder", "item"}));
    const std::pair<const char*, std::string> texts[] = {
        {"Direction", "Upload"},
        {"Host", "files.example.org"},
        {"Port", "990"},
        {"User", "bob"},
        {"DataMode", "ACTIVE"},
        {"TransferMode", "A"},
        {"Encryption", "IMPLICIT"},
        {"Fingerprint", kFingerprint},
        {"StartFolder", Base64Of("/incoming")},
        {"CharacterSet", "Shift_JIS"},
        {"ProtocolType", "0"},
        {"RemoteFolder", Base64Of("/incoming/\x82\xa0")},
    };
    for (const auto& [element, text] : texts) {
        EXPECT_EQ(upload.ValueOrEmpty(element), text) << element;
    }
    const XmlElement item = upload.Child(16);
    EXPECT_EQ(item.ValueOrEmpty("Name"), Base64Of(kForeignName));
    EXPECT_EQ(item.ValueOrEmpty("RemotePath"), Base64Of("/incoming/\x82\xa0/" + kForeignName));
    EXPECT_EQ(item.ValueOrEmpty("Folder"), "0");
    EXPECT_EQ(item.ValueOrEmpty("Size"), "5000000000");
    EXPECT_EQ(root.Child(0).Child(16).ValueOrEmpty("Folder"), "1");
}

// An SFTP request comes back as SFTP with its key and known_hosts files; a request stored before
// SFTP (no "ProtocolType" and no SSH files) loads as FTP.
TEST(QueueStore, AnSftpRequestKeepsItsProtocolAndFiles) {
    const TempFolder data;
    PendingRequest sftp = Download();
    sftp.route.connection.protocol = Protocol::kSftp;
    sftp.route.connection.port = 22;
    sftp.route.connection.trustedFingerprint = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
    sftp.route.connection.ssh.keyFile = "/home/alice/.ssh/id_ed25519";
    sftp.route.connection.ssh.knownHostsFile = "/home/alice/.config/kovra-ftp/known_hosts";
    Save(data.Path(), {sftp, Download()});
    std::vector<PendingRequest> loaded = LoadClean(data.Path());
    ASSERT_EQ(loaded.size(), 2u);
    ExpectSame(loaded[0], sftp);
    ExpectSame(loaded[1], Download());

    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "queue.dat").Ok());
    EXPECT_EQ(doc.DocumentElement().Child(0).ValueOrEmpty("ProtocolType"), "1");
    for (const char* element : {"ProtocolType", "KeyFile", "KnownHostsFile"}) {
        XmlElement older = doc.DocumentElement().Child(1);
        for (std::size_t i = older.ChildCount(); i-- > 0;) {
            if (older.Child(i).Name() == element) {
                older.RemoveChild(i);
            }
        }
    }
    ASSERT_TRUE(doc.Save(data / "queue.dat").Ok());
    loaded = LoadClean(data.Path());
    ASSERT_EQ(loaded.size(), 2u);
    ExpectSame(loaded[1], Download());
    EXPECT_EQ(loaded[1].route.connection.protocol, Protocol::kFtp);
}

TEST(QueueStore, PasswordsAreNeverWrittenInTheClear) {
    const TempFolder data;
    PendingRequest request = Download();
    request.route.connection.password = Password("hunter2-Geheimnis");
    Save(data.Path(), {request});

    const std::string bytes = ReadFile(data / "queue.dat");
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
    EXPECT_EQ(bytes.find(Base64Of("hunter2-Geheimnis")), std::string::npos);
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(data / "queue.dat").Ok());
    const std::string stored = doc.DocumentElement().Child(0).ValueOrEmpty("Password");
    EXPECT_EQ(stored.size(), 172u);  // one RSA block of the 1024-bit key, as Base64
    EXPECT_EQ(DecryptText(SharedKey(), stored), "hunter2-Geheimnis");
}

TEST(QueueStore, APasswordThatCannotBeEncryptedWritesNothing) {
    const TempFolder data;
    Save(data.Path(), {Download()});
    const std::string before = ReadFile(data / "queue.dat");

    PendingRequest tooLong = Upload();
    tooLong.route.connection.password = Password(std::string(1000, 'p'));
    const Status saved = SavePendingRequests(data.Path(), {Download(), tooLong}, SharedKey());
    EXPECT_EQ(saved.Message(), kEncryptError);
    EXPECT_EQ(ReadFile(data / "queue.dat"), before);
    EXPECT_EQ(FolderEntries(data.Path()), Strings{"queue.dat"});
}

TEST(QueueStore, AnEmptyListRemovesTheFile) {
    const TempFolder data;
    Save(data.Path(), {Download(), Upload()});
    ASSERT_TRUE(fs::exists(data / "queue.dat"));
    Save(data.Path(), {});
    EXPECT_EQ(FolderEntries(data.Path()), Strings{});
    EXPECT_TRUE(LoadClean(data.Path()).empty());
    Save(data.Path(), {});  // nothing to remove is no failure
    EXPECT_EQ(FolderEntries(data.Path()), Strings{});
}

TEST(QueueStore, ADamagedFileIsSetAsideAndTheNextSaveStartsANewOne) {
    const TempFolder source;
    Save(source.Path(), {Download()});
    const std::string good = ReadFile(source / "queue.dat");
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not XML", "queue: ftp.example.com"},
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"another document element", "<sites><site><Host>h</Host></site></sites>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder data;
        const fs::path file = data / "queue.dat";
        WriteFile(file, c.content);

        const PendingRequests pending = LoadPendingRequests(data.Path(), SharedKey());
        EXPECT_FALSE(pending.report.Ok());
        EXPECT_TRUE(pending.requests.empty());
        const std::string& message = pending.report.status.Message();
        EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
        const std::string setAside = "; it is set aside as " + file.string() + ".damaged";
        ASSERT_GT(message.size(), setAside.size());
        EXPECT_EQ(message.substr(message.size() - setAside.size()), setAside) << message;
        EXPECT_EQ(FolderEntries(data.Path()), Strings{"queue.dat.damaged"});
        EXPECT_EQ(ReadFile(data / "queue.dat.damaged"), c.content);

        Save(data.Path(), {Upload()});
        const std::vector<PendingRequest> loaded = LoadClean(data.Path());
        ASSERT_EQ(loaded.size(), 1u);
        ExpectSame(loaded[0], Upload());
        EXPECT_EQ(ReadFile(data / "queue.dat.damaged"), c.content);
    }
}

// Hand edits to the middle one of three requests: it is left out with a warning that says why,
// and the two others load.
TEST(QueueStore, ARequestThatCannotBeUsedIsLeftOutAndTheOthersLoad) {
    using Edit = std::function<void(XmlElement & request, XmlElement & item)>;
    const auto set = [](const char* element, std::string text) -> Edit {
        return
            [element, text](XmlElement& request, XmlElement&) { request.SetValue(element, text); };
    };
    const auto setItem = [](const char* element, std::string text) -> Edit {
        return [element, text](XmlElement&, XmlElement& item) { item.SetValue(element, text); };
    };
    struct Case {
        Edit edit;
        std::string problem;  // as the warning tells it
    };
    const Case cases[] = {
        {set("Host", ""), "\"Host\" is missing"},
        {set("Port", "0"), "\"Port\" is not a port number: \"0\""},
        {set("Port", "65536"), "\"Port\" is not a port number: \"65536\""},
        {set("Port", " 21"), "\"Port\" is not a port number: \" 21\""},
        {set("Direction", "Sideways"), "\"Direction\" is not known: \"Sideways\""},
        {set("Direction", ""), "\"Direction\" is missing"},
        {set("DataMode", "active"), "\"DataMode\" is not known: \"active\""},
        {set("TransferMode", "B"), "\"TransferMode\" is not known: \"B\""},
        {set("Encryption", "TLS"), "\"Encryption\" is not known: \"TLS\""},
        // Missing is not plain here: no request was ever written without it.
        {set("Encryption", ""), "\"Encryption\" is missing"},
        {set("ProtocolType", "ssh"), "\"ProtocolType\" is not known: \"ssh\""},
        {set("KeyFile", "/home/alice/.ssh/id"),
         "\"KeyFile\" is not Base64: \"/home/alice/.ssh/id\""},
        {set("LocalFolder", "/home/alice"), "\"LocalFolder\" is not Base64: \"/home/alice\""},
        {[](XmlElement& request, XmlElement&) {
             for (std::size_t i = request.ChildCount(); i-- > 0;) {
                 if (request.Child(i).Name() == "item") {
                     request.RemoveChild(i);
                 }
             }
         },
         "it has no items"},
        {setItem("Name", ""), "item 1: \"Name\" is missing"},
        {setItem("LocalPath", ""), "item 1: \"LocalPath\" is missing"},
        {setItem("RemotePath", ""), "item 1: \"RemotePath\" is missing"},
        {setItem("RemotePath", "/pub/x"), "item 1: \"RemotePath\" is not Base64: \"/pub/x\""},
        {setItem("Size", "12kB"), "item 1: \"Size\" is not a number: \"12kB\""},
        {setItem("Size", "-1"), "item 1: \"Size\" is not a number: \"-1\""},
        {setItem("Size", "9223372036854775808"),
         "item 1: \"Size\" is not a number: \"9223372036854775808\""},
        {setItem("Size", ""), "item 1: \"Size\" is not a number: \"\""},
        {setItem("Folder", "yes"), "item 1: \"Folder\" is not known: \"yes\""},
    };
    PendingRequest first = Download();
    PendingRequest middle = Download();
    middle.route.connection.host = "middle.example.com";
    PendingRequest last = Upload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const TempFolder data;
        const fs::path file = data / "queue.dat";
        Save(data.Path(), {first, middle, last});
        XmlDocument doc;
        ASSERT_TRUE(doc.Load(file).Ok());
        XmlElement request = doc.DocumentElement().Child(1);
        XmlElement item = request.Child(16);
        c.edit(request, item);
        ASSERT_TRUE(doc.Save(file).Ok());

        const PendingRequests pending = LoadPendingRequests(data.Path(), SharedKey());
        EXPECT_TRUE(pending.report.Ok()) << pending.report.status.FullText();
        ASSERT_EQ(pending.requests.size(), 2u);
        ExpectSame(pending.requests[0], first);
        ExpectSame(pending.requests[1], last);
        const std::string host = request.ValueOrEmpty("Host");
        EXPECT_EQ(pending.report.warnings, Strings{file.string() + ": request 2 (\"" + host +
                                                   "\") is left out: " + c.problem});
        EXPECT_EQ(FolderEntries(data.Path()), Strings{"queue.dat"});
    }
}

TEST(QueueStore, AnUnknownCharacterSetLoadsAsAutoWithAWarning) {
    const TempFolder data;
    const fs::path file = data / "queue.dat";
    Save(data.Path(), {Upload()});
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(file).Ok());
    doc.DocumentElement().Child(0).SetValue("CharacterSet", "EBCDIC");
    ASSERT_TRUE(doc.Save(file).Ok());

    const PendingRequests pending = LoadPendingRequests(data.Path(), SharedKey());
    ASSERT_EQ(pending.requests.size(), 1u);
    PendingRequest expected = Upload();
    expected.route.connection.charset = Charset::kAuto;
    ExpectSame(pending.requests[0], expected);
    EXPECT_EQ(pending.report.warnings,
              Strings{file.string() +
                      ": request 1 (\"files.example.org\"): \"CharacterSet\" is not known: "
                      "\"EBCDIC\"; Auto is used"});
}

// Another key store (a copied data folder, a new key) cannot read the passwords: they load
// empty, and only a password that was there is reported.
TEST(QueueStore, WithAnotherKeyPasswordsLoadEmptyWithAWarning) {
    const TempFolder data;
    PendingRequest anonymous = Download();
    anonymous.route.connection.user = "anonymous";
    anonymous.route.connection.password = Password();
    Save(data.Path(), {Upload(), anonymous});

    const TestKeyStore other;
    const PendingRequests pending = LoadPendingRequests(data.Path(), other.Key());
    EXPECT_TRUE(pending.report.Ok());
    ASSERT_EQ(pending.requests.size(), 2u);
    PendingRequest expected = Upload();
    expected.route.connection.password = Password();
    ExpectSame(pending.requests[0], expected);
    ExpectSame(pending.requests[1], anonymous);
    EXPECT_EQ(pending.report.warnings,
              Strings{(data / "queue.dat").string() +
                      ": request 1 (\"files.example.org\"): \"Password\" does not decrypt; it is "
                      "left empty"});
}

// A data folder nobody may write to (checked as a plain user: root ignores the mode) fails the
// save and the removal, and the old file stays as it was.
TEST(QueueStore, AFailedWriteLeavesTheOldFile) {
    ASSERT_TRUE(test::AsPlainUser::Works()) << "cannot check access as an unprivileged user";
    const TempFolder data;
    const fs::path file = data / "queue.dat";
    Save(data.Path(), {Download()});
    const std::string before = ReadFile(file);
    ASSERT_EQ(::chmod(data.Path().c_str(), 0555), 0);

    Status saved;
    Status removed;
    {
        const test::AsPlainUser user;
        saved = SavePendingRequests(data.Path(), {Download(), Upload()}, SharedKey());
        removed = SavePendingRequests(data.Path(), {}, SharedKey());
    }
    ASSERT_EQ(::chmod(data.Path().c_str(), 0700), 0);
    EXPECT_EQ(saved.Message(), "Cannot write " + file.string() + ": Permission denied");
    EXPECT_EQ(removed.Message(), "Cannot remove " + file.string() + ": Permission denied");
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FolderEntries(data.Path()), Strings{"queue.dat"});
    const std::vector<PendingRequest> loaded = LoadClean(data.Path());
    ASSERT_EQ(loaded.size(), 1u);
    ExpectSame(loaded[0], Download());
}

}  // namespace
}  // namespace kovra
