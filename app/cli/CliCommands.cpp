/*
 * Turns a parsed command line into one server operation and an exit status: 0 for success, 1 for a
 * failure whose reason goes to err, 2 for a usage problem. Run wraps out and err in TerminalFilter
 * when they are terminals. RunFiltered parses and checks the command, then builds
 * ConnectionSettings either from a stored site or from the options plus a resolved password, and
 * applies the trust settings. RunCommand connects a CliSession and dispatches. Each command
 * follows the same steps: Request on the session, where false means the session itself failed
 * (FailureText), then the Outcome of the operation, where an absent or failed outcome gives
 * ReasonOf.
 */
#include "CliCommands.h"

#include <cstdint>
#include <filesystem>
#include <ostream>

#include "CliOptions.h"
#include "CliSession.h"
#include "CliTransfers.h"
#include "PasswordSource.h"
#include "RemoteRows.h"
#include "TerminalFilter.h"
#include "common/EntryTexts.h"
#include "common/Numbers.h"
#include "common/Version.h"
#include "core/ControlConnection.h"
#include "core/ListingParser.h"
#include "core/RowSource.h"
#include "platform/DataFolder.h"
#include "settings/Choices.h"
#include "settings/GlobalOptions.h"
#include "settings/KnownHostsStore.h"
#include "settings/SiteStore.h"
#include "settings/TrustStore.h"

