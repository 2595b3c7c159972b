#pragma once
// Small file helpers the tests share.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kovra::test {

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Files a test puts below a server's root belong to the account the server logs in, as they
// would on a real server (vsftpd logs in a system user; pyftpdlib runs as the test does).
inline void HandOver(const std::filesystem::path& root) {
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    if (info.st_uid == ::geteuid()) {
        return;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), info.st_uid, info.st_gid), 0);
    }
}

}  // namespace kovra::test
