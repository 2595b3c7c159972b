#pragma once
// The folders the benchmarks serve and show: names of the lengths real folders have (about 30
// characters), with blanks and a dozen extensions. An entry's number is the last run of exactly
// six digits in its name, so a listing is checked without keeping every name in memory, and a
// file's bytes depend on its number, so a copy is checked against the name it has.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kovra::bench {

// How big the files of a listed folder are.
enum class EntrySizes {
    kEmpty,
    kVaried,  // EntrySize of their number
};

// The name of file number index.
std::string FileName(std::size_t index);
// An entry of a listed folder: a folder every hundredth entry, otherwise FileName.
std::string EntryName(std::size_t index);
bool EntryIsFolder(std::size_t index);
// From empty to 64 KiB, most under a few KiB, spread over the entries.
std::int64_t EntrySize(std::size_t index);
// The entry number in a name made by EntryName; nothing when the name is not one of them.
std::optional<std::size_t> EntryIndex(const std::string& name);
// The bytes of file number index, size of them.
std::string FileBytes(std::size_t index, std::size_t size);

// Makes the folder with count entries named by EntryName: folders, and files that get their size
// without their bytes being written (ftruncate), so that a large folder does not fill the disk of
// a shared machine. Checks that the folder then holds exactly count entries.
// On failure: "program: what went wrong" and exit 1.
void MakeEntries(const char* program, const std::filesystem::path& folder, std::size_t count,
                 EntrySizes sizes);
// Makes the folder with count files named by FileName, each of FileBytes of size bytes.
// On failure: "program: what went wrong" and exit 1.
void MakeFiles(const char* program, const std::filesystem::path& folder, std::size_t count,
               std::size_t size);

}  // namespace kovra::bench
