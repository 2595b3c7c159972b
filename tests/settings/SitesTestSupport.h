#pragma once
// Helpers for the sites and settings tests: temporary folders and a real key store made once
// per test run.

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

#include "settings/PasswordCipher.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra::test {

// A temporary folder (removed with its contents at the end) that joins names with "/".
class TempFolder : public TempDir {
  public:
    std::filesystem::path operator/(const std::string& name) const { return Path() / name; }
};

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