namespace kovra::cli {
namespace {

// Usage problems exit with 2, which sets them apart from failures (1), and the text points to
// --help.
int Usage(std::ostream& err, const std::string& problem) {
    err << "kovra-ftp-cli: " << problem << "\nTry 'kovra-ftp-cli --help'.\n";
    return 2;
}

// Prints the text on its own line and gives status 1, so every failure path can be written as a
// single return.
int Fail(std::ostream& err, const std::string& text) {
    err << text << "\n";
    return 1;
}

// Asks the server for its folder, then prints ShownFolder from the session rather than the reply,
// and only once the kPwd outcome has succeeded.
int Pwd(CliSession& session, std::ostream& out, std::ostream& err) {
    if (!session.Request(request::AskFolder{})) {
        return Fail(err, session.FailureText());
    }
    // An absent outcome and a failed one both end with status 1; "(no reply)" is the fallback
    // reason handed to ReasonOf.
    auto asked = session.Outcome(Operation::kPwd);
    if (!asked || !asked->ok) {
        return Fail(err, session.ReasonOf(Operation::kPwd, "(no reply)"));
    }
    out << session.ShownFolder() << "\n";
    return 0;
}

// With raw, the lines the server sent are echoed unchanged; RunFiltered calls KeepRawListings for
// --raw so that the session holds them. Otherwise the output is one tab-separated row per entry.
void PrintRows(const CliSession& session, bool raw, std::ostream& out) {
    if (raw) {
        for (const auto& line : session.ListingLines()) {
            out << line << "\n";
        }
        return;
    }
    session.ForEachEntry([&out](const RemoteEntry& entry) {
        // The window's columns in its order, the hidden byte count last.
        out << entry.ShownName() << '\t' << EntrySizeText(entry) << '\t' << entry.owner << '\t'
            << entry.group << '\t' << ModifiedText(entry.modified) << '\t' << entry.permissions
            << '\t' << ByteCountText(entry) << '\n';
    });
}

// With a folder argument the listing comes from a ChangeFolder request, so the kChangeDir and
// kList outcomes must both succeed. Without an argument, a ListFolder request lists the current
// folder.
int Ls(CliSession& session, const CliOptions& o, std::ostream& out, std::ostream& err) {
    std::optional<std::string> folder;
    // ServerNameOf is given err, so a name it cannot give back ends the command with 1 before any
    // request is sent. The assignment inside the condition leaves folder empty when there are no
    // arguments.
    if (!o.args.empty() && !(folder = ServerNameOf(session, o.args[0], err))) {
        return 1;
    }
    bool ok = folder ? session.Request(request::ChangeFolder{*folder})
                     : session.Request(request::ListFolder{});
    if (!ok) {
        return Fail(err, session.FailureText());
    }
    // The change of folder is checked before the listing, so a refused cd is reported with its own
    // reason and not as a listing failure.
    if (!o.args.empty()) {
        auto changed = session.Outcome(Operation::kChangeDir);
        if (!changed || !changed->ok) {
            return Fail(err, session.ReasonOf(Operation::kChangeDir, "(no reply)"));
        }
    }
    auto listed = session.Outcome(Operation::kList);
    if (!listed || !listed->ok) {
        // A listing cut short is no listing: printing its rows would pass them off as the folder.
        return Fail(err, session.ReasonOf(Operation::kList, "The folder could not be listed."));
    }
    PrintRows(session, o.raw, out);
    return 0;
}

// Runs one request and fails with what came of the operation when it did not succeed.
int Simple(CliSession& session, const ConnectionRequest& request, Operation operation,
           std::ostream& err) {
    if (!session.Request(request)) {
        return Fail(err, session.FailureText());
    }
    auto outcome = session.Outcome(operation);
    if (!outcome || !outcome->ok) {
        return Fail(err, session.ReasonOf(operation, "(no reply)"));
    }
    return 0;
}

// Each path is deleted by listing its folder and picking the named row, so the delete request
// knows whether the item is a file or a folder. A bad path sets status 1 and the loop moves on to
// the next one; a failure of the session itself ends the command at once.
int Rm(CliSession& session, const CliOptions& o, std::ostream& err) {
    if (!session.Request(request::AskFolder{})) {
        return Fail(err, session.FailureText());
    }
    // Read once, before the loop, so every path is split against the same folder.
    const std::string home = session.RemoteFolder();
    int status = 0;
    for (const std::string& path : o.args) {
        const std::optional<std::string> serverPath = ServerNameOf(session, path, err);
        if (!serverPath) {
            status = 1;
            continue;
        }
        RemoteItem item = SplitRemotePath(home, *serverPath);
        if (!session.ChangeFolderAndList(item.folder)) {
            // A non-empty FailureText means the session itself failed, which ends the whole
            // command. Otherwise only this path was refused: it is reported with the cd reason
            // when the change failed, else with the listing's reason.
            if (!session.FailureText().empty()) {
                return Fail(err, session.FailureText());
            }
            auto changed = session.Outcome(Operation::kChangeDir);
            err << path << ": "
                << (changed && !changed->ok ? CliSession::Reason(*changed)
                                            : session.ReasonOf(Operation::kList, "(no reply)"))
                << "\n";
            status = 1;
            continue;
        }
        // Only the entry named item.name is selected, out of the same RemoteEntry rows that ls
        // prints.
        std::set<std::string> wanted{item.name};
        auto rows = std::make_shared<ListingSelection>(wanted);
        session.ForEachEntry([&rows](const RemoteEntry& entry) { rows->Add(entry); });
        // No matching row means the name is not in its folder, so the path is reported and
        // skipped.
        if (!rows->AnySelected()) {
            err << path << ": not in the listing of its folder\n";
            status = 1;
            continue;
        }
        request::Delete del;
        // The request carries only the name and the kind taken from each selected row. The report
        // below names RMD for folders and DELE for files.
        for (const RowSnapshot& row : rows->Rows()) {
            if (row.selected) {
                RemoteEntry entry;
                entry.name = row.RemoteName();
                entry.kind = row.IsFolder() ? EntryKind::kFolder : EntryKind::kFile;
                del.entries.push_back(std::move(entry));
            }
        }
        if (!session.Request(del)) {
            return Fail(err, session.FailureText());
        }
        auto deleted = session.Outcome(Operation::kDelete);
        // A missing outcome or an error for the whole operation stops the remaining paths. Items
        // listed in notRemoved only set status 1, and the loop goes on.
        if (!deleted) {
            return Fail(err, "The delete did not take place.");
        }
        if (!deleted->error.empty()) {
            return Fail(err, deleted->error);
        }
        for (const auto& entry : deleted->notRemoved) {
            err << (entry.folder ? "RMD " : "DELE ") << entry.path << ": "
                << (entry.replyText.empty() ? "(no reply)" : entry.replyText) << "\n";
            status = 1;
        }
    }
    return status;
}

// The folder given with --data-dir, else the default one; either must be private to the user.
Result<std::filesystem::path> DataFolder(const CliOptions& o) {
    // Only an explicit --data-dir is checked with CheckDataFolder here. The result keeps the path
    // together with the check's status, so callers must test Ok() before they use it.
    if (o.dataDir.empty()) {
        return platform::DefaultDataFolder();
    }
    const std::filesystem::path folder(o.dataDir);
    return {folder, platform::CheckDataFolder(folder)};
}

// A fingerprint given on the command line wins over the one the desktop client was told to always
// trust for this server; over SFTP the host keys the desktop client always trusts are read from
// its known_hosts unless --known-hosts names another file. Gives the error when the data folder
// cannot be used.
std::string ApplyTrust(const CliOptions& o, ConnectionSettings& settings, std::ostream& err) {
    if (!o.trustedFingerprint.empty()) {
        settings.trustedFingerprint = o.trustedFingerprint;
    }
    if (settings.protocol == Protocol::kSftp) {
        // With --known-hosts the stored known_hosts is left out, so the data folder is neither
        // needed nor checked.
        if (!o.knownHosts.empty()) {
            return {};
        }
        const Result<std::filesystem::path> folder = DataFolder(o);
        if (!folder.Ok()) {
            return folder.status.FullText();
        }
        settings.ssh.knownHostsFile = KnownHostsPath(folder.value).string();
        return {};
    }
    // For FTP, a fingerprint from the command line or an unencrypted connection needs no stored
    // fingerprint. The data folder becomes an error only when the stored one has to be looked up.
    if (!o.trustedFingerprint.empty() || settings.encryption == Encryption::kPlain) {
        return {};
    }
    const Result<std::filesystem::path> folder = DataFolder(o);
    if (!folder.Ok()) {
        return folder.status.FullText();
    }
    auto stored = TrustedFingerprint(folder.value, settings.host, settings.port);
    // A trust store that cannot be read is only warned about on err; the connection goes on
    // without a stored fingerprint.
    if (!stored.Ok()) {
        err << stored.status.FullText() << "\n";
    }
    if (stored.value) {
        settings.trustedFingerprint = *stored.value;
    }
    return {};
}

// Without --parallel, a request uses as many connections as the desktop client's Global Options
// say (gc.dat in the data folder), else the built-in number.
CliOptions WithConnectionSetting(CliOptions o, std::ostream& err) {
    // Any --parallel value is kept as given, since 0 means it was not given. The built-in count is
    // set first, so an unusable data folder (silently) or a failed load (reported on err) still
    // leaves a usable number. Warnings from Global Options are printed either way.
    if (o.parallel != 0) {
        return o;
    }
    o.parallel = kDefaultConnections;
    const Result<std::filesystem::path> folder = DataFolder(o);
    if (!folder.Ok()) {
        return o;
    }
    ConnectionDefaults saved;
    const LoadReport report = LoadGlobalOptions(folder.value, saved);
    for (const std::string& warning : report.warnings) {
        err << warning << "\n";
    }
    if (report.Ok()) {
        o.parallel = saved.transfers.connections;
    } else {
        err << report.status.FullText() << "\n";
    }
    return o;
}

// Sites are read with both the key store folder and the data folder. When either cannot be found,
// the result is a SiteList carrying only that failing status, which callers check through
// report.Ok().
SiteList LoadStoredSites(const CliOptions& o) {
    auto keys = DefaultKeyStoreFolder();
    if (!keys.Ok()) {
        SiteList failed;
        failed.report.status = keys.status;
        return failed;
    }
    const Result<std::filesystem::path> folder = DataFolder(o);
    if (!folder.Ok()) {
        SiteList failed;
        failed.report.status = folder.status;
        return failed;
    }
    return LoadSitesWithKeyStore(folder.value, keys.value);
}

// kovra-ftp-cli sites: label, host, port and user of every stored site; never the password.
int Sites(const CliOptions& o, std::ostream& out, std::ostream& err) {
    // Warnings do not stop the listing. They go to err, so out holds only the tab-separated rows.
    SiteList list = LoadStoredSites(o);
    if (!list.report.Ok()) {
        return Fail(err, list.report.status.FullText());
    }
    for (const auto& warning : list.report.warnings) {
        err << warning << "\n";
    }
    for (const auto& site : list.sites) {
        out << site.label << "\t" << site.host << "\t" << site.port << "\t" << site.username
            << "\n";
    }
    return 0;
}

// Fills the settings from the stored site with this label; an error text when there is none.
std::string SettingsFromSite(const CliOptions& o, ConnectionSettings& settings) {
    SiteList list = LoadStoredSites(o);
    if (!list.report.Ok()) {
        return list.report.status.FullText();
    }
    // The first site whose label matches exactly is used; a later site with the same label is
    // never reached.
    for (const auto& site : list.sites) {
        if (site.label != o.site) {
            continue;
        }
        const std::optional<Protocol> protocol = ProtocolFromType(site.protocolType);
        if (!protocol) {
            return "The site " + o.site + " has an unknown protocol: " + site.protocolType;
        }
        // A site with an empty port takes the protocol's standard one: 22 for SFTP, 21 otherwise.
        // A site using implicit TLS is not moved to 990 here.
        std::uint16_t port = *protocol == Protocol::kSftp ? 22 : 21;
        if (!site.port.empty()) {
            const auto number = PortNumber(site.port);
            if (!number) {
                return "The site " + o.site + " has no valid port: " + site.port;
            }
            port = *number;
        }
        const std::optional<Encryption> encryption = EncryptionFromText(site.encryption);
        if (!encryption) {
            return "The site " + o.site + " has an unknown encryption: " + site.encryption;
        }
        // Settings are written only after every stored value has parsed, so an error leaves the
        // caller's settings as they were.
        settings.encryption = *encryption;
        settings.protocol = *protocol;
        // --identity replaces the site's key file; RunFiltered then lays --tls and --charset over
        // these values.
        settings.ssh.keyFile = o.identity.empty() ? site.keyFile : o.identity;
        settings.host = site.host;
        settings.port = port;
        settings.user = site.username;
        settings.password = Password(site.password);
        settings.mode = DataModeFromText(site.connectionType);
        settings.transfer = TransferModeFromText(site.transferType);
        settings.startFolder = site.defaultRemoteFolder;
        settings.charset = StoredCharset(site.charset);
        return {};
    }
    return "No stored site is labelled " + o.site;
}

// How many arguments each command takes; checked before anything connects.
struct Arity {
    const char* command;
    std::size_t min;
    std::size_t max;
    const char* problem;
};
// rm, get and put take any count from one up, with SIZE_MAX as the maximum. A command missing from
// this table counts as unknown even if RunCommand handles it.
constexpr Arity kCommands[] = {
    {"pwd", 0, 0, "pwd takes no arguments"},
    {"sites", 0, 0, "sites takes no arguments"},
    {"ls", 0, 1, "ls takes at most one folder"},
    {"mkdir", 1, 1, "mkdir takes one name"},
    {"rename", 2, 2, "rename takes the old and the new name"},
    {"chmod", 2, 2, "chmod takes the permission digits and a name"},
    {"rm", 1, SIZE_MAX, "rm needs at least one path"},
    {"get", 1, SIZE_MAX, "get needs at least one remote path"},
    {"put", 1, SIZE_MAX, "put needs at least one local path"},
};

// Empty when the command and its arguments are usable.
std::string CheckCommand(const CliOptions& o) {
    for (const auto& c : kCommands) {
        if (o.command == c.command) {
            // For example, "rename a" has size 1, below min 2, and gives the rename problem; "ls a
            // b" has size 2, above max 1.
            return o.args.size() < c.min || o.args.size() > c.max ? c.problem : "";
        }
    }
    return "unknown command " + o.command;
}

}  // namespace

// Declared ahead because RunFiltered calls it before the definition below.
int RunCommand(CliSession& session, const ConnectionSettings& settings, const CliOptions& o,
               const Environment& env, std::ostream& out, std::ostream& err,
               std::ostream& progress);

int RunFiltered(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                std::ostream& err, std::ostream& progress);

// Terminal output passes through TerminalFilter, so text the server sent is shown with its control
// characters as "?". Progress goes to the unfiltered err so that its carriage returns still move
// the cursor.
int Run(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
        std::ostream& err) {
    // The filters and the streams over them live in this frame, so they last through the whole
    // RunFiltered call.
    TerminalFilter outFilter(out.rdbuf());
    TerminalFilter errFilter(err.rdbuf());
    std::ostream filteredOut(&outFilter);
    std::ostream filteredErr(&errFilter);
    // The progress line is the program's own text and moves the cursor back with CR.
    return RunFiltered(args, env, env.outTerminal ? filteredOut : out,
                       env.errTerminal ? filteredErr : err, err);
}

int RunFiltered(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                std::ostream& err, std::ostream& progress) {
    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.options) {
        return Usage(err, parsed.error);
    }
    CliOptions o = *parsed.options;
    if (o.help) {
        out << UsageText();
        return 0;
    }
    if (o.version) {
        out << "kovra-ftp-cli " << kVersionText << "\n";
        return 0;
    }
    // The argument count is checked before any data folder, password or network is used, so a
    // wrong count never connects.
    if (std::string problem = CheckCommand(o); !problem.empty()) {
        return Usage(err, problem);
    }
    // sites needs no connection and no password.
    if (o.command == "sites") {
        return Sites(o, out, err);
    }
    ConnectionSettings settings;
    if (!o.site.empty()) {
        if (std::string problem = SettingsFromSite(o, settings); !problem.empty()) {
            return Fail(err, problem);
        }
        // A stored site keeps its own encryption unless --tls names one other than none, so --tls
        // none cannot turn off a site's TLS.
        if (o.encryption != Encryption::kPlain) {
            settings.encryption = o.encryption;
        }
        if (o.charsetGiven) {
            settings.charset = o.charset;
        }
        if (std::string problem = ApplyTrust(o, settings, err); !problem.empty()) {
            return Fail(err, problem);
        }
        // Along this path no password is read from a file, the environment or .netrc; the site's
        // stored password is used.
        CliSession siteSession(o.verbose, err);
        if (o.raw) {
            siteSession.KeepRawListings();
        }
        return RunCommand(siteSession, settings, o, env, out, err, progress);
    }
    PasswordInputs inputs;
    inputs.passwordFile = o.passwordFile;
    inputs.envValue = env.passwordVariable;
    // Without a home folder, no .netrc is tried.
    inputs.netrcPath = env.home.empty() ? std::string() : env.home + "/.netrc";
    inputs.interactive = env.interactive;
    PasswordResult password = ResolvePassword(inputs, o.host, o.user, o.userGiven);
    if (!password.error.empty()) {
        return Fail(err, password.error);
    }
    settings.host = o.host;
    // The port comes from -P, from the URL, or from the defaults ParseCommandLine picks for
    // implicit TLS and SFTP.
    settings.port = static_cast<std::uint16_t>(o.port);
    // A user name given back by ResolvePassword, for example from a .netrc entry, is used ahead of
    // o.user.
    settings.user = password.user.empty() ? o.user : password.user;
    settings.password = Password(password.password);
    settings.mode = o.passive ? DataMode::kPassive : DataMode::kActive;
    settings.transfer = TransferModeFromText(o.transferType);
    settings.encryption = o.encryption;
    settings.charset = o.charset;
    settings.protocol = o.protocol;
    settings.ssh.knownHostsFile = o.knownHosts;
    settings.ssh.keyFile = o.identity;
    settings.startFolder = o.folder;
    if (std::string problem = ApplyTrust(o, settings, err); !problem.empty()) {
        return Fail(err, problem);
    }

