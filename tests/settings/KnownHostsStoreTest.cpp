#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SitesTestSupport.h"
#include "settings/KnownHostsStore.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

const std::string kEntry = "[127.0.0.1]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOm1";
const std::string kOther = "sftp.example.com ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ";

TEST(KnownHostsStore, AddsEntriesToAPrivateFile) {
    const TempFolder data;
    ASSERT_TRUE(TrustHostKey(data.Path(), kEntry).Ok());
    ASSERT_TRUE(TrustHostKey(data.Path(), kOther).Ok());
    const fs::path file = KnownHostsPath(data.Path());
    EXPECT_EQ(ReadFile(file), kEntry + "\n" + kOther + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KnownHostsStore, KeepsWhatAPersonWroteThere) {
    const TempFolder data;
    const fs::path file = KnownHostsPath(data.Path());
    WriteFile(file, "# mine\n" + kOther);  // no line end after the last line
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(TrustHostKey(data.Path(), kEntry).Ok());
    EXPECT_EQ(ReadFile(file), "# mine\n" + kOther + "\n" + kEntry + "\n");
}

TEST(KnownHostsStore, RefusesWhatIsNotOneEntry) {
    const TempFolder data;
    for (const std::string& bad :
         {std::string(), std::string("host-only"), std::string("host ssh-ed25519"), "# " + kEntry,
          kEntry + "\n* ssh-ed25519 AAAAevil", kEntry + "\r"}) {
        EXPECT_FALSE(TrustHostKey(data.Path(), bad).Ok()) << bad;
    }
    EXPECT_FALSE(fs::exists(KnownHostsPath(data.Path())));
}

TEST(KnownHostsStore, LeavesAFileItCannotReadAsItIs) {
    const TempFolder data;
    const fs::path file = KnownHostsPath(data.Path());
    WriteFile(file, kOther + "\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);  // others may change it: not ours to trust
    const Status status = TrustHostKey(data.Path(), kEntry);
    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(ReadFile(file), kOther + "\n");
}

}  // namespace
}  // namespace kovra
