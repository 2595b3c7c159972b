// A settings file that is not a regular file of this user, closed to changes by others, is
// refused by every operation on it: a named pipe does not hold the program up, a file another
// user owns or could have changed is not believed, and none of them is ever replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SitesTestSupport.h"
#include "settings/GlobalOptions.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteStore.h"
#include "settings/TrustStore.h"
#include "settings/ViewPreferences.h"
#include "settings/WindowLayout.h"
#include "support/NamedPipe.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadFile;
using test::SharedKey;
using test::TempFolder;
using test::WriteFile;

// Owner given to files that must count as another user's; changing a file's owner to it needs
// chown privilege, which this test relies on having.
constexpr uid_t kNobody = 65534;
// A well-formed fingerprint, used to write a good trust.dat and to attempt new trusts.
const std::string kFingerprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
    "89";

// What an operation refused with: the error, or the warnings of a load that never fails; empty
// when it took the file.
std::string Refusal(const Status& status) {
    return status.Ok() ? std::string() : status.FullText();
}
std::string Refusal(const LoadReport& report) {
    // A load report's warnings are added one per line after any error text, so a refusal given
    // only as a warning is still found.
    std::string text = Refusal(report.status);
    for (const std::string& warning : report.warnings) {
        text += warning + "\n";
    }
    return text;
}

// One call on a settings file: run takes the data folder and returns its refusal text, empty if it
// accepted the file.
struct Operation {
    const char* name;
    std::function<std::string(const fs::path&)> run;
};

struct SettingsFile {
    // File name inside the folder, used both by the writer and by every operation.
    const char* name;
    std::function<void(const fs::path&)> write;  // writes a good file into the folder
    std::vector<Operation> operations;
};

// Only label, host and port are set, which is enough to write a valid site.
SiteValues Site(const std::string& label) {
    SiteValues values;
    values.label = label;
    values.host = label + ".example.com";
    values.port = "21";
    return values;
}

// Lists each settings file with a way to write a good copy and every operation that reads or
// writes it. Readers and writers alike must refuse an unsafe file.
std::vector<SettingsFile> SettingsFiles() {
    return {
        {"sites.dat",
         [](const fs::path& folder) {
             ASSERT_TRUE(AppendSite(folder, Site("a"), SharedKey()).Ok());
         },
         {
             {"LoadSites",
              [](const fs::path& f) { return Refusal(LoadSites(f, SharedKey()).report); }},
             {"AppendSite",
              [](const fs::path& f) { return Refusal(AppendSite(f, Site("b"), SharedKey())); }},
             {"UpdateSite",
              [](const fs::path& f) {
                  return Refusal(UpdateSite(f, "0", Site("b"), SharedKey()));
              }},
             {"DeleteSite", [](const fs::path& f) { return Refusal(DeleteSite(f, "0")); }},
             {"CheckSitesFile", [](const fs::path& f) { return Refusal(CheckSitesFile(f)); }},
         }},
        {"qc.dat",
         [](const fs::path& folder) {
             ASSERT_TRUE(SaveQuickConnect(folder, {"h1", "u", "p", "21"}, SharedKey()).Ok());
         },
         {
             {"SaveQuickConnect",
              [](const fs::path& f) {
                  // Saving a different host would change the file if the operation went ahead.
                  return Refusal(SaveQuickConnect(f, {"h2", "u", "p", "21"}, SharedKey()).status);
              }},
             {"LoadQuickConnectHosts",
              [](const fs::path& f) {
                  return Refusal(LoadQuickConnectHosts(f, SharedKey()).status);
              }},
             {"FillFromQuickConnect",
              [](const fs::path& f) {
                  return Refusal(FillFromQuickConnect(f, "h1", SharedKey()).status);
              }},
         }},
        {"gc.dat",
         [](const fs::path& folder) { ASSERT_TRUE(SaveOptions(folder, GlobalOptions{}).Ok()); },
         {
             {"LoadGlobalOptions",
              [](const fs::path& f) {
                  ConnectionDefaults config;
                  return Refusal(LoadGlobalOptions(f, config));
              }},
             {"LoadOptions",
              [](const fs::path& f) {
                  GlobalOptions options;
                  return Refusal(LoadOptions(f, options));
              }},
             {"SaveOptions", [](const fs::path& f) { return Refusal(SaveOptions(f, {})); }},
         }},
        {"gen.dat",
         [](const fs::path& folder) {
             ASSERT_TRUE(SaveViewPreferences(folder, ViewPreferences{}).Ok());
         },
         {
             {"ReadViewPreferences",
              [](const fs::path& f) {
                  ViewPreferences prefs;
                  return Refusal(ReadViewPreferences(f, prefs));
              }},
             {"SaveViewPreferences",
              [](const fs::path& f) { return Refusal(SaveViewPreferences(f, {})); }},
         }},
        {"trust.dat",
         [](const fs::path& folder) {
             ASSERT_TRUE(TrustCertificate(folder, "h", 21, kFingerprint).Ok());
         },
         {
             {"TrustedFingerprint",
              [](const fs::path& f) { return Refusal(TrustedFingerprint(f, "h", 21).status); }},
             {"TrustCertificate",
              [](const fs::path& f) {
                  // Trusting a new host would rewrite the file if the operation went ahead.
                  return Refusal(TrustCertificate(f, "other", 21, kFingerprint));
              }},
         }},
        {"window.ini",
         [](const fs::path& folder) {
             ASSERT_TRUE(
                 SaveWindowLayout(folder, {std::string("\x01\xd9", 2), {}, {}, {}, {}}).Ok());
         },
         {
             {"ReadWindowLayout",
              [](const fs::path& f) {
                  WindowLayout layout;
                  return Refusal(ReadWindowLayout(f, layout));
              }},
             {"SaveWindowLayout",
              [](const fs::path& f) { return Refusal(SaveWindowLayout(f, {})); }},
         }},
    };
}

