/*
 * Builds the benchmark folders and names their entries from a running number. Every name is a
 * printf pattern with one %06zu conversion, filled in by Numbered. EntryIndex reverses this: it
 * finds a six-digit run and checks that EntryName of that number gives back the same name.
 * EntrySize and FileBytes derive a size and contents from the number alone, so any entry can be
 * recreated or checked from its name. MakeEntries and MakeFiles create the folders and end the
 * program with a message on failure.
 */
#include "FolderBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovra::bench {
namespace {

namespace fs = std::filesystem;

// The width of %06zu in the patterns: an index of 1000000 or more prints seven digits, which
// EntryIndex does not read as a number.
constexpr std::size_t kIndexDigits = 6;

[[noreturn]] void Die(const char* program, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
    std::exit(1);
}

// pattern always comes from the fixed patterns in this file, each with one %zu conversion, so the
// format warning is silenced.
std::string Numbered(const char* pattern, std::size_t index) {
    char name[96];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof name, pattern, index);
#pragma GCC diagnostic pop
    return name;
}

void WriteWhole(const char* program, const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Die(program, "cannot create " + path.string() + ": " + std::strerror(errno));
    }
    // Anything short of the whole size being written ends the program.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size())) {
        Die(program, "cannot write " + path.string());
    }
}

}  // namespace

std::string FileName(std::size_t index) {
    static constexpr std::array<const char*, 12> kPatterns = {
        "IMG_20240614_153012_%06zu.jpg",
        "invoice-2023-%06zu-acme-corporation.pdf",
        "backup_db_production_%06zu.tar.gz",
        "meeting notes %06zu final.docx",
        "sensor-readings-%06zu.csv",
        "track %06zu - the artist name.mp3",
        "application-server-%06zu.log",
        "settings_%06zu.json",
        "render_module_%06zu.cpp",
        "thumbnail_%06zu@2x.png",
        "Screenshot from 2024-06-14 %06zu.png",
        "release-notes-v2-%06zu.txt"};
    // The patterns cycle with the index: index 13 takes the second pattern, since 13 % 12 = 1.
    return Numbered(kPatterns[index % kPatterns.size()], index);
}

std::string EntryName(std::size_t index) {
    return EntryIsFolder(index) ? Numbered("project-archive-%06zu", index) : FileName(index);
}

bool EntryIsFolder(std::size_t index) {
    // Indexes 99, 199, 299 and so on are folders, one entry in each hundred.
    return index % 100 == 99;
}

std::int64_t EntrySize(std::size_t index) {
    // mixed picks the cap: below 300 it is 1 KiB, below 900 it is 8 KiB, otherwise 64 KiB, and the
    // size stays under the cap. For index 1, mixed is 761, so the cap is 8192 and the size is
    // (7919 + 761) % 8192 = 488.
    const std::size_t mixed = (index * 2654435761u) % 1000;
    const std::size_t top = mixed < 300 ? 1024 : mixed < 900 ? 8192 : 65536;
    return static_cast<std::int64_t>((index * 7919u + mixed) % top);
}

std::optional<std::size_t> EntryIndex(const std::string& name) {
    std::size_t end = name.size();
    while (end > 0) {
        while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) {
            --end;
        }
        std::size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) {
            --begin;
        }
        // Only the last six-digit run is tried: if it does not round-trip through EntryName, the
        // name is rejected without trying earlier runs.
        if (end - begin == kIndexDigits) {
            const std::size_t index = std::stoul(name.substr(begin, kIndexDigits));
            if (EntryName(index) == name) {
                return index;
            }
            return std::nullopt;
        }
        end = begin;
    }
    return std::nullopt;
}

std::string FileBytes(std::size_t index, std::size_t size) {
    std::string bytes(size, '\0');
    // A xorshift generator seeded from the index, so file n gets the same bytes on every call. The
    // +1 keeps index 0 from seeding with 0, which would give only zero bytes.
    std::uint32_t x = static_cast<std::uint32_t>(index) * 2654435761u + 1u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return bytes;
}

void MakeEntries(const char* program, const fs::path& folder, std::size_t count, EntrySizes sizes) {
    // An existing folder is kept as it is. Files with the same names are truncated, but leftover
    // extra entries make the count check below fail.
    fs::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / EntryName(i);
        if (EntryIsFolder(i)) {
            fs::create_directory(path);
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // kEmpty files stay at zero bytes after O_TRUNC, while kVaried files get their length from
        // ftruncate alone.
        if (fd < 0 || (sizes == EntrySizes::kVaried &&
                       ::ftruncate(fd, static_cast<off_t>(EntrySize(i))) != 0)) {
            Die(program, "cannot create " + path.string() + ": " + std::strerror(errno));
        }
        ::close(fd);
    }
    // directory_iterator skips "." and "..", so made counts the real entries, folders included.
    std::size_t made = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++made;
    }
    if (made != count) {
        Die(program, "the listed folder holds " + std::to_string(made) + " entries, not " +
                         std::to_string(count));
    }
}

void MakeFiles(const char* program, const fs::path& folder, std::size_t count, std::size_t size) {
    fs::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        // Unlike MakeEntries, every byte is written, so count × size bytes reach the disk.
        WriteWhole(program, folder / FileName(i), FileBytes(i, size));
    }
}

}  // namespace kovra::bench
