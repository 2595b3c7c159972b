#pragma once
// Helpers for the sites and settings tests: private temporary folders, whole-file reads and
// writes, and a real key store made once per test run.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "sites/PasswordCipher.h"

namespace kovra::test {

// A new folder under the system's temporary folder, removed with its contents at the end.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-sites-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names in a folder, to check that no temporary file was left behind.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A real key store in a temporary folder and its exchange key.
class TestKeyStore {
  public:
    TestKeyStore() {
        Result<KeyStore> store = InitKeyStore(folder_.Path());
        EXPECT_TRUE(store.Ok()) << store.status.FullText();
        Result<ExchangeKey> key = GetExchangeKey(store.value);
        EXPECT_TRUE(key.Ok()) << key.status.FullText();
        key_ = key.value;
    }
    const ExchangeKey& Key() const { return key_; }
    const std::filesystem::path& Folder() const { return folder_.Path(); }

  private:
    TempFolder folder_;
    ExchangeKey key_;
};

// One key store shared by the tests of this binary: key generation is the slow part.
inline const ExchangeKey& SharedKey() {
    static const TestKeyStore store;
    return store.Key();
}

}  // namespace kovra::test
