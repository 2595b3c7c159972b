/*
 * Tests the drives box model. RealMounts reduces mount table text to the folders worth showing,
 * DrivesBoxEntries builds indented rows from user folders, mounts and desktop folders, and
 * FoldersIn lists a desktop's folders. Row flattens each entry into comparable fields, so every
 * expectation is a whole row list. The position of the selected row shows how a path or
 * special-folder code was matched.
 */
#include <gtest/gtest.h>

#include "DrivesBoxEntries.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra::desktop {
namespace {

namespace fs = std::filesystem;

// A container's mount table: an overlay root, a disk, pseudo file systems, file bind mounts, a
// network share, a snap, a folder name with a space, and a folder mounted twice.
constexpr char kMounts[] =
    "overlay / overlay rw,relatime,lowerdir=/var/lib/docker/overlay2/l/ABC:/var/lib/docker/"
    "overlay2/l/DEF,upperdir=/var/lib/docker/overlay2/x/diff,workdir=/var/lib/docker/overlay2/"
    "x/work 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "tmpfs /dev tmpfs rw,nosuid,size=65536k,mode=755 0 0\n"
    "devpts /dev/pts devpts rw,nosuid,noexec,relatime,gid=5,mode=620,ptmxmode=666 0 0\n"
    "sysfs /sys sysfs ro,nosuid,nodev,noexec,relatime 0 0\n"
    "cgroup /sys/fs/cgroup cgroup2 ro,nosuid,nodev,noexec,relatime 0 0\n"
    "mqueue /dev/mqueue mqueue rw,nosuid,nodev,noexec,relatime 0 0\n"
    "shm /dev/shm tmpfs rw,nosuid,nodev,noexec,relatime,size=65536k 0 0\n"
    "/dev/sda1 /home ext4 rw,relatime 0 0\n"
    "/dev/sda1 /etc/hosts ext4 rw,relatime 0 0\n"
    "/dev/sda1 /etc/resolv.conf ext4 rw,relatime 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev,size=1626844k,mode=755 0 0\n"
    "nas:/export/share /mnt/share nfs4 rw,relatime,vers=4.2,addr=192.0.2.5 0 0\n"
    "/dev/loop3 /snap/core22/1380 squashfs ro,nodev,relatime 0 0\n"
    "/dev/loop4 /snap/firefox/4136 ext4 ro,nodev,relatime 0 0\n"
    "/dev/sdb1 /media/u/My\\040Disk vfat rw,relatime,uid=1000 0 0\n"
    "/dev/sdb2 /media/u/back\\134slash\\011tab ext4 rw 0 0\n"
    "//srv/music /mnt/music cifs rw,vers=3.0 0 0\n"
    "u@host:/data /mnt/ssh fuse.sshfs rw,nosuid,nodev 0 0\n"
    "/dev/sda1 /home ext4 rw,relatime 0 0\n"
    "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n"
    "broken-line-without-fields\n"
    "/dev/sdc1 relative ext4 rw 0 0\n";

// Reduces mounts to their folders while also checking that each mount's caption is its folder
// unchanged.
std::vector<std::string> Folders(const std::vector<Mount>& mounts) {
    std::vector<std::string> folders;
    for (const auto& mount : mounts) {
        folders.push_back(mount.folder);
        EXPECT_EQ(mount.caption, mount.folder);
    }
    return folders;
}

using Texts = std::vector<std::string>;

TEST(DrivesBoxEntries, RealMountsOfAContainer) {
    // Pseudo file systems, file bind mounts, /run and both /snap entries drop out, and the second
    // /home is not repeated. The malformed and relative lines are skipped, and the octal escapes
    // come back as a space, a backslash and a tab.
    EXPECT_EQ(Folders(RealMounts(kMounts)),
              (Texts{"/", "/home", "/mnt/share", "/media/u/My Disk", "/media/u/back\\slash\ttab",
                     "/mnt/music", "/mnt/ssh"}));
    // A limit of 3 keeps the first three folders in table order, with root counted among them.
    EXPECT_EQ(Folders(RealMounts(kMounts, 3)), (Texts{"/", "/home", "/mnt/share"}));
    // Root is there even when the table is empty or unreadable.
    EXPECT_EQ(Folders(RealMounts("")), Texts{"/"});
}

TEST(DrivesBoxEntries, OverlongLinesAreIgnored) {
    const std::string longFolder = "/mnt/" + std::string(5000, 'x');
    const std::string text =
        "/dev/sdb1 " + longFolder + " ext4 rw 0 0\n/dev/sdc1 /data ext4 rw 0 0";
    // The 5000-character folder drops its whole line while the next line still parses, and root
    // still leads the list.
    EXPECT_EQ(Folders(RealMounts(text)), (Texts{"/", "/data"}));
}

// One entry reduced to the fields the tests compare; the defaulted equality compares them member
// by member.
struct Row {
    std::string caption;
    int indent;
    int code;
    std::string path;
    bool selected;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a mismatching row field by field.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.caption << ", " << row.indent << ", " << row.code << ", " << row.path
               << ", " << row.selected << "}";
}

std::vector<Row> Rows(const std::vector<DrivesBoxEntry>& entries) {
    std::vector<Row> rows;
    for (const auto& entry : entries) {
        rows.push_back({entry.caption, entry.indent, entry.info.specialFolder, entry.info.path,
                        entry.selected});
    }
    return rows;
}

// User folders in the order desktop, documents, public.
const UserFolders kUser{"/home/u/Desktop", "/home/u/Documents", "/home/u/Public"};
// Three mounts, root first, each captioned by its own folder.
const std::vector<Mount> kTwoMounts{{"/", "/"}, {"/home", "/home"}, {"/mnt/share", "/mnt/share"}};
// Folder names shown at indent 1 after the tree, joined onto the desktop path.
const std::vector<std::string> kOnDesktop{"notes", "photos"};

TEST(DrivesBoxEntries, NestedPathIsAChainUnderItsMount) {
    // Under My Computer each mount sits at indent 2. The path's components below its deepest
    // enclosing mount, /home here, follow that mount one level deeper each and end in the selected
    // row, before the next mount and the special folders. The desktop's own photos row stays
    // unselected.
    const std::vector<Row> expected = {
        {"Desktop", 0, kDesktop, "/home/u/Desktop", false},
        {"My Computer", 1, kComputer, "", false},
        {"/", 2, kPlainPath, "/", false},
        {"/home", 2, kPlainPath, "/home", false},
        {"u", 3, kPlainPath, "/home/u", false},
        {"Desktop", 4, kPlainPath, "/home/u/Desktop", false},
        {"photos", 5, kPlainPath, "/home/u/Desktop/photos", true},
        {"/mnt/share", 2, kPlainPath, "/mnt/share", false},
        {"My Documents", 2, kDocuments, "/home/u/Documents", false},
        {"Public", 2, kPublic, "/home/u/Public", false},
        {"notes", 1, kPlainPath, "/home/u/Desktop/notes", false},
        {"photos", 1, kPlainPath, "/home/u/Desktop/photos", false},
    };
    // A special-folder argument of 0 makes the path itself decide the selection.
    EXPECT_EQ(Rows(DrivesBoxEntries("/home/u/Desktop/photos", 0, kUser, kTwoMounts, kOnDesktop)),
              expected);
    // Trailing and doubled slashes do not change the chain.
    EXPECT_EQ(Rows(DrivesBoxEntries("/home//u/Desktop/photos/", 0, kUser, kTwoMounts, kOnDesktop)),
              expected);
}

TEST(DrivesBoxEntries, ChainUnderRootAndMountFolders) {
    const UserFolders noPublic{"/root/Desktop", "/root/Documents", ""};
    // "/homework" is not below "/home": the mount must end on a name boundary.
    const std::vector<Row> underRoot = {
        {"Desktop", 0, kDesktop, "/root/Desktop", false},
        {"My Computer", 1, kComputer, "", false},
        {"/", 2, kPlainPath, "/", false},
        {"homework", 3, kPlainPath, "/homework", false},
        {"a b", 4, kPlainPath, "/homework/a b", true},
        {"/home", 2, kPlainPath, "/home", false},
        {"/mnt/share", 2, kPlainPath, "/mnt/share", false},
        {"My Documents", 2, kDocuments, "/root/Documents", false},
    };
    // The public folder's path is empty, so there is no Public row; the name with a space stays a
    // single component.
    EXPECT_EQ(Rows(DrivesBoxEntries("/homework/a b", 0, noPublic, kTwoMounts, {})), underRoot);

    // A mount's own folder selects the mount's entry; "/" selects the root entry.
    auto atMount = Rows(DrivesBoxEntries("/mnt/share", 0, noPublic, kTwoMounts, {}));
    // The six rows are Desktop, My Computer, the three mounts and My Documents, so no chain row is
    // added when the path equals a mount.
    ASSERT_EQ(atMount.size(), 6u);
    EXPECT_EQ(atMount[4], (Row{"/mnt/share", 2, kPlainPath, "/mnt/share", true}));
    EXPECT_EQ(
        std::count_if(atMount.begin(), atMount.end(), [](const Row& r) { return r.selected; }), 1);
    auto atRoot = Rows(DrivesBoxEntries("/", 0, noPublic, kTwoMounts, {}));
    ASSERT_EQ(atRoot.size(), 6u);
    EXPECT_EQ(atRoot[2], (Row{"/", 2, kPlainPath, "/", true}));
    EXPECT_EQ(std::count_if(atRoot.begin(), atRoot.end(), [](const Row& r) { return r.selected; }),
              1);

    // No mount holds a relative path: the desktop is selected and nothing is inserted.
    auto relative = Rows(DrivesBoxEntries("some/where", 0, noPublic, kTwoMounts, {}));
    // The same six rows as for a mount; only the fallback to the desktop row differs.
    ASSERT_EQ(relative.size(), 6u);
    EXPECT_TRUE(relative[0].selected);
}

TEST(DrivesBoxEntries, SpecialFoldersSelectTheirEntry) {
    struct Case {
        int code;
        int selectedRow;  // -1: none
    };
    // Rows: Desktop, My Computer, /, /home, /mnt/share, My Documents, Public, notes, photos.
    const Case cases[] = {{kDesktop, 0}, {kDocuments, 5}, {kPublic, 6}, {kComputer, -1}};
    for (const auto& c : cases) {
        const auto rows =
            Rows(DrivesBoxEntries("/home/u/Desktop/photos", c.code, kUser, kTwoMounts, kOnDesktop));
        // Nine rows: Desktop, My Computer, three mounts, My Documents, Public and two desktop
        // folders; kComputer matches none of them.
        ASSERT_EQ(rows.size(), 9u) << c.code;  // no chain for a special folder
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].selected, static_cast<int>(i) == c.selectedRow) << c.code << " " << i;
        }
    }
    // Without a public folder there is no entry to select.
    const auto none = Rows(DrivesBoxEntries("", kPublic, {"/d", "/docs", ""}, {{"/", "/"}}, {}));
    // Desktop, My Computer, the single root mount and My Documents make four rows.
    EXPECT_EQ(none.size(), 4u);
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const Row& r) { return r.selected; }));
}

