#include <gtest/gtest.h>
#include <sys/stat.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/PasswordCipher.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

unsigned Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void SetMode(const fs::path& path, unsigned mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

ExchangeKey OpenKey(const fs::path& storeFolder) {
    Result<KeyStore> store = InitKeyStore(storeFolder);
    EXPECT_TRUE(store.Ok()) << store.status.FullText();
    Result<ExchangeKey> key = GetExchangeKey(store.value);
    EXPECT_TRUE(key.Ok()) << key.status.FullText();
    return key.value;
}

TEST(KeyStore, FirstStartCreatesAPrivateContainerWithTwoKeyPairs) {
    const TempFolder temp;
    const fs::path storeFolder = temp / "share/kovra-ftp";
    const Result<KeyStore> store = InitKeyStore(storeFolder);
    ASSERT_TRUE(store.Ok()) << store.status.FullText();

    const fs::path container = storeFolder / "vantrel";
    EXPECT_EQ(store.value.ContainerFolder(), container);
    EXPECT_EQ(Mode(container), 0700u);
    EXPECT_EQ(Mode(storeFolder), 0700u);
    EXPECT_EQ(Mode(container / "signature.pem"), 0600u);
    EXPECT_EQ(Mode(container / "exchange.pem"), 0600u);
    EXPECT_NE(ReadFile(container / "signature.pem"), ReadFile(container / "exchange.pem"));
    EXPECT_EQ(test::FolderEntries(container),
              (std::vector<std::string>{"exchange.pem", "signature.pem"}));

    const Result<ExchangeKey> key = GetExchangeKey(store.value);
    ASSERT_TRUE(key.Ok()) << key.status.FullText();
    EXPECT_EQ(EVP_PKEY_get_bits(key.value.Get()), 1024);
}

TEST(KeyStore, SecondStartFindsTheSameKeys) {
    const TempFolder temp;
    const ExchangeKey first = OpenKey(temp.Path());
    const std::string stored = EncryptText(first, "kept across runs").value;
    const std::string signature = ReadFile(temp / "vantrel/signature.pem");
    const std::string exchange = ReadFile(temp / "vantrel/exchange.pem");

    const ExchangeKey second = OpenKey(temp.Path());
    EXPECT_EQ(ReadFile(temp / "vantrel/signature.pem"), signature);
    EXPECT_EQ(ReadFile(temp / "vantrel/exchange.pem"), exchange);
    EXPECT_EQ(DecryptText(second, stored), "kept across runs");
}

TEST(KeyStore, AMissingPairIsCreatedAndTheOtherKept) {
    const TempFolder temp;
    OpenKey(temp.Path());
    const std::string signature = ReadFile(temp / "vantrel/signature.pem");
    fs::remove(temp / "vantrel/exchange.pem");
    const ExchangeKey key = OpenKey(temp.Path());
    EXPECT_EQ(ReadFile(temp / "vantrel/signature.pem"), signature);
    EXPECT_EQ(DecryptText(key, EncryptText(key, "x").value), "x");
}

TEST(KeyStore, StartsRacingOnANewStoreAgreeOnOneKey) {
    const TempFolder temp;
    std::vector<ExchangeKey> keys(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        threads.emplace_back([&, i] { keys[i] = OpenKey(temp.Path()); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const std::string stored = EncryptText(keys[0], "shared").value;
    for (const ExchangeKey& key : keys) {
        EXPECT_EQ(DecryptText(key, stored), "shared");
    }
    EXPECT_EQ(test::FolderEntries(temp / "vantrel"),
              (std::vector<std::string>{"exchange.pem", "signature.pem"}));
}

struct UnsafeKeyCase {
    const char* file;
    unsigned mode;
    const char* initError;
};

const UnsafeKeyCase kUnsafeKeys[] = {
    {"signature.pem", 0644, "Failed to Create Signature Keys"},
    {"signature.pem", 0620, "Failed to Create Signature Keys"},
    {"exchange.pem", 0640, "Failed to Create Exchange Keys"},
    {"exchange.pem", 0604, "Failed to Create Exchange Keys"},
    {"exchange.pem", 0602, "Failed to Create Exchange Keys"},
};

TEST(KeyStore, KeyFilesOtherUsersCanReadOrWriteAreRefusedAndKept) {
    for (const UnsafeKeyCase& c : kUnsafeKeys) {
        const TempFolder temp;
        OpenKey(temp.Path());
        const fs::path file = temp / ("vantrel/" + std::string(c.file));
        const std::string before = ReadFile(file);
        SetMode(file, c.mode);

        const Result<KeyStore> store = InitKeyStore(temp.Path());
        EXPECT_FALSE(store.Ok()) << c.file << " " << c.mode;
        EXPECT_EQ(store.status.Message(), c.initError);
        EXPECT_NE(store.status.Detail().find(file.string()), std::string::npos);
        EXPECT_NE(store.status.Detail().find("other users"), std::string::npos);
        EXPECT_NE(store.status.Detail().find("chmod 600"), std::string::npos);
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(Mode(file), c.mode);
    }
}

TEST(KeyStore, GetExchangeKeyRefusesAnUnsafeKeyFile) {
    const TempFolder temp;
    const Result<KeyStore> store = InitKeyStore(temp.Path());
    ASSERT_TRUE(store.Ok());
    SetMode(temp / "vantrel/exchange.pem", 0644);
    const Result<ExchangeKey> key = GetExchangeKey(store.value);
    EXPECT_FALSE(key.Ok());
    EXPECT_FALSE(key.value);
    EXPECT_EQ(key.status.Message(), "Failed to Acquire Exchange Key");

    fs::remove(temp / "vantrel/exchange.pem");
    EXPECT_EQ(GetExchangeKey(store.value).status.Message(), "Failed to Acquire Exchange Key");
    EXPECT_EQ(GetExchangeKey(KeyStore()).status.Message(), "Failed to Acquire Exchange Key");
}

TEST(KeyStore, AContainerOthersCanChangeIsRefused) {
    const TempFolder temp;
    OpenKey(temp.Path());
    SetMode(temp / "vantrel", 0777);
    const Result<KeyStore> store = InitKeyStore(temp.Path());
    EXPECT_FALSE(store.Ok());
    EXPECT_EQ(store.status.Message(), "Failed to Acquire Cryptography context");
    EXPECT_NE(store.status.Detail().find("chmod 700"), std::string::npos);
}

// The folder above the container: whoever can change it can put a container of their own in
// its place, so it must be the user's and closed to others as well. Nothing is made in it.
TEST(KeyStore, AKeyStoreFolderOthersCanChangeOrOwnIsRefused) {
    struct Case {
        unsigned mode;
        uid_t owner;
        const char* detail;
    };
    const Case cases[] = {
        {0777, ::geteuid(), "can be changed by other users (mode 0777)"},
        {01777, ::geteuid(), "can be changed by other users (mode 1777)"},
        {0755, 65534, "belongs to another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        const TempFolder temp;
        const fs::path folder = temp / "kovra-ftp";
        fs::create_directory(folder);
        SetMode(folder, c.mode);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        const Result<KeyStore> store = InitKeyStore(folder);
        EXPECT_FALSE(store.Ok()) << c.detail;
        EXPECT_EQ(store.status.Message(), "Failed to Acquire Cryptography context");
        EXPECT_EQ(store.status.Detail().rfind(folder.string() + " " + c.detail, 0), 0u)
            << store.status.Detail();
        EXPECT_TRUE(fs::is_empty(folder)) << c.detail;
    }
}

TEST(KeyStore, AnUnreadableKeyIsNeverReplaced) {
    const std::string notKeys[] = {
        "", "-----BEGIN PRIVATE KEY-----\ngarbage\n-----END PRIVATE KEY-----\n", "plain text"};
    for (const std::string& content : notKeys) {
        const TempFolder temp;
        OpenKey(temp.Path());
        const fs::path file = temp / "vantrel/exchange.pem";
        WriteFile(file, content);
        const Result<KeyStore> store = InitKeyStore(temp.Path());
        EXPECT_EQ(store.status.Message(), "Failed to Create Exchange Keys");
        EXPECT_EQ(ReadFile(file), content);
    }
}

TEST(KeyStore, AKeyFileThatIsALinkIsRefused) {
    const TempFolder temp;
    OpenKey(temp.Path());
    const fs::path file = temp / "vantrel/signature.pem";
    fs::rename(file, temp / "elsewhere.pem");
    fs::create_symlink(temp / "elsewhere.pem", file);
    const Result<KeyStore> store = InitKeyStore(temp.Path());
    EXPECT_EQ(store.status.Message(), "Failed to Create Signature Keys");
    EXPECT_NE(store.status.Detail().find("symbolic link"), std::string::npos);
}

TEST(KeyStore, SetUpErrorsNameTheirStep) {
    const TempFolder temp;
    WriteFile(temp / "file", "x");
    // The store folder cannot be made under a file.
    EXPECT_EQ(InitKeyStore(temp / "file/store").status.Message(),
              "Failed to create Cryptography context");
    // The container name is a file, not a folder.
    EXPECT_EQ(InitKeyStore(temp.Path(), "file").status.Message(),
              "Failed to Acquire Cryptography context");
    EXPECT_EQ(InitKeyStore(temp.Path(), "../escape").status.Message(),
              "Failed to Acquire Cryptography context");
    EXPECT_EQ(InitKeyStore(temp.Path(), "").status.Message(),
              "Failed to Acquire Cryptography context");
}

TEST(KeyStore, ALongerKeyLeftByOtherSoftwareWorksWithLargerBlocks) {
    const TempFolder temp;
    ASSERT_EQ(::mkdir((temp / "vantrel").c_str(), 0700), 0);
    for (const char* name : {"signature.pem", "exchange.pem"}) {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
        ASSERT_NE(key, nullptr);
        const fs::path path = temp / ("vantrel/" + std::string(name));
        FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
        EVP_PKEY_free(key);
        SetMode(path, 0600);
    }
    const ExchangeKey key = OpenKey(temp.Path());
    EXPECT_EQ(MaxPlaintextSize(key), 8u * 245u);
    const std::string plain(300, 'L');
    const std::string stored = EncryptText(key, plain).value;
    EXPECT_EQ(Base64Decode(stored).size(), 512u);
    EXPECT_EQ(DecryptText(key, stored), plain);
}

struct FolderCase {
    const char* xdgDataHome;
    const char* home;
    std::optional<fs::path> folder;
};

const FolderCase kFolderCases[] = {
    {"/data", "/home/u", fs::path("/data/kovra-ftp")},
    {nullptr, "/home/u", fs::path("/home/u/.local/share/kovra-ftp")},
    {"", "/home/u", fs::path("/home/u/.local/share/kovra-ftp")},
    {"relative/data", "/home/u", fs::path("/home/u/.local/share/kovra-ftp")},
    {nullptr, nullptr, std::nullopt},
    {nullptr, "relative", std::nullopt},
};

TEST(KeyStore, DefaultFolderFollowsTheXdgDataHome) {
    for (const FolderCase& c : kFolderCases) {
        EXPECT_EQ(DefaultKeyStoreFolderFor(c.xdgDataHome, c.home), c.folder)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    const Result<fs::path> current = DefaultKeyStoreFolder();
    ASSERT_TRUE(current.Ok());
    EXPECT_TRUE(current.value.is_absolute());
    EXPECT_EQ(current.value.filename(), "kovra-ftp");
}

}  // namespace
}  // namespace kovra
