// The folders that hold this user's settings and the desktop client's lock: never a shared
// temporary folder, and never one another user owns or can change. Real folders in temporary
// folders, their owner and mode set as another user (nobody) or a careless chmod would leave them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DataFolder.h"
#include "platform/PrivateFolder.h"
#include "support/TestServers.h"

namespace kovra::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Makes a folder with exactly this mode and owner.
void MakeFolder(const fs::path& path, mode_t mode, uid_t owner) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

TEST(HomeFolder, AnAbsoluteHomeElseTheUserDatabase) {
    struct Case {
        const char* home;
        const char* passwdHome;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"/home/ann", "/home/db", fs::path("/home/ann")},
        {nullptr, "/home/db", fs::path("/home/db")},
        {"", "/home/db", fs::path("/home/db")},
        {"relative/home", "/home/db", fs::path("/home/db")},
        {".", "/home/db", fs::path("/home/db")},
        {nullptr, nullptr, std::nullopt},
        {"", "", std::nullopt},
        {"relative", "also/relative", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HomeFolderFor(c.home, c.passwdHome), c.expected)
            << (c.home ? c.home : "(unset)") << " / " << (c.passwdHome ? c.passwdHome : "(none)");
    }
}

// Without a writable program folder and without any home, there is no data folder: never the
// shared temporary folder.
TEST(DataFolder, ConfigFolderOfTheHomeAndNeverTheTemporaryFolder) {
    const test::TempDir temp;
    const fs::path missingProgramFolder = temp.Path() / "no-such-folder";
    struct Case {
        const char* xdgConfigHome;
        std::optional<fs::path> home;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {nullptr, fs::path("/home/ann"), fs::path("/home/ann/.config/kovra-ftp")},
        {"/xdg/config", fs::path("/home/ann"), fs::path("/xdg/config/kovra-ftp")},
        {"relative/config", fs::path("/home/ann"), fs::path("/home/ann/.config/kovra-ftp")},
        {nullptr, std::nullopt, std::nullopt},
        {"relative/config", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataFolderFor(missingProgramFolder, c.xdgConfigHome, c.home), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
        EXPECT_EQ(DataFolderFor({}, c.xdgConfigHome, c.home), c.expected);
    }
    // The program's folder wins while the program can write there.
    EXPECT_EQ(DataFolderFor(temp.Path(), "/xdg/config", fs::path("/home/ann")), temp.Path());
}

// An installed program keeps its settings in the user's config folder, even when the user (root)
// could write into the program's folder.
TEST(DataFolder, NeverTheFolderInstalledProgramsShare) {
    for (const char* folder : {"/usr/bin", "/usr/bin/", "/usr/local/bin", "/bin", "/usr/sbin"}) {
        EXPECT_TRUE(IsSystemProgramFolder(folder)) << folder;
        EXPECT_EQ(DataFolderFor(folder, nullptr, fs::path("/root")),
                  fs::path("/root/.config/kovra-ftp"))
            << folder;
    }
    for (const char* folder : {"/usr/bin/kovra", "/opt/kovra-ftp/bin", "/home/ann/bin", "/usr"}) {
        EXPECT_FALSE(IsSystemProgramFolder(folder)) << folder;
    }
}

struct FolderCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes the folder at the path
    const char* problem;                        // nullptr: the folder is fine
};

// The data folder: the user's own, not writable by group or others. A folder the program was
// unpacked into (0755) is fine.
TEST(DataFolder, OnlyAFolderOfTheUserThatOthersCannotChange) {
    const FolderCase cases[] = {
        {"0700", [](const fs::path& p) { MakeFolder(p, 0700, ::geteuid()); }, nullptr},
        {"0755", [](const fs::path& p) { MakeFolder(p, 0755, ::geteuid()); }, nullptr},
        {"0750", [](const fs::path& p) { MakeFolder(p, 0750, ::geteuid()); }, nullptr},
        {"link to a private folder",
         [](const fs::path& p) {
             MakeFolder(p.string() + "-real", 0700, ::geteuid());
             fs::create_symlink(p.string() + "-real", p);
         },
         nullptr},
        {"0775", [](const fs::path& p) { MakeFolder(p, 0775, ::geteuid()); },
         "can be changed by other users (mode 0775); make it private with: chmod 700"},
        {"0777", [](const fs::path& p) { MakeFolder(p, 0777, ::geteuid()); },
         "can be changed by other users (mode 0777)"},
        {"sticky like /tmp", [](const fs::path& p) { MakeFolder(p, 01777, ::geteuid()); },
         "can be changed by other users (mode 1777)"},
        {"another user's", [](const fs::path& p) { MakeFolder(p, 0700, kNobody); },
         "belongs to another user (uid 65534)"},
        {"another user's, planted in the temporary folder",
         [](const fs::path& p) { MakeFolder(p, 0755, kNobody); },
         "belongs to another user (uid 65534)"},
        {"a file", [](const fs::path& p) { std::ofstream{p}; }, "is not a folder"},
        {"missing", [](const fs::path&) {}, "No such file or directory"},
    };
    for (const FolderCase& c : cases) {
        const test::TempDir temp;
        const fs::path folder = temp.Path() / "kovra-ftp";
        c.make(folder);
        const Status status = CheckDataFolder(folder);
        if (c.problem == nullptr) {
            EXPECT_TRUE(status.Ok()) << c.name << ": " << status.FullText();
            continue;
        }
        ASSERT_FALSE(status.Ok()) << c.name;
        EXPECT_NE(status.FullText().find(folder.string()), std::string::npos) << c.name;
        EXPECT_NE(status.FullText().find(c.problem), std::string::npos)
            << c.name << ": " << status.FullText();
    }
}

