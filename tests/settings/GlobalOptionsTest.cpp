/*
 * Tests the two readers of gc.dat against SaveOptions, which writes the dialog's choices.
 * LoadGlobalOptions fills ConnectionDefaults with the stored texts and numbers used when
 * connecting. LoadOptions fills the GlobalOptions dialog with choices. Most tests write a file,
 * either through SaveOptions or by hand with WriteOptions, and read it with both readers. A
 * missing file gives built-in defaults; unusable values become warnings in the LoadReport while Ok
 * stays true; only a file that cannot be parsed makes Ok false. Each case has its own TempFolder,
 * so no file carries over between cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SitesTestSupport.h"
#include "settings/GlobalOptions.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Writes gc.dat directly, wrapped in the declaration and Global root, so tests can store values
// SaveOptions never writes.
void WriteOptions(const fs::path& folder, const std::string& options) {
    WriteFile(folder / "gc.dat", "<?xml version=\"1.0\"?><Global>" + options + "</Global>");
}

TEST(GlobalOptions, WithoutTheFileTheProgramRunsAndTheDialogShowsPassive) {
    const TempFolder data;
    ConnectionDefaults config;
    // Starts from a non-default choice, so a reader that left the field alone would fail the
    // kPlain check.
    config.encryption = Encryption::kImplicit;
    const LoadReport report = LoadGlobalOptions(data.Path(), config);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(config.protocolType, "FTP");
    EXPECT_EQ(config.connectionType, "PASSIVE");
    EXPECT_EQ(config.transferType, "I");
    EXPECT_EQ(config.defaultRemoteFolder, "");
    EXPECT_EQ(config.defaultLocalFolder, "");
    // The port is the integer 21 here, and the text "21" in the dialog's options.
    EXPECT_EQ(config.port, 21);
    EXPECT_EQ(config.encryption, Encryption::kPlain);

    GlobalOptions options;
    EXPECT_TRUE(LoadOptions(data.Path(), options).Ok());
    EXPECT_EQ(options.encryption, Encryption::kPlain);
    EXPECT_EQ(options.connection, ConnectionChoice::kPassive);
    EXPECT_EQ(options.transfer, TransferChoice::kAuto);
    EXPECT_EQ(options.port, "21");
    EXPECT_EQ(options.protocol, 0);
    // Reading never creates the file.
    EXPECT_FALSE(fs::exists(data / "gc.dat"));
}

TEST(GlobalOptions, SavingTheDialogUnchangedKeepsPassive) {
    const TempFolder data;
    ASSERT_TRUE(SaveOptions(data.Path(), GlobalOptions{}).Ok());
    // The exact bytes are pinned: element order, self-closing empty folders and no whitespace. Any
    // change to the written format fails here.
    EXPECT_EQ(ReadFile(data / "gc.dat"),
              "<?xml version=\"1.0\"?><Global><Options><ProtocolType>0</ProtocolType>"
              "<Port>21</Port><DefaultLocalFolder/><DefaultRemoteFolder/>"
              "<ConnectionType>PASSIVE</ConnectionType><TransferType>I</TransferType>"
              "<Encryption>PLAIN</Encryption><CharacterSet>Auto</CharacterSet>"
              "<Retries>3</Retries><SimultaneousTransfers>2</SimultaneousTransfers>"
              "<DownloadLimit>0</DownloadLimit><UploadLimit>0</UploadLimit></Options></Global>");

    ConnectionDefaults config;
    EXPECT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
    // The config passes the stored text through, so it reads "0" here where a missing file gives
    // "FTP".
    EXPECT_EQ(config.protocolType, "0");
    EXPECT_EQ(config.connectionType, "PASSIVE");
    // Mode() is derived from connectionType, so "PASSIVE" gives kPassive.
    EXPECT_EQ(config.Mode(), DataMode::kPassive);
    EXPECT_EQ(config.transferType, "I");
    EXPECT_EQ(config.port, 21);
    EXPECT_EQ(config.encryption, Encryption::kPlain);
}

struct EncryptionCase {
    Encryption choice;
    const char* stored;
};

// Ties each choice to the exact text stored in the Encryption element.
const EncryptionCase kEncryptions[] = {
    {Encryption::kPlain, "PLAIN"},
    {Encryption::kExplicitIfOffered, "EXPLICIT"},
    {Encryption::kExplicitRequired, "EXPLICIT_REQUIRED"},
    {Encryption::kImplicit, "IMPLICIT"},
};

// The default port stays as saved whatever the choice: it is not a site's port.
TEST(GlobalOptions, EncryptionIsStoredByTheTextsOfSitesDat) {
    for (const EncryptionCase& c : kEncryptions) {
        const TempFolder data;
        GlobalOptions saved;
        saved.encryption = c.choice;
        ASSERT_TRUE(SaveOptions(data.Path(), saved).Ok());

        XmlDocument doc;
        ASSERT_TRUE(doc.Load(data / "gc.dat").Ok());
        // Child(0) of the root is the Options element.
        EXPECT_EQ(doc.DocumentElement().Child(0).Value("Encryption"), c.stored);

        GlobalOptions shown;
        // The dialog starts from a choice other than the saved one (kPlain swapped with
        // kImplicit), so only a real read can pass.
        shown.encryption =
            c.choice == Encryption::kPlain ? Encryption::kImplicit : Encryption::kPlain;
        const LoadReport dialog = LoadOptions(data.Path(), shown);
        ASSERT_TRUE(dialog.Ok());
        EXPECT_TRUE(dialog.warnings.empty()) << c.stored;
        EXPECT_EQ(shown.encryption, c.choice) << c.stored;
        EXPECT_EQ(shown.port, "21");

        ConnectionDefaults config;
        // The config gets the same trick, based on the value just read.
        config.encryption =
            shown.encryption == Encryption::kPlain ? Encryption::kImplicit : Encryption::kPlain;
        const LoadReport global = LoadGlobalOptions(data.Path(), config);
        ASSERT_TRUE(global.Ok());
        EXPECT_TRUE(global.warnings.empty()) << c.stored;
        EXPECT_EQ(config.encryption, c.choice) << c.stored;
        EXPECT_EQ(config.port, 21);
    }
}

// The quick-connect set round-trips through both readers; a file older than the choice and one
// with a name of no set read as Auto, the second reported.
TEST(GlobalOptions, CharacterSet) {
    // Every offered charset must be written under its CharsetName and read back by both readers.
    for (Charset charset : OfferedCharsets()) {
        const TempFolder data;
        GlobalOptions saved;
        saved.charset = charset;
        ASSERT_TRUE(SaveOptions(data.Path(), saved).Ok());
        XmlDocument doc;
        ASSERT_TRUE(doc.Load(data / "gc.dat").Ok());
        EXPECT_EQ(doc.DocumentElement().Child(0).Value("CharacterSet"), CharsetName(charset));
        ConnectionDefaults config;
        ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
        EXPECT_EQ(config.charset, charset);
        GlobalOptions shown;
        ASSERT_TRUE(LoadOptions(data.Path(), shown).Ok());
        EXPECT_EQ(shown.charset, charset);
    }
    struct Stored {
        const char* options;
        std::size_t warnings;
    };
    // No element, or an empty one, gives Auto silently; a name that matches no set gives Auto with
    // one warning. Both readers start from kKoi8R, so a field left alone would fail.
    const Stored cases[] = {
        {"<Options><Port>21</Port></Options>", 0},
        {"<Options><CharacterSet>latin-1</CharacterSet></Options>", 1},
        {"<Options><CharacterSet></CharacterSet></Options>", 0},
    };
    for (const Stored& c : cases) {
        const TempFolder data;
        WriteOptions(data.Path(), c.options);
        ConnectionDefaults config;
        config.charset = Charset::kKoi8R;
        const LoadReport global = LoadGlobalOptions(data.Path(), config);
        ASSERT_TRUE(global.Ok()) << c.options;
        EXPECT_EQ(global.warnings.size(), c.warnings) << c.options;
        EXPECT_EQ(config.charset, Charset::kAuto) << c.options;
        GlobalOptions options;
        options.charset = Charset::kKoi8R;
        const LoadReport dialog = LoadOptions(data.Path(), options);
        ASSERT_TRUE(dialog.Ok());
        EXPECT_EQ(dialog.warnings.size(), c.warnings) << c.options;
        EXPECT_EQ(options.charset, Charset::kAuto) << c.options;
    }
}

// The retries round-trip through both readers; a file older than the choice gives 3, and so does a
// value that is not a number from 0 to 10, reported.
TEST(GlobalOptions, Retries) {
    // Covers both ends of the accepted range, 0 and 10.
    for (int retries : {0, 1, 3, 7, 10}) {
        const TempFolder data;
        GlobalOptions saved;
        saved.transfers.retries = retries;
        ASSERT_TRUE(SaveOptions(data.Path(), saved).Ok());
        XmlDocument doc;
        ASSERT_TRUE(doc.Load(data / "gc.dat").Ok());
        EXPECT_EQ(doc.DocumentElement().Child(0).Value("Retries"), std::to_string(retries));
        ConnectionDefaults config;
        const LoadReport global = LoadGlobalOptions(data.Path(), config);
        ASSERT_TRUE(global.Ok());
        EXPECT_TRUE(global.warnings.empty());
        EXPECT_EQ(config.transfers.retries, retries);
        GlobalOptions shown;
        ASSERT_TRUE(LoadOptions(data.Path(), shown).Ok());
        EXPECT_EQ(shown.transfers.retries, retries);
    }
    struct Stored {
        const char* options;
        int retries;
        bool reported;
    };
    // The rejected texts are a word, a negative, a leading space (so no trimming is done), one
    // above the range, and a number too large for an int. Each gives 3 and one warning.
    const Stored cases[] = {
        {"<Options><Port>21</Port></Options>", 3, false},
        {"<Options><Retries>5</Retries></Options>", 5, false},
        {"<Options><Retries>0</Retries></Options>", 0, false},
        {"<Options><Retries>many</Retries></Options>", 3, true},
        // An empty element reads as a missing one, as every other value's does.
        {"<Options><Retries></Retries></Options>", 3, false},
        {"<Options><Retries>-1</Retries></Options>", 3, true},
        {"<Options><Retries> 2</Retries></Options>", 3, true},
        {"<Options><Retries>11</Retries></Options>", 3, true},
        {"<Options><Retries>99999999999</Retries></Options>", 3, true},
    };
    for (const Stored& c : cases) {
        const TempFolder data;
        WriteOptions(data.Path(), c.options);
        ConnectionDefaults config;
        // Starting at 8 shows that the reader writes the default itself rather than leaving the
        // field as it was.
        config.transfers.retries = 8;
        const LoadReport global = LoadGlobalOptions(data.Path(), config);
        ASSERT_TRUE(global.Ok()) << c.options;
        EXPECT_EQ(config.transfers.retries, c.retries) << c.options;
        GlobalOptions options;
        options.transfers.retries = 8;
        const LoadReport dialog = LoadOptions(data.Path(), options);
        ASSERT_TRUE(dialog.Ok()) << c.options;
        EXPECT_EQ(options.transfers.retries, c.retries) << c.options;
        // Both readers must report the same single warning, or none.
        for (const LoadReport* report : {&global, &dialog}) {
            if (c.reported) {
                ASSERT_EQ(report->warnings.size(), 1u) << c.options;
                EXPECT_NE(report->warnings[0].find("\"Retries\" is not a number from 0 to 10"),
                          std::string::npos)
                    << report->warnings[0];
            } else {
                EXPECT_TRUE(report->warnings.empty()) << c.options;
            }
        }
    }
    // A file that cannot be read gives the default as well.
    const TempFolder data;
    // A file cut short cannot be parsed, so Ok is false, yet retries is still reset to 3.
    WriteFile(data / "gc.dat", "<Global><Options>");
    ConnectionDefaults config;
    config.transfers.retries = 8;
    EXPECT_FALSE(LoadGlobalOptions(data.Path(), config).Ok());
    EXPECT_EQ(config.transfers.retries, 3);
}

// The connections per request and the speed caps round-trip through both readers; a missing or
// unusable value gives the default (2 connections, no cap), reported when it is unusable.
TEST(GlobalOptions, ConnectionsAndSpeedLimits) {
    const TempFolder data;
    GlobalOptions saved;
    // 10 is the top of the accepted range for connections.
    saved.transfers.connections = 10;
    saved.transfers.downloadLimit = 500;
    saved.transfers.uploadLimit = 2048;
    ASSERT_TRUE(SaveOptions(data.Path(), saved).Ok());
    ConnectionDefaults config;
    ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
    EXPECT_EQ(config.transfers.connections, 10);
    EXPECT_EQ(config.transfers.downloadLimit, 500);
    EXPECT_EQ(config.transfers.uploadLimit, 2048);
    GlobalOptions shown;
    ASSERT_TRUE(LoadOptions(data.Path(), shown).Ok());
    EXPECT_EQ(shown.transfers.connections, 10);
    EXPECT_EQ(shown.transfers.downloadLimit, 500);
    EXPECT_EQ(shown.transfers.uploadLimit, 2048);

    struct Stored {
        const char* options;
        // The order is retries, connections, downloadLimit, uploadLimit, as the loop below reads
        // them back.
        TransferChoices expected;
        const char* reported;  // the element named in the one warning, or none
    };
    const Stored cases[] = {
        {"<Options><Port>21</Port></Options>", {3, 2, 0, 0}, nullptr},
        {"<Options><SimultaneousTransfers>1</SimultaneousTransfers></Options>",
         {3, 1, 0, 0},
         nullptr},
        {"<Options><SimultaneousTransfers>0</SimultaneousTransfers></Options>",
         {3, 2, 0, 0},
         "\"SimultaneousTransfers\" is not a number from 1 to 10"},
        {"<Options><SimultaneousTransfers>11</SimultaneousTransfers></Options>",
         {3, 2, 0, 0},
         "\"SimultaneousTransfers\" is not a number from 1 to 10"},
        {"<Options><DownloadLimit>1024</DownloadLimit><UploadLimit>64</UploadLimit></Options>",
         {3, 2, 1024, 64},
         nullptr},
        {"<Options><DownloadLimit>-5</DownloadLimit></Options>",
         {3, 2, 0, 0},
         "\"DownloadLimit\" is not a number from 0 to"},
        {"<Options><UploadLimit>fast</UploadLimit></Options>",
         {3, 2, 0, 0},
         "\"UploadLimit\" is not a number from 0 to"},
    };
    for (const Stored& c : cases) {
        const TempFolder folder;
        WriteOptions(folder.Path(), c.options);
        ConnectionDefaults loaded;
        // All four fields start at 8, so each must be set by the reader, whether to the stored
        // value or to the default.
        loaded.transfers = {8, 8, 8, 8};
        const LoadReport global = LoadGlobalOptions(folder.Path(), loaded);
        GlobalOptions options;
        options.transfers = {8, 8, 8, 8};
        const LoadReport dialog = LoadOptions(folder.Path(), options);
        for (const TransferChoices* read : {&loaded.transfers, &options.transfers}) {
            EXPECT_EQ(read->retries, c.expected.retries) << c.options;
            EXPECT_EQ(read->connections, c.expected.connections) << c.options;
            EXPECT_EQ(read->downloadLimit, c.expected.downloadLimit) << c.options;
            EXPECT_EQ(read->uploadLimit, c.expected.uploadLimit) << c.options;
        }
        for (const LoadReport* report : {&global, &dialog}) {
            ASSERT_TRUE(report->Ok()) << c.options;
            if (c.reported != nullptr) {
                ASSERT_EQ(report->warnings.size(), 1u) << c.options;
                EXPECT_NE(report->warnings[0].find(c.reported), std::string::npos)
                    << report->warnings[0];
            } else {
                EXPECT_TRUE(report->warnings.empty()) << c.options;
            }
        }
    }
}

// A file written before the choice existed: quick connections went plain then, and still do.
TEST(GlobalOptions, AFileWithoutEncryptionIsPlain) {
    const TempFolder data;
    // The file sets other options but has no Encryption element. Both readers must give kPlain
    // with no warning, even starting from kExplicitRequired.
    WriteOptions(data.Path(),
                 "<Options><ProtocolType>0</ProtocolType><Port>21</Port>"
                 "<ConnectionType>ACTIVE</ConnectionType><TransferType>I</TransferType></Options>");
    ConnectionDefaults config;
    config.encryption = Encryption::kExplicitRequired;
    const LoadReport global = LoadGlobalOptions(data.Path(), config);
    ASSERT_TRUE(global.Ok());
    EXPECT_TRUE(global.warnings.empty());
    EXPECT_EQ(config.encryption, Encryption::kPlain);

    GlobalOptions options;
    options.encryption = Encryption::kExplicitRequired;
    const LoadReport dialog = LoadOptions(data.Path(), options);
    ASSERT_TRUE(dialog.Ok());
    EXPECT_TRUE(dialog.warnings.empty());
    EXPECT_EQ(options.encryption, Encryption::kPlain);
}

// A text that names no choice could be meant as any of them: it is reported and taken as the one
// that never sends the password in the clear.
TEST(GlobalOptions, AnUnknownEncryptionIsReportedAndRequiresTls) {
    // Lower case, another name, and a trailing space: matching is exact and case-sensitive, with
    // no trimming.
    for (const std::string& text :
         {std::string("plain"), std::string("TLS"), std::string("IMPLICIT ")}) {
        const TempFolder data;
        WriteOptions(data.Path(), "<Options><Encryption>" + text + "</Encryption></Options>");
        // The warning carries the path, the stored text in quotes, and the choice taken.
        const std::string warning = (data / "gc.dat").string() +
                                    ": \"Encryption\" is not known: \"" + text +
                                    "\"; taken as \"EXPLICIT_REQUIRED\"";
        ConnectionDefaults config;
        const LoadReport global = LoadGlobalOptions(data.Path(), config);
        ASSERT_TRUE(global.Ok());
        // The whole vector is compared, so exactly this one warning may appear.
        EXPECT_EQ(global.warnings, std::vector<std::string>{warning});
        EXPECT_EQ(config.encryption, Encryption::kExplicitRequired) << text;

        GlobalOptions options;
        const LoadReport dialog = LoadOptions(data.Path(), options);
        ASSERT_TRUE(dialog.Ok());
        EXPECT_EQ(dialog.warnings, std::vector<std::string>{warning});
        EXPECT_EQ(options.encryption, Encryption::kExplicitRequired) << text;
    }
}

struct TransferCase {
    TransferChoice saved;
    const char* stored;
    TransferChoice shown;
};

// kAuto is stored as "I" and comes back as kBinary, so Auto does not survive a round trip.
const TransferCase kTransfers[] = {
    {TransferChoice::kAuto, "I", TransferChoice::kBinary},
    {TransferChoice::kAscii, "A", TransferChoice::kAscii},
    {TransferChoice::kBinary, "I", TransferChoice::kBinary},
};

TEST(GlobalOptions, AutoIsStoredAsBinary) {
    for (const TransferCase& c : kTransfers) {
        const TempFolder data;
        GlobalOptions saved;
        saved.transfer = c.saved;
        saved.connection = ConnectionChoice::kPassive;
        saved.port = "2121";
        saved.defaultLocalFolder = "/home/u/ftp";
        saved.defaultRemoteFolder = "/pub";
        ASSERT_TRUE(SaveOptions(data.Path(), saved).Ok());

        XmlDocument doc;
        ASSERT_TRUE(doc.Load(data / "gc.dat").Ok());
        EXPECT_EQ(doc.DocumentElement().Child(0).Value("TransferType"), c.stored);

        GlobalOptions shown;
        ASSERT_TRUE(LoadOptions(data.Path(), shown).Ok());
        EXPECT_EQ(shown.transfer, c.shown);
        EXPECT_EQ(shown.connection, ConnectionChoice::kPassive);
        EXPECT_EQ(shown.port, "2121");
        EXPECT_EQ(shown.defaultLocalFolder, "/home/u/ftp");
        EXPECT_EQ(shown.defaultRemoteFolder, "/pub");

        ConnectionDefaults config;
        ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
        // The config keeps the raw stored letter rather than a choice.
        EXPECT_EQ(config.transferType, c.stored);
        EXPECT_EQ(config.Mode(), DataMode::kPassive);
        EXPECT_EQ(config.port, 2121);
        EXPECT_EQ(config.defaultLocalFolder, "/home/u/ftp");
        EXPECT_EQ(config.defaultRemoteFolder, "/pub");
    }
}

TEST(GlobalOptions, AnEmptyPortIsStoredEmptyAndLeavesThePortUnset) {
    const TempFolder data;
    GlobalOptions saved;
    // The empty port is saved as an empty element. The config reads it as 0, meaning unset, and
    // gives no warning.
    saved.port = "";
    ASSERT_TRUE(SaveOptions(data.Path(), saved).Ok());
    ConnectionDefaults config;
    const LoadReport report = LoadGlobalOptions(data.Path(), config);
    EXPECT_TRUE(report.Ok());
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(config.port, 0);

    GlobalOptions shown;
    ASSERT_TRUE(LoadOptions(data.Path(), shown).Ok());
    EXPECT_EQ(shown.port, "21");  // the field keeps its initial text
}

TEST(GlobalOptions, OnlyUpperCaseActiveSelectsActive) {
    // The config keeps each text as stored, even an empty one. An element that is missing
    // altogether gives "PASSIVE" instead.
    const std::string texts[] = {"active", "Active", "", "PASSIVE", "anything"};
    for (const std::string& text : texts) {
        const TempFolder data;
        WriteOptions(data.Path(),
                     "<Options><ConnectionType>" + text + "</ConnectionType></Options>");
        GlobalOptions options;
        ASSERT_TRUE(LoadOptions(data.Path(), options).Ok());
        EXPECT_EQ(options.connection, ConnectionChoice::kPassive) << text;
        ConnectionDefaults config;
        ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
        EXPECT_EQ(config.connectionType, text);
    }
}

// The readers take their values from the root's first child whatever its name, so "Whatever" is
// read and the following "Ignored" is not.
TEST(GlobalOptions, AHandEditedFileLoadsWithItsGapsAndBadNumbersReported) {
    const TempFolder data;
    WriteOptions(data.Path(),
                 "<Whatever><Port>twenty-one</Port><ProtocolType>x</ProtocolType>"
                 "<DefaultLocalFolder></DefaultLocalFolder></Whatever><Ignored/>");
    ConnectionDefaults config;
    config.defaultLocalFolder = "kept";
    const LoadReport report = LoadGlobalOptions(data.Path(), config);
    ASSERT_TRUE(report.Ok());
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{(data / "gc.dat").string() +
                                        ": \"Port\" is not a port number: \"twenty-one\""}));
    EXPECT_EQ(config.protocolType, "x");
    EXPECT_EQ(config.connectionType, "PASSIVE");  // no element: the default of a new file
    // With no element, transferType is empty, unlike connectionType.
    EXPECT_EQ(config.transferType, "");
    // An empty element leaves the field as it was.
    EXPECT_EQ(config.defaultLocalFolder, "kept");
    EXPECT_EQ(config.port, 0);

    GlobalOptions options;
    const LoadReport dialog = LoadOptions(data.Path(), options);
    ASSERT_TRUE(dialog.Ok());
    // The dialog reports both the port and the protocol type "x"; the config reports only the
    // port.
    EXPECT_EQ(dialog.warnings.size(), 2u);
    EXPECT_EQ(options.protocol, 0);
    // The dialog keeps the unusable port text as it was written.
    EXPECT_EQ(options.port, "twenty-one");
    EXPECT_EQ(options.connection, ConnectionChoice::kPassive);
    EXPECT_EQ(options.transfer, TransferChoice::kAuto);
}

// A root with no child is not an error. The config's port is 0, where a missing file gives 21, and
// the dialog keeps "21".
TEST(GlobalOptions, ADocumentElementWithoutOptionsGivesEmptyValues) {
    const TempFolder data;
    WriteFile(data / "gc.dat", "<Global/>");
    ConnectionDefaults config;
    ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
    EXPECT_EQ(config.connectionType, "PASSIVE");
    EXPECT_EQ(config.port, 0);
    GlobalOptions options;
    ASSERT_TRUE(LoadOptions(data.Path(), options).Ok());
    EXPECT_EQ(options.port, "21");
    EXPECT_EQ(options.connection, ConnectionChoice::kPassive);
}

TEST(GlobalOptions, ProtocolTypeMustNameTheOneProtocol) {
    // Another protocol number, a negative, and a number too large for an int. Each leaves protocol
    // 0 with one warning naming ProtocolType.
    for (const std::string& text :
         {std::string("1"), std::string("-1"), std::string("99999999999")}) {
        const TempFolder data;
        WriteOptions(data.Path(), "<Options><ProtocolType>" + text + "</ProtocolType></Options>");
        GlobalOptions options;
        const LoadReport report = LoadOptions(data.Path(), options);
        EXPECT_EQ(options.protocol, 0);
        ASSERT_EQ(report.warnings.size(), 1u) << text;
        EXPECT_NE(report.warnings[0].find("\"ProtocolType\""), std::string::npos);
    }
}

// A file cut short fails to parse, and the config gets the built-in defaults, port 21 included.
TEST(GlobalOptions, SaveReplacesADamagedFile) {
    const TempFolder data;
    WriteFile(data / "gc.dat", "<Global><Options>");
    ConnectionDefaults config;
    const LoadReport report = LoadGlobalOptions(data.Path(), config);
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(config.connectionType, "PASSIVE");  // the built-in defaults
    EXPECT_EQ(config.port, 21);

    // SaveOptions overwrites the damaged file instead of refusing it, and the result then loads
    // cleanly.
    ASSERT_TRUE(SaveOptions(data.Path(), GlobalOptions{}).Ok());
    EXPECT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
    EXPECT_EQ(config.connectionType, "PASSIVE");
}

// A file kept from before keeps its choice, active included; only a file without the element (older
// than the choice, or written by hand) takes the passive default.
TEST(GlobalOptions, AStoredChoiceIsKept) {
    // A stored ACTIVE is kept by both readers; the dialog maps only the exact text "ACTIVE" to
    // kActive.
    for (const char* text : {"ACTIVE", "PASSIVE"}) {
        const TempFolder data;
        WriteOptions(data.Path(), std::string("<Options><ConnectionType>") + text +
                                      "</ConnectionType></Options>");
        ConnectionDefaults config;
        ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
        EXPECT_EQ(config.connectionType, text);
        GlobalOptions options;
        ASSERT_TRUE(LoadOptions(data.Path(), options).Ok());
        EXPECT_EQ(options.connection, std::string(text) == "ACTIVE" ? ConnectionChoice::kActive
                                                                    : ConnectionChoice::kPassive);
    }
    // A file without ConnectionType takes the passive default, and Mode() follows it.
    const TempFolder data;
    WriteOptions(data.Path(), "<Options><Port>2121</Port></Options>");
    ConnectionDefaults config;
    ASSERT_TRUE(LoadGlobalOptions(data.Path(), config).Ok());
    EXPECT_EQ(config.connectionType, "PASSIVE");
    EXPECT_EQ(config.Mode(), DataMode::kPassive);
}

}  // namespace
}  // namespace kovra