TEST(DrivesBoxEntries, FoldersOnTheDesktop) {
    test::TempDir temp;
    const fs::path desktop = temp.Path() / "Desktop";
    fs::create_directories(desktop / "zeta");
    fs::create_directories(desktop / "Alpha");
    fs::create_directories(desktop / "beta");
    fs::create_directories(desktop / ".hidden");
    fs::create_directories(temp.Path() / "elsewhere");
    fs::create_directory_symlink(temp.Path() / "elsewhere", desktop / "link");
    test::WriteFile(desktop / "file.txt", "");
    // Only real, non-hidden directories count: the file, the dot folder and the symlink to a
    // folder are left out, and the names come back sorted.
    EXPECT_EQ(FoldersIn(desktop), (Texts{"Alpha", "beta", "zeta"}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_EQ(FoldersIn(temp.Path() / "missing"), Texts{});

    for (int i = 0; i < 300; ++i) {
        fs::create_directory(desktop / ("many" + std::to_string(1000 + i)));
    }
    const auto many = FoldersIn(desktop);
    // The 303 folders are sorted before the cut to 256. Alpha, beta and many1000 to many1253 fill
    // it, so zeta and many1254 onward are dropped.
    ASSERT_EQ(many.size(), 256u);
    EXPECT_EQ(many.front(), "Alpha");
    EXPECT_EQ(many.back(), "many1253");
}

}  // namespace
}  // namespace kovra::desktop
