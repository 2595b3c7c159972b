#include "SiteFormRules.h"

#include <utility>

#include "common/Numbers.h"
#include "settings/Choices.h"

namespace kovra::desktop {
namespace {

constexpr char kHostMissing[] = "Please enter a valid site host/IP.";
constexpr char kUserMissing[] = "Please enter a valid Username.";
constexpr char kPasswordMissing[] = "Please enter a valid password.";
constexpr char kPortInvalid[] = "Please enter a valid port number.";
constexpr char kLocalFolderMissing[] = "Please enter a valid local directory.";
constexpr char kKeyFileMissing[] = "Please enter a valid key file.";

}  // namespace

std::optional<SiteProblem> CheckSite(SiteValues& values,
                                     const std::function<bool(const std::string&)>& entryExists) {
    // Blanks count as text: only a field with no characters at all is refused.
    if (values.label.empty()) {
        return SiteProblem{kSiteLabelMissing, SiteTab::kGeneral};
    }
    if (values.host.empty()) {
        return SiteProblem{kHostMissing, SiteTab::kGeneral};
    }
    if (values.authentication == AuthenticationChoice::kRegular) {
        if (values.username.empty()) {
            return SiteProblem{kUserMissing, SiteTab::kGeneral};
        }
        // An SFTP key may have no passphrase: then there is no password to give.
        const bool keyLogin = values.protocol == Protocol::kSftp && !values.keyFile.empty();
        if (values.password.empty() && !keyLogin) {
            return SiteProblem{kPasswordMissing, SiteTab::kGeneral};
        }
    }
    // The key filter lets pasted text, "0" and long numbers through; a site that could never
    // connect is not stored.
    if (!PortNumber(values.port)) {
        return SiteProblem{kPortInvalid, SiteTab::kType};
    }
    // Only SFTP logs in with it; an FTP site keeps it for a switch back.
    if (values.protocol == Protocol::kSftp && !values.keyFile.empty() &&
        !entryExists(values.keyFile)) {
        return SiteProblem{kKeyFileMissing, SiteTab::kType};
    }
    if (!values.defaultLocalFolder.empty()) {
        values.defaultLocalFolder = WithoutTrailingSeparator(std::move(values.defaultLocalFolder));
        if (!entryExists(values.defaultLocalFolder)) {
            return SiteProblem{kLocalFolderMissing, SiteTab::kActions};
        }
    }
    return std::nullopt;
}

std::string WithoutTrailingSeparator(std::string folder) {
    // The root keeps its one separator: without it nothing would be left to name a folder.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

SiteValues SiteValuesOf(const SiteRecord& site) {
    SiteValues values;
    values.label = site.label;
    values.host = site.host;
    values.username = site.username;
    values.password = site.password;
    values.comments = site.comments;
    values.port = site.port;
    values.defaultRemoteFolder = site.defaultRemoteFolder;
    values.defaultLocalFolder = site.defaultLocalFolder;

    // A hand-edited number that names no entry shows the first one rather than an empty choice.
    values.protocol = ProtocolFromType(site.protocolType).value_or(Protocol::kFtp);
    values.keyFile = site.keyFile;

    // A site stored without the choice connects actively (only "PASSIVE" is passive), and shows
    // so; new sites default to passive.
    values.connection = site.connectionType.empty() || site.connectionType == "ACTIVE"
                            ? ConnectionChoice::kActive
                            : ConnectionChoice::kPassive;
    // Auto and Binary are both stored as "I", so a stored Auto comes back as Binary.
    if (!site.transferType.empty()) {
        values.transfer =
            site.transferType == "A" ? TransferChoice::kAscii : TransferChoice::kBinary;
    }
    // A text that names no choice shows the strictest explicit one: saving must not turn a
    // protected site into a plain one.
    values.encryption = EncryptionFromText(site.encryption).value_or(Encryption::kExplicitRequired);
    values.charset = StoredCharset(site.charset);
    values.authentication = site.authenticationType == "0" ? AuthenticationChoice::kRegular
                                                           : AuthenticationChoice::kAnonymous;
    return values;
}

}  // namespace kovra::desktop