    CliSession session(o.verbose, err);
    if (o.raw) {
        session.KeepRawListings();
    }
    return RunCommand(session, settings, o, env, out, err, progress);
}

int RunCommand(CliSession& session, const ConnectionSettings& settings, const CliOptions& o,
               const Environment& env, std::ostream& out, std::ostream& err,
               std::ostream& progress) {
    // Every command below runs over this one connected session; a failed Connect ends with 1
    // before any work specific to the command.
    if (!session.Connect(settings)) {
        return Fail(err, session.FailureText());
    }
    if (o.command == "pwd") {
        return Pwd(session, out, err);
    }
    if (o.command == "ls") {
        return Ls(session, o, out, err);
    }
    // Names go to the server in its character set, or not at all.
    std::vector<std::string> names;
    if (o.command == "mkdir" || o.command == "rename" || o.command == "chmod") {
        // chmod's first argument is the permission digits, sent as typed, so only the name after
        // it is converted. names[0] is therefore the item for chmod and the first argument for
        // mkdir and rename. CheckCommand has already ensured that names[0] and names[1] exist
        // where they are read.
        for (std::size_t i = o.command == "chmod" ? 1 : 0; i < o.args.size(); ++i) {
            std::optional<std::string> name = ServerNameOf(session, o.args[i], err);
            if (!name) {
                return 1;
            }
            names.push_back(std::move(*name));
        }
    }
    if (o.command == "mkdir") {
        return Simple(session, request::MakeFolder{names[0]}, Operation::kMakeDir, err);
    }
    if (o.command == "rename") {
        return Simple(session, request::Rename{names[0], names[1]}, Operation::kRename, err);
    }
    if (o.command == "chmod") {
        return Simple(session, request::SetPermissions{names[0], o.args[0]}, Operation::kChmod,
                      err);
    }
    if (o.command == "rm") {
        return Rm(session, o, err);
    }
    if (o.command == "get") {
        // get and put may move files over several connections, so the connection count is settled
        // here, after connecting, from --parallel or the desktop client's settings.
        return Get(session, WithConnectionSetting(o, err), env.interactive, out, err, progress);
    }
    if (o.command == "put") {
        return Put(session, WithConnectionSetting(o, err), env.interactive, out, err, progress);
    }
    // Reached only when a command passes CheckCommand but has no branch above.
    return Usage(err, "unknown command " + o.command);
}

}  // namespace kovra::cli