TEST(PrivateFolders, MissingFoldersAreMadeForTheUserAloneAndOthersAreLeft) {
    const test::TempDir temp;
    MakeFolder(temp.Path() / "a", 0755, ::geteuid());
    const mode_t umaskBefore = ::umask(0);  // the mode must not depend on the umask
    const Status made = CreatePrivateFolders(temp.Path() / "a" / "b" / "c");
    ::umask(umaskBefore);
    ASSERT_TRUE(made.Ok()) << made.FullText();
    EXPECT_EQ(ModeOf(temp.Path() / "a"), 0755u);
    EXPECT_EQ(ModeOf(temp.Path() / "a" / "b"), 0700u);
    EXPECT_EQ(ModeOf(temp.Path() / "a" / "b" / "c"), 0700u);

    std::ofstream(temp.Path() / "file");
    const Status blocked = CreatePrivateFolders(temp.Path() / "file" / "sub");
    ASSERT_FALSE(blocked.Ok());
    EXPECT_NE(blocked.FullText().find((temp.Path() / "file" / "sub").string()), std::string::npos)
        << blocked.FullText();
}

// The lock folder: the runtime folder when it is the user's and 0700, else kovra-ftp in the
// user's cache folder, made 0700; a cache folder someone else made first, or one open to others,
// is refused rather than used.
TEST(LockFolder, ARuntimeOrCacheFolderOnlyTheUserCanEnter) {
    struct Case {
        const char* name;
        // Sets up the world below root: run (for XDG_RUNTIME_DIR), cache, home.
        std::function<void(const fs::path& root)> make;
        bool runtimeSet;
        bool cacheSet;
        bool homeKnown;
        const char* expected;  // below root; nullptr when refused
        const char* problem;   // in the refusal, or in a note when a folder is chosen
    };
    const Case cases[] = {
        {"private runtime folder",
         [](const fs::path& r) { MakeFolder(r / "run", 0700, ::geteuid()); }, true, true, true,
         "run", nullptr},
        {"no runtime folder: the cache folder", [](const fs::path&) {}, false, true, true,
         "cache/kovra-ftp", nullptr},
        {"no runtime or cache folder: the home's", [](const fs::path&) {}, false, false, true,
         "home/.cache/kovra-ftp", nullptr},
        {"runtime folder open to others",
         [](const fs::path& r) { MakeFolder(r / "run", 0755, ::geteuid()); }, true, true, true,
         "cache/kovra-ftp", "is open to other users (mode 0755)"},
        {"runtime folder writable by all",
         [](const fs::path& r) { MakeFolder(r / "run", 01777, ::geteuid()); }, true, true, true,
         "cache/kovra-ftp", "can be changed by other users (mode 1777)"},
        {"runtime folder of another user",
         [](const fs::path& r) { MakeFolder(r / "run", 0700, kNobody); }, true, true, true,
         "cache/kovra-ftp", "belongs to another user (uid 65534)"},
        {"runtime folder missing", [](const fs::path&) {}, true, true, true, "cache/kovra-ftp",
         "No such file or directory"},
        {"lock folder made first by another user",
         [](const fs::path& r) { MakeFolder(r / "cache" / "kovra-ftp", 0700, kNobody); }, false,
         true, true, nullptr, "belongs to another user (uid 65534)"},
        {"lock folder open to others",
         [](const fs::path& r) { MakeFolder(r / "cache" / "kovra-ftp", 0755, ::geteuid()); }, false,
         true, true, nullptr, "is open to other users (mode 0755)"},
        {"lock folder is a file",
         [](const fs::path& r) {
             fs::create_directories(r / "cache");
             std::ofstream(r / "cache" / "kovra-ftp");
         },
         false, true, true, nullptr, "kovra-ftp"},
        {"nothing known", [](const fs::path&) {}, false, false, false, nullptr,
         "neither XDG_RUNTIME_DIR nor a home folder is known"},
    };
    for (const Case& c : cases) {
        const test::TempDir temp;
        const fs::path root = temp.Path();
        c.make(root);
        const std::string runtime = (root / "run").string();
        const std::string cache = (root / "cache").string();
        std::vector<std::string> notes;
        const Result<fs::path> folder = LockFolderFor(
            c.runtimeSet ? runtime.c_str() : nullptr, c.cacheSet ? cache.c_str() : nullptr,
            c.homeKnown ? std::optional<fs::path>(root / "home") : std::nullopt, notes);
        if (c.expected == nullptr) {
            ASSERT_FALSE(folder.Ok()) << c.name << ": " << folder.value;
            EXPECT_NE(folder.status.FullText().find(c.problem), std::string::npos)
                << c.name << ": " << folder.status.FullText();
            continue;
        }
        ASSERT_TRUE(folder.Ok()) << c.name << ": " << folder.status.FullText();
        EXPECT_EQ(folder.value, root / c.expected) << c.name;
        EXPECT_EQ(ModeOf(folder.value), 0700u) << c.name;
        if (c.problem == nullptr) {
            EXPECT_TRUE(notes.empty()) << c.name;
        } else {
            ASSERT_EQ(notes.size(), 1u) << c.name;
            EXPECT_NE(notes[0].find(runtime), std::string::npos) << notes[0];
            EXPECT_NE(notes[0].find(c.problem), std::string::npos) << notes[0];
        }
    }
}

}  // namespace
}  // namespace kovra::platform
