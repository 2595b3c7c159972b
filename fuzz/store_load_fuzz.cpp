// Any bytes as sites.dat, qc.dat, gc.dat, trust.dat and gen.dat: loading never crashes; a file that
// does not parse is reported and left byte for byte as it was by every operation; a file that
// parses reads back identically after the program has written it.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "settings/GlobalOptions.h"
#include "settings/QuickConnectHistory.h"
#include "settings/SiteStore.h"
#include "settings/TrustStore.h"
#include "settings/ViewPreferences.h"

namespace {

namespace fs = std::filesystem;
using namespace kovra;

// The broken property's description goes to stderr before the abort, so a crash report names the
// promise that failed and not just where it failed.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// A key store and a data folder in a private temporary folder (in memory where there is one),
// removed at exit.
class FuzzFolders {
  public:
    // mkdtemp gives each process its own folder, which holds "data" and the key store under
    // "keys". The exchange key is fetched once and reused for every input. Any failure aborts,
    // because no run could go on without these.
    FuzzFolders() {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // mkdtemp needs a writable buffer ending in six X's and rewrites them in place.
        // Afterwards, pattern holds the created folder's path, which root_ takes.
        std::string pattern = (base / "kovra-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
        root_ = pattern;
        fs::create_directory(Data());
        Result<KeyStore> store = InitKeyStore(root_ / "keys");
        Check(store.Ok(), "key store");
        Result<ExchangeKey> key = GetExchangeKey(store.value);
        Check(key.Ok(), "exchange key");
        key_ = key.value;
    }
    ~FuzzFolders() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec rather than throwing from
        // the destructor.
        fs::remove_all(root_, ec);
    }
    fs::path Data() const { return root_ / "data"; }
    const ExchangeKey& Key() const { return key_; }

