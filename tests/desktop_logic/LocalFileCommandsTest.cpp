/*
 * Checks the local file commands against real temporary folders. NewFolderName and MakeNewFolder
 * must pick the first unused "New Folder" name. RenameProblem and RenameEntry must refuse clashes
 * and bad names without replacing anything. DeleteLocalEntries must remove a selection but keep
 * link targets, mounts, too-deep folders and unremovable entries, reporting each one kept as a
 * DeleteFailure. Permission cases switch this thread's file-system user with AsPlainUser so they
 * still bite under root, and the mount case needs root and a private mount namespace.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>

#include <gtest/gtest.h>

#include "LocalFileCommands.h"
#include "LocalTestUser.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra::desktop {
namespace {

namespace fs = std::filesystem;

// Uses symlink_status so a dangling link counts as present; fs::exists on the path itself would
// follow the link and report false.
bool Present(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

// Each failure becomes one "path: reason" line, and an empty list gives an empty string, so tests
// can compare whole lists and print them when an assertion fails.
std::string Failures(const std::vector<DeleteFailure>& failures) {
    std::string text;
    for (const auto& failure : failures) {
        text += failure.path + ": " + failure.reason + "\n";
    }
    return text;
}

TEST(LocalFileCommands, NewFolderTakesTheFirstFreeName) {
    test::TempDir temp;
    const fs::path folder = temp.Path();
    // Each pass makes the name it expects, so the next pass must skip it: an empty folder gives
    // "New Folder", then "New Folder (1)", then "New Folder (2)".
    const char* expected[] = {"New Folder", "New Folder (1)", "New Folder (2)"};
    for (const char* name : expected) {
        // NewFolderName only proposes a name; it is checked against MakeNewFolder's result in the
        // same pass, so both must settle on the same free name.
        EXPECT_EQ(NewFolderName(folder), name);
        const MadeFolder made = MakeNewFolder(folder);
        EXPECT_EQ(made.error, "");
        EXPECT_EQ(made.name, name);
        EXPECT_EQ(made.path, folder / name);
        // symlink_status makes this a check for a real folder, not a link to one.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / name))) << name;
    }
}

TEST(LocalFileCommands, AnyEntryTakesTheName) {
    test::TempDir temp;
    const fs::path folder = temp.Path();
    // A dangling link and a file hold their names just as a folder does.
    fs::create_symlink(folder / "nowhere", folder / "New Folder");
    test::WriteFile(folder / "New Folder (1)", "file");
    EXPECT_EQ(NewFolderName(folder), "New Folder (2)");
    const MadeFolder made = MakeNewFolder(folder);
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(made.name, "New Folder (2)");
    EXPECT_TRUE(fs::is_directory(folder / "New Folder (2)"));
    // The dangling link is left as it was and is never followed: nothing appears at its target.
    EXPECT_TRUE(fs::is_symlink(folder / "New Folder"));
    EXPECT_FALSE(Present(folder / "nowhere"));
    EXPECT_EQ(test::ReadFile(folder / "New Folder (1)"), "file");
}

TEST(LocalFileCommands, NewFolderThatCannotBeMadeSaysWhy) {
    // Without a working switch, a root run would pass the permission check and the test would
    // prove nothing.
    ASSERT_TRUE(test::AsPlainUser::Works()) << "cannot check access as an unprivileged user";
    test::TempDir temp;
    // The plain user needs write access to the temporary folder to make its own read-only folder
    // inside it.
    test::OpenToPlainUser(temp.Path());
    const fs::path readOnly = temp.Path() / "read-only";
    MadeFolder made;
    {
        test::AsPlainUser user;
        // The plain user owns this folder but, with mode 0555, cannot add to it; MakeNewFolder
        // runs in the same scope, so as that user.
        ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
        made = MakeNewFolder(readOnly);
    }
    // A failure returns the system's message for the error and an empty name, and nothing is
    // created.
    EXPECT_EQ(made.error, "Permission denied");
    EXPECT_EQ(made.name, "");
    EXPECT_TRUE(fs::is_empty(readOnly));

    // Back as the normal user: a missing parent is reported, not created.
    const MadeFolder missing = MakeNewFolder(temp.Path() / "missing");
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_FALSE(Present(temp.Path() / "missing"));
}

TEST(LocalFileCommands, RenameProblems) {
    test::TempDir temp;
    const fs::path folder = temp.Path();
    test::WriteFile(folder / "a.txt", "a");
    test::WriteFile(folder / "b.txt", "b");
    fs::create_directory(folder / "dir");
    fs::create_directory(folder / "dir2");
    fs::create_symlink(folder / "nowhere", folder / "ghost");
    // Each case gives an existing entry, whether it is a folder, the proposed name and the
    // expected problem; nullopt means the rename may go ahead.
    struct Case {
        const char* entry;
        bool folder;
        const char* newName;
        std::optional<std::string> problem;
    };
    // The problem names the kind of entry already at the new name, not the kind being renamed
    // ("a.txt" onto "dir" gives kFolderExists). Its own name counts as taken, and "A.TXT" is free
    // because the name check is case-sensitive.
    const Case cases[] = {
        {"a.txt", false, "a.txt", kFileExists},  // its own name
        {"a.txt", false, "b.txt", kFileExists},
        {"dir", true, "dir2", kFolderExists},
        {"dir", true, "dir", kFolderExists},
        {"a.txt", false, "dir", kFolderExists},  // a file onto a folder
        {"dir", true, "b.txt", kFileExists},     // a folder onto a file
        {"a.txt", false, "ghost", kFileExists},  // a dangling link is an entry too
        {"a.txt", false, "sub/c.txt", kNameHasSlash},
        {"dir", true, "/", kNameHasSlash},
        {"a.txt", false, "", kNameEmpty},
        {"a.txt", false, "c.txt", std::nullopt},
        {"dir", true, "A.TXT", std::nullopt},
    };
    // The entry is passed as a full path, and the new name is checked in that same folder.
    for (const auto& c : cases) {
        EXPECT_EQ(RenameProblem(folder / c.entry, c.folder, c.newName), c.problem)
            << c.entry << " -> " << c.newName;
    }
}

TEST(LocalFileCommands, RenameNeverReplaces) {
    test::TempDir temp;
    const fs::path folder = temp.Path();
    test::WriteFile(folder / "a.txt", "a");
    test::WriteFile(folder / "b.txt", "b");
    fs::create_directory(folder / "dir");

    // An empty string means success; otherwise the result is a problem constant or the system's
    // error message.
    EXPECT_EQ(RenameEntry(folder / "a.txt", "c.txt"), "");
    EXPECT_FALSE(Present(folder / "a.txt"));
    EXPECT_EQ(test::ReadFile(folder / "c.txt"), "a");

    // Unlike plain rename(2), which would replace the target, an existing name is refused and both
    // files keep their contents.
    EXPECT_EQ(RenameEntry(folder / "b.txt", "c.txt"), "File exists");
    EXPECT_EQ(test::ReadFile(folder / "b.txt"), "b");
    EXPECT_EQ(test::ReadFile(folder / "c.txt"), "a");

    EXPECT_EQ(RenameEntry(folder / "dir", "new dir"), "");
    EXPECT_TRUE(fs::is_directory(folder / "new dir"));

    // Name problems come back as the same constants RenameProblem uses, and the file is untouched.
    EXPECT_EQ(RenameEntry(folder / "b.txt", "x/y"), kNameHasSlash);
    EXPECT_EQ(RenameEntry(folder / "b.txt", ""), kNameEmpty);
    EXPECT_EQ(RenameEntry(folder / "gone", "z"), "No such file or directory");
    EXPECT_EQ(test::ReadFile(folder / "b.txt"), "b");
}

TEST(LocalFileCommands, DeleteRemovesLinksNotWhatTheyLeadTo) {
    test::TempDir temp;
    // The "outside" folder is reached only through links; the test proves that none of its files
    // is removed.
    const fs::path outside = temp.Path() / "outside";
    test::WriteFile(outside / "keep.txt", "keep");
    test::WriteFile(outside / "inner" / "deep.txt", "deep");

    const fs::path shown = temp.Path() / "shown";
    const fs::path tree = shown / "tree";
    test::WriteFile(tree / "file.txt", "1");
    test::WriteFile(tree / "sub" / "deeper" / "file.txt", "2");
    test::WriteFile(tree / ".hidden", "3");
    // A folder link deep inside the deleted tree: only the link may go, never the folder it points
    // to.
    fs::create_directory_symlink(outside, tree / "sub" / "to-outside");
    fs::create_symlink(outside / "keep.txt", tree / "to-keep");
    fs::create_symlink(outside / "none", tree / "dangling");
    fs::create_directory(tree / "read-only");
    test::WriteFile(tree / "read-only" / "inside.txt", "4");
    // The tree must still go completely, so the delete has to get past this folder's read-only
    // mode to empty it.
    fs::permissions(tree / "read-only", fs::perms(0555));
    // A selected entry that is itself a link to a folder.
    fs::create_directory_symlink(outside, shown / "selected-link");
    test::WriteFile(shown / "plain.txt", "5");
    test::WriteFile(shown / "stays.txt", "6");

    // The selection mixes a link, a file no user may remove, a tree, a missing path and a plain
    // file. The size check below shows that a missing path gives no failure.
    const auto failures = DeleteLocalEntries(
        {shown / "selected-link", "/proc/version", tree, shown / "missing", shown / "plain.txt"});
    // The one entry nobody may remove is reported; the walk went on past it.
    ASSERT_EQ(failures.size(), 1u) << Failures(failures);
    EXPECT_EQ(failures[0].path, "/proc/version");
    // Only that some reason is given is checked, since the text comes from the system.
    EXPECT_FALSE(failures[0].reason.empty());

    EXPECT_FALSE(Present(shown / "selected-link"));
    EXPECT_FALSE(Present(tree));
    EXPECT_FALSE(Present(shown / "plain.txt"));
    EXPECT_EQ(test::ReadFile(shown / "stays.txt"), "6");
    EXPECT_EQ(test::ReadFile(outside / "keep.txt"), "keep");
    EXPECT_EQ(test::ReadFile(outside / "inner" / "deep.txt"), "deep");
}

TEST(LocalFileCommands, DeleteEmptiesReadOnlyFoldersAndReportsWhatStays) {
    // Only root can put a folder owned by someone else inside the plain user's tree.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make an entry that the deleting user does not own";
    }
    ASSERT_TRUE(test::AsPlainUser::Works()) << "cannot check access as an unprivileged user";
    test::TempDir temp;
    test::OpenToPlainUser(temp.Path());
    const fs::path tree = temp.Path() / "tree";
    {
        // The user's own tree, read-only from the selected folder down.
        test::AsPlainUser user;
        // Made as the plain user, so that user owns tree, read-only and sub.
        ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
        test::WriteFile(tree / "a.txt", "a");
        test::WriteFile(tree / "read-only" / "b.txt", "b");
        test::WriteFile(tree / "read-only" / "sub" / "c.txt", "c");
        test::WriteFile(tree / "z.txt", "z");
        ASSERT_EQ(::chmod((tree / "read-only" / "sub").c_str(), 0555), 0);
        ASSERT_EQ(::chmod((tree / "read-only").c_str(), 0555), 0);
    }
    // A folder of another user inside it: its file cannot go, nor can the folder be opened up.
    test::WriteFile(tree / "locked" / "pinned.txt", "p");
    // Owned by root but in the opened temporary folder, so the plain user may still remove it; its
    // removal shows the walk went on past the failure.
    test::WriteFile(temp.Path() / "after.txt", "after");
    {
        test::AsPlainUser user;
        // The tree turns read-only only after root has written "locked" into it.
        ASSERT_EQ(::chmod(tree.c_str(), 0555), 0);
    }

    std::vector<DeleteFailure> failures;
    {
        test::AsPlainUser user;
        failures = DeleteLocalEntries({tree, temp.Path() / "after.txt"});
    }
    ASSERT_EQ(failures.size(), 1u) << Failures(failures);
    // Only pinned.txt is reported. "locked" and tree, both left non-empty, add no failures of
    // their own.
    EXPECT_EQ(failures[0].path, (tree / "locked" / "pinned.txt").string());
    EXPECT_EQ(failures[0].reason, "Permission denied");

    EXPECT_EQ(test::ReadFile(tree / "locked" / "pinned.txt"), "p");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tree)) {
        left.push_back(entry.path().filename().string());
    }
    // Everything else is gone, including both read-only subtrees, so tree keeps only "locked".
    EXPECT_EQ(left, std::vector<std::string>{"locked"});
    EXPECT_FALSE(Present(temp.Path() / "after.txt"));
}

TEST(LocalFileCommands, DeleteStopsBelowTheDepthLimit) {
    test::TempDir temp;
    const fs::path tree = temp.Path() / "tree";
    const fs::path tooDeep = tree / "d1" / "d2" / "d3";
    test::WriteFile(tree / "top.txt", "");
    test::WriteFile(tree / "d1" / "mid.txt", "");
    test::WriteFile(tooDeep / "d4" / "bottom.txt", "bottom");
    test::WriteFile(tree / "other" / "x.txt", "");

    // The selected folder is depth 1: d3 would be depth 4.
    const auto failures = DeleteLocalEntries({tree}, 3);
    // Only d3 is reported and its contents stay, while folders at depth 3 or less are emptied.
    ASSERT_EQ(failures.size(), 1u) << Failures(failures);
    EXPECT_EQ(failures[0].path, tooDeep.string());
    EXPECT_EQ(failures[0].reason, kNestedTooDeep);
    EXPECT_EQ(test::ReadFile(tooDeep / "d4" / "bottom.txt"), "bottom");
    EXPECT_FALSE(Present(tree / "top.txt"));
    EXPECT_FALSE(Present(tree / "d1" / "mid.txt"));
    // A sibling branch within the limit is removed completely.
    EXPECT_FALSE(Present(tree / "other"));

    // With a limit of 5, d4 is at depth 5, so the whole tree goes and no failures are left.
    EXPECT_EQ(Failures(DeleteLocalEntries({tree}, 5)), "");
    EXPECT_FALSE(Present(tree));

    fs::create_directory(tree);
    // With a limit of 0, even the selected folder is too deep, so it is reported and kept.
    const auto none = DeleteLocalEntries({tree}, 0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].path, tree.string());
    EXPECT_TRUE(fs::is_directory(tree));
}

// This thread's own mount namespace, whose mounts reach nobody else; empty when it can be had,
// else why not. Taken once: later tests keep it.
std::string PrivateMountNamespace() {
    static const std::string why = [] {
        // Needs CAP_SYS_ADMIN; each failure message names the step that failed.
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        }
        // Making / private with MS_REC stops the bind mounts below from spreading back into the
        // mounts outside this namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making / private: ") + std::strerror(errno);
        }
        return std::string();
    }();
    return why;
}

// A folder bind-mounted at another place until the object goes.
class BindMount {
  public:
    // Creates the target first because mount needs an existing folder; errno is saved right away,
    // before any later call can overwrite it.
    BindMount(const fs::path& source, const fs::path& target) : target_(target) {
        fs::create_directories(target);
        mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~BindMount() {
        // MNT_DETACH detaches the mount even if it is still busy; a failed mount is never
        // unmounted.
        if (mounted_) {
            ::umount2(target_.c_str(), MNT_DETACH);
        }
    }
    // No copying, so only one object ever unmounts a target.
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool Mounted() const { return mounted_; }
    // Meaningful only when Mounted is false; otherwise it gives the message for error 0.
    std::string Error() const { return std::strerror(error_); }

  private:
    fs::path target_;
    bool mounted_ = false;
    int error_ = 0;
};

// A folder of the same file system bind-mounted inside the deleted tree, and one bind-mounted on a
// selected folder: neither loses a file, and each is reported as a mount.
TEST(LocalFileCommands, DeleteNeverEntersAMountOfTheSameFileSystem) {
    // A non-root run skips without trying unshare.
    const std::string why = ::geteuid() == 0 ? PrivateMountNamespace() : "mounting needs root";
    if (!why.empty()) {
        // Where ServersMustRun says the environment must support this, a missing namespace fails
        // the test instead of skipping it.
        if (test::ServersMustRun()) {
            FAIL() << "no private mount namespace: " << why;
        }
        GTEST_SKIP() << "no private mount namespace: " << why;
    }
    test::TempDir temp;
    const fs::path elsewhere = temp.Path() / "elsewhere";
    test::WriteFile(elsewhere / "keep.txt", "keep");
    test::WriteFile(elsewhere / "sub" / "deep.txt", "deep");
    const fs::path tree = temp.Path() / "tree";
    test::WriteFile(tree / "file.txt", "1");
    test::WriteFile(tree / "inner" / "other.txt", "2");
    const fs::path selected = temp.Path() / "selected";
    // The constructor creates tree/inner/mnt, so the mount point exists before the delete.
    BindMount inside(elsewhere, tree / "inner" / "mnt");
    // Here the selected path is itself a mount point.
    BindMount onSelected(elsewhere, selected);
    ASSERT_TRUE(inside.Mounted()) << inside.Error();
    ASSERT_TRUE(onSelected.Mounted()) << onSelected.Error();
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(tree.c_str(), &a), 0);
    ASSERT_EQ(::stat((tree / "inner" / "mnt").c_str(), &b), 0);
    // With equal st_dev values, comparing device numbers alone cannot find these mounts.
    ASSERT_EQ(a.st_dev, b.st_dev) << "the bind mount should look like the same file system";

    // Failures come in walk order: the mount inside the tree first, then the selected mount.
    const auto failures = DeleteLocalEntries({tree, selected});
    EXPECT_EQ(Failures(failures), (tree / "inner" / "mnt").string() + ": " + kOtherFileSystem +
                                      "\n" + selected.string() + ": " + kOtherFileSystem + "\n");
    EXPECT_EQ(test::ReadFile(elsewhere / "keep.txt"), "keep");
    EXPECT_EQ(test::ReadFile(elsewhere / "sub" / "deep.txt"), "deep");
    EXPECT_FALSE(Present(tree / "file.txt"));
    EXPECT_FALSE(Present(tree / "inner" / "other.txt"));
    // The mount point and its parent folders stay; only the mount is reported, not the parents it
    // keeps non-empty.
    EXPECT_TRUE(Present(tree / "inner" / "mnt"));
}

}  // namespace
}  // namespace kovra::desktop
