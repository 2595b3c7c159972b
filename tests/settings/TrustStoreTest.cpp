/*
 * Tests the certificate trust store through its file in a temporary folder. TrustCertificate
 * records one fingerprint per host and port, replacing any earlier one, and TrustedFingerprint
 * looks it up, returning an empty value when nothing is trusted. Trusted wraps the lookup and
 * fails the test on an error status. kFirst and kSecond are two well-formed fingerprints in the
 * stored form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/TrustStore.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

const std::string kFirst =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:"
    "67:89";
const std::string kSecond =
    "10:32:54:76:98:BA:DC:FE:10:32:54:76:98:BA:DC:FE:10:32:54:76:98:BA:DC:FE:10:32:54:76:98:BA:"
    "DC:FE";

std::optional<std::string> Trusted(const fs::path& folder, const std::string& host, int port) {
    auto found = TrustedFingerprint(folder, host, port);
    EXPECT_TRUE(found.Ok()) << found.status.FullText();
    return found.value;
}

TEST(TrustStore, KeepsOneFingerprintPerServer) {
    const TempFolder data;
    EXPECT_FALSE(Trusted(data.Path(), "ftp.example.com", 21));

    // Typed forms are kept in one form: upper case with colons.
    std::string typed;
    // Builds kFirst lower case and without colons, e.g. "AB:CD" becomes "abcd", which must still
    // be stored and returned as kFirst.
    for (char c : kFirst) {
        if (c != ':') {
            typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    ASSERT_TRUE(TrustCertificate(data.Path(), "ftp.example.com", 21, typed).Ok());
    ASSERT_TRUE(TrustCertificate(data.Path(), "ftp.example.com", 990, kSecond).Ok());
    // A host that itself contains colons is kept apart from ftp.example.com on the same port.
    ASSERT_TRUE(TrustCertificate(data.Path(), "::1", 21, kSecond).Ok());

    EXPECT_EQ(Trusted(data.Path(), "ftp.example.com", 21), kFirst);
    EXPECT_EQ(Trusted(data.Path(), "FTP.Example.COM", 21), kFirst);  // names ignore case
    EXPECT_EQ(Trusted(data.Path(), "ftp.example.com", 990), kSecond);
    EXPECT_EQ(Trusted(data.Path(), "::1", 21), kSecond);
    EXPECT_FALSE(Trusted(data.Path(), "ftp.example.com", 2121));
    EXPECT_FALSE(Trusted(data.Path(), "ftp.example.org", 21));

    // Trusting a new certificate replaces the old one; the others stay.
    ASSERT_TRUE(TrustCertificate(data.Path(), "FTP.EXAMPLE.COM", 21, kSecond).Ok());
    EXPECT_EQ(Trusted(data.Path(), "ftp.example.com", 21), kSecond);
    EXPECT_EQ(Trusted(data.Path(), "ftp.example.com", 990), kSecond);
    const std::string file = ReadFile(data.Path() / kTrustFileName);
    EXPECT_EQ(file.find(kFirst), std::string::npos) << file;
    std::size_t entries = 0;
    // Counts <server> elements: three entries show the replacement did not add a fourth.
    for (std::size_t at = file.find("<server>"); at != std::string::npos;
         at = file.find("<server>", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u) << file;
    // Written in place of the old file, nothing beside it.
    EXPECT_EQ(test::FolderEntries(data.Path()), std::vector<std::string>{kTrustFileName});
}

TEST(TrustStore, RefusesWhatIsNoFingerprintAndNeverWritesADamagedFile) {
    const TempFolder data;
    // Empty text, too few bytes, 64 non-hex characters and one byte too many are each refused, and
    // no file is created.
    for (const std::string& bad :
         {std::string(), std::string("12:34"), std::string(64, 'g'), kFirst + ":00"}) {
        EXPECT_FALSE(TrustCertificate(data.Path(), "h", 21, bad).Ok()) << bad;
    }
    EXPECT_FALSE(fs::exists(data.Path() / kTrustFileName));

    // A truncated XML file makes the lookup fail with the file's name in the error, and a new
    // trust is refused rather than overwriting the file.
    const std::string damaged = "<trust><server><Host>h</Host>";
    WriteFile(data.Path() / kTrustFileName, damaged);
    auto found = TrustedFingerprint(data.Path(), "h", 21);
    EXPECT_FALSE(found.Ok());
    EXPECT_NE(found.status.FullText().find(kTrustFileName), std::string::npos)
        << found.status.FullText();
    EXPECT_FALSE(found.value);
    EXPECT_FALSE(TrustCertificate(data.Path(), "h", 21, kFirst).Ok());
    EXPECT_EQ(ReadFile(data.Path() / kTrustFileName), damaged);

    // A hand-edited entry whose fingerprint is no fingerprint trusts nothing and says so.
    WriteFile(data.Path() / kTrustFileName,
              "<trust><server><Host>h</Host><Port>21</Port><SHA256>any</SHA256></server>"
              "<server><Host>g</Host><Port>21</Port><SHA256>" +
                  kFirst + "</SHA256></server></trust>");
    // A malformed stored fingerprint fails the lookup for its own host only; other entries still
    // resolve.
    auto edited = TrustedFingerprint(data.Path(), "h", 21);
    EXPECT_FALSE(edited.Ok());
    EXPECT_FALSE(edited.value);
    EXPECT_EQ(Trusted(data.Path(), "g", 21), kFirst);
}

}  // namespace
}  // namespace kovra