  private:
    fs::path root_;
    ExchangeKey key_;
};

const FuzzFolders& Folders() {
    // The folders are built on the first call and shared by every later input in the process. So
    // the key store is set up once, not once per run.
    static const FuzzFolders folders;
    return folders;
}

void Write(const fs::path& path, const std::string& bytes) {
    // Truncating replaces whatever a previous input left in the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing before the check flushes the stream, so a failed write also shows up in good().
    out.close();
    Check(out.good(), "writing the input");
    // Settings files others could change are refused, whatever the umask made this one.
    std::error_code ec;
    // With replace, the mode becomes exactly owner read and write, whatever bits the file had
    // before.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    Check(!ec, "making the input private");
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The file is read in binary through stream buffer iterators, so every byte comes back
    // unchanged, whitespace included. A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SiteValues NewSite() {
    SiteValues values;
    // These fixed values are what the later checks look for. The ASCII transfer choice must read
    // back as transferType "A".
    values.label = "fuzz";
    values.host = "fuzz.example.com";
    values.username = "user";
    values.password = "secret";
    values.port = "21";
    values.transfer = TransferChoice::kAscii;
    return values;
}

// Equal apart from the ID, which an add or an edit renumbers.
bool SameSite(SiteRecord a, SiteRecord b) {
    // The parameters are copies, so clearing the IDs leaves the callers' records untouched.
    a.id.clear();
    b.id.clear();
    return a == b;
}

void FuzzSites(const std::string& input) {
    const fs::path data = Folders().Data();
    const ExchangeKey& key = Folders().Key();
    const fs::path file = data / kSitesFileName;
    Write(file, input);
    const SiteList before = LoadSites(data, key);

    // A file that does not load must yield no sites, and every changing operation must fail and
    // leave its bytes as they were.
    if (!before.report.Ok()) {
        Check(before.sites.empty(), "no sites from a failed load");
        Check(!AppendSite(data, NewSite(), key).Ok(), "append on a damaged file fails");
        Check(Read(file) == input, "append left the damaged file alone");
        Check(!UpdateSite(data, "0", NewSite(), key).Ok(), "update on a damaged file fails");
        Check(Read(file) == input, "update left the damaged file alone");
        Check(!DeleteSite(data, "0").Ok(), "delete on a damaged file fails");
        Check(Read(file) == input, "delete left the damaged file alone");
        return;
    }

    Check(AppendSite(data, NewSite(), key).Ok(), "append");
    const SiteList appended = LoadSites(data, key);
    Check(appended.report.Ok(), "a written file loads");
    Check(appended.sites.size() == before.sites.size() + 1, "one more site");
    for (std::size_t i = 0; i < appended.sites.size(); ++i) {
        // After an append, IDs are positions written in decimal. With two sites before, the three
        // loaded sites have IDs "0", "1" and "2".
        Check(appended.sites[i].id == std::to_string(i), "renumbered");
        if (i < before.sites.size()) {
            Check(SameSite(appended.sites[i], before.sites[i]), "sites read back identically");
        }
    }
    SiteRecord added = appended.sites.back();
    Check(added.label == "fuzz" && added.password == "secret" && added.transferType == "A",
          "the new site");

    // Delete and update need an existing site, so an input with no sites stops here.
    if (before.sites.empty()) {
        return;
    }
    const std::string id = before.sites[0].id;
    // The input is written back so that the delete starts from the original file and not from the
    // appended one.
    Write(file, input);
    Check(DeleteSite(data, id).Ok(), "delete");
    const SiteList deleted = LoadSites(data, key);
    Check(deleted.report.Ok() && deleted.sites.size() + 1 == before.sites.size(), "one less");
    for (std::size_t i = 0; i < deleted.sites.size(); ++i) {
        // Full equality, IDs included. Unlike an add or an edit, a delete must leave the remaining
        // sites' IDs as they were, so site i now matches site i+1 before.
        Check(deleted.sites[i] == before.sites[i + 1], "the others keep everything");
    }

    Write(file, input);
    Check(UpdateSite(data, id, NewSite(), key).Ok(), "update");
    const SiteList updated = LoadSites(data, key);
    Check(updated.report.Ok() && updated.sites.size() == before.sites.size(), "same count");
    // The edited site keeps its place at index 0.
    Check(updated.sites[0].label == "fuzz" && updated.sites[0].password == "secret", "edited");
    for (std::size_t i = 1; i < updated.sites.size(); ++i) {
        if (before.sites[i].id != id) {
            Check(SameSite(updated.sites[i], before.sites[i]), "other sites unchanged");
        }
    }
}

// Listing the hosts and filling the fields for host "h" must agree on whether the file is
// readable. A save to a damaged file must fail and leave the bytes alone. Otherwise, the host list
// after the save must be the old list with "h" added, but only when the save reports that it
// appended. For any other outcome, the list must stay as it was.
void FuzzQuickConnect(const std::string& input) {
    const fs::path data = Folders().Data();
    const ExchangeKey& key = Folders().Key();
    const fs::path file = data / kQuickConnectFileName;
    Write(file, input);
    const auto hosts = LoadQuickConnectHosts(data, key);
    const auto filled = FillFromQuickConnect(data, "h", key);
    Check(filled.Ok() == hosts.Ok(), "fill and list agree on the file");
    const QuickConnectFields bar{"h", "u", "p", "21"};
    const auto saved = SaveQuickConnect(data, bar, key);
    if (!hosts.Ok()) {
        Check(!saved.Ok(), "save on a damaged file fails");
        Check(Read(file) == input, "save left the damaged file alone");
        return;
    }
    Check(saved.Ok(), "save");
    const auto after = LoadQuickConnectHosts(data, key);
    Check(after.Ok(), "a written file loads");
    std::vector<std::string> expected = hosts.value;
    if (saved.value == QuickConnectSaved::kAppended) {
        expected.push_back("h");
    }
    Check(after.value == expected, "hosts after save");
    const auto found = FillFromQuickConnect(data, "h", key);
    // However the save went, the saved host must now be found.
    Check(found.Ok() && found.value.has_value(), "saved host is found");
}

void FuzzGlobalOptions(const std::string& input) {
    const fs::path data = Folders().Data();
    const fs::path file = data / kGlobalOptionsFileName;
    Write(file, input);
    ConnectionDefaults config;
    // Two readers take the same file: one into the connection defaults, one into the dialog's
    // options. Neither may write the file.
    const LoadReport global = LoadGlobalOptions(data, config);
    GlobalOptions first;
    const LoadReport dialog = LoadOptions(data, first);
    Check(global.Ok() == dialog.Ok(), "both readers agree on the file");
    Check(Read(file) == input, "loading changes nothing");
    if (!dialog.Ok()) {
        // When the file does not load, the connection defaults must stay at port 21 and passive
        // mode.
        Check(config.port == 21 && config.connectionType == "PASSIVE", "defaults");
        return;
    }
    // The dialog's values survive a save, after Auto has become Binary once.
    Check(SaveOptions(data, first).Ok(), "save");
    GlobalOptions second;
    Check(LoadOptions(data, second).Ok(), "a written file loads");
    Check(SaveOptions(data, second).Ok(), "save again");
    GlobalOptions third;
    Check(LoadOptions(data, third).Ok(), "and loads again");
    // Only these seven fields are compared between the second and third load.
    Check(third.defaultLocalFolder == second.defaultLocalFolder &&
              third.defaultRemoteFolder == second.defaultRemoteFolder &&
              third.protocol == second.protocol && third.port == second.port &&
              third.connection == second.connection && third.transfer == second.transfer &&
              third.encryption == second.encryption,
          "options read back identically");
}

void FuzzTrust(const std::string& input) {
    const fs::path data = Folders().Data();
    const fs::path file = data / kTrustFileName;
    Write(file, input);
    // A lookup for host "h" on port 21 must not write the file, whether or not the file parses.
    const auto before = TrustedFingerprint(data, "h", 21);
    Check(Read(file) == input, "looking up changes nothing");
    const std::string fingerprint =
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:"
        "DD:EE:FF";
    const Status trusted = TrustCertificate(data, "h", 21, fingerprint);
    const auto after = TrustedFingerprint(data, "h", 21);
    if (!trusted.Ok()) {
        Check(Read(file) == input, "trusting left the damaged file alone");
        // A failed trust may leave a fingerprint in place only if it was already there before.
        Check(!after.value.has_value() || after.value == before.value, "nothing newly trusted");
        return;
    }
    Check(after.Ok() && after.value == fingerprint, "the trusted fingerprint reads back");
}

void FuzzViewPreferences(const std::string& input) {
    const fs::path data = Folders().Data();
    Write(data / kViewPreferencesFileName, input);
    ViewPreferences prefs;
    const LoadReport report = ReadViewPreferences(data, prefs);
    // Reading gen.dat never fails. A file shorter than kViewPreferencesSize gives the defaults and
    // exactly one warning. A longer file is decoded from its first kViewPreferencesSize bytes, and
    // any bytes after those are ignored.
    Check(report.Ok(), "reading gen.dat never fails");
    if (input.size() < kViewPreferencesSize) {
        Check(prefs == ViewPreferences{} && report.warnings.size() == 1, "short file: defaults");
    } else {
        std::array<std::uint8_t, kViewPreferencesSize> bytes{};
        std::copy_n(input.begin(), kViewPreferencesSize, bytes.begin());
        Check(prefs == DecodeViewPreferences(bytes), "the first 40 bytes");
    }
    Check(SaveViewPreferences(data, prefs).Ok(), "save");
    ViewPreferences again;
    // The report from this read is not checked, because the equality below covers it.
    ReadViewPreferences(data, again);
    Check(again == prefs, "gen.dat reads back identically");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Each input goes through all five stores in turn. Each store truncates its own file in the
    // shared data folder before it loads.
    FuzzSites(input);
    FuzzQuickConnect(input);
    FuzzGlobalOptions(input);
    FuzzTrust(input);
    FuzzViewPreferences(input);
    return 0;
}