// What there is at a path, to tell that nothing changed it.
struct Snapshot {
    mode_t mode = 0;
    uid_t uid = 0;
    std::string bytes;  // of a regular file reached through the path

    bool operator==(const Snapshot&) const = default;
};

// lstat describes the path itself, so a link is recorded as a link. stat follows the link to
// decide whether there are bytes to read, and only a regular file is read, so a pipe or device is
// never opened here.
Snapshot Take(const fs::path& path) {
    Snapshot snapshot;
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    snapshot.mode = st.st_mode;
    snapshot.uid = st.st_uid;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
        snapshot.bytes = ReadFile(path);
    }
    return snapshot;
}

struct Unsafe {
    const char* name;
    const char* reason;  // in every refusal
    // Puts the unsafe thing at file; good is a good copy of the file; elsewhere a folder of the
    // user outside the data folder.
    std::function<void(const fs::path& file, const fs::path& good, const fs::path& elsewhere)> make;
};

// Writes the good file's bytes, then sets the given mode and owner. A group of -1 leaves the
// file's group unchanged.
void CopyAs(const fs::path& good, const fs::path& to, mode_t mode, uid_t owner) {
    WriteFile(to, ReadFile(good));
    ASSERT_EQ(::chmod(to.c_str(), mode), 0);
    ASSERT_EQ(::chown(to.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

// Each entry makes one kind of unsafe file, with the reason every operation must report. The two
// link entries require the checks to apply to what the link leads to, not to the link itself.
const Unsafe kUnsafe[] = {
    {"named pipe", "not a regular file (a named pipe)",
     [](const fs::path& file, const fs::path&, const fs::path&) { test::MakeNamedPipe(file); }},
    {"folder", "not a regular file (a folder)",
     [](const fs::path& file, const fs::path&, const fs::path&) { fs::create_directory(file); }},
    // A device node of the test's own (the numbers of /dev/null), so that a reader that opened it
    // or a writer that followed the link could harm nothing outside the test's folders.
    {"link to a device", "not a regular file (a device)",
     [](const fs::path& file, const fs::path&, const fs::path& elsewhere) {
         const fs::path device = elsewhere / "device";
         ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
         fs::create_symlink(device, file);
     }},
    {"another user's file", "belongs to another user (uid 65534)",
     [](const fs::path& file, const fs::path& good, const fs::path&) {
         // Mode 0600 is closed to others, so the owner alone makes this file unsafe.
         CopyAs(good, file, 0600, kNobody);
     }},
    {"group can write", "can be changed by other users (mode 0660)",
     [](const fs::path& file, const fs::path& good, const fs::path&) {
         // Owned by this user but writable by the group, so the mode alone is at fault and appears
         // in the reason.
         CopyAs(good, file, 0660, ::geteuid());
     }},
    {"everyone can write", "can be changed by other users (mode 0666)",
     [](const fs::path& file, const fs::path& good, const fs::path&) {
         CopyAs(good, file, 0666, ::geteuid());
     }},
    {"link to another user's file", "belongs to another user (uid 65534)",
     [](const fs::path& file, const fs::path& good, const fs::path& elsewhere) {
         // The target is 0644, which allows no writes by others, so only the owner reached through
         // the link is wrong.
         const fs::path target = elsewhere / file.filename();
         CopyAs(good, target, 0644, kNobody);
         fs::create_symlink(target, file);
     }},
};

// Each combination of file, unsafe kind and operation gets fresh folders, so no operation sees
// another's result. Each call must return with a refusal naming the path and the reason. It must
// leave the path and the folder's entries unchanged, so no temporary or replacement file is left
// beside it.
TEST(UnsafeSettingsFile, EveryOperationRefusesItAndLeavesItAsItIs) {
    for (const SettingsFile& settings : SettingsFiles()) {
        const TempFolder source;
        // One good copy per settings file, written in its own folder, gives the makers real
        // content to copy.
        settings.write(source.Path());
        const fs::path good = source / settings.name;
        ASSERT_TRUE(fs::is_regular_file(good)) << settings.name;
        for (const Unsafe& unsafe : kUnsafe) {
            for (const Operation& operation : settings.operations) {
                SCOPED_TRACE(std::string(settings.name) + ", " + unsafe.name + ", " +
                             operation.name);
                const TempFolder data;
                const TempFolder elsewhere;
                const fs::path file = data / settings.name;
                unsafe.make(file, good, elsewhere.Path());
                const Snapshot before = Take(file);
                const std::vector<std::string> entries = FolderEntries(data.Path());

                std::string refusal;
                // An operation that opened the pipe for reading would block until a writer came;
                // the helper's result tells whether the call returned without one.
                ASSERT_TRUE(test::ReturnsWithoutWriter(file, [&] {
                    refusal = operation.run(data.Path());
                })) << "waited for a writer on the named pipe";
                EXPECT_NE(refusal.find(file.string()), std::string::npos) << refusal;
                EXPECT_NE(refusal.find(unsafe.reason), std::string::npos) << refusal;
                EXPECT_EQ(Take(file), before);
                EXPECT_EQ(FolderEntries(data.Path()), entries);
            }
        }
    }
}

// A settings file kept elsewhere through a link (the user's own choice) is read through it, and
// a change replaces the file the link leads to, keeping the link.
TEST(UnsafeSettingsFile, LinkToTheUsersOwnFileIsFollowed) {
    const TempFolder data;
    const TempFolder elsewhere;
    const fs::path target = elsewhere / "trust.dat";
    // trust.dat is written in the other folder first, so the link leads to a regular file owned by
    // this user.
    ASSERT_TRUE(TrustCertificate(elsewhere.Path(), "h", 21, kFingerprint).Ok());
    fs::create_symlink(target, data / "trust.dat");

    // The write goes through the link. Afterwards the link is still a link, and each folder sees
    // the entry added through the other.
    ASSERT_TRUE(TrustCertificate(data.Path(), "other", 990, kFingerprint).Ok());
    EXPECT_TRUE(fs::is_symlink(data / "trust.dat"));
    const auto first = TrustedFingerprint(data.Path(), "h", 21);
    // Reading from the other folder shows the change reached the file the link points to.
    const auto second = TrustedFingerprint(elsewhere.Path(), "other", 990);
    ASSERT_TRUE(first.Ok()) << first.status.FullText();
    ASSERT_TRUE(second.Ok()) << second.status.FullText();
    EXPECT_EQ(first.value, kFingerprint);
    EXPECT_EQ(second.value, kFingerprint);
}

}  // namespace
}  // namespace kovra
