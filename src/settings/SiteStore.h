#pragma once
// The site store: the user's FTP and SFTP sites in sites.dat, an XML list of "site" elements under
// "sites" in the order they were added. The file is the master copy: every add, edit and delete
// loads it, changes it and writes it back at once, and the site tree is rebuilt from it. A site is
// found by its "ID" text, its position among the sites from 0 after every add or edit.
//
// A sites.dat that cannot be read or parsed is never written: the operation reports the parser's
// error and changes nothing.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "settings/Choices.h"
#include "settings/PasswordCipher.h"
#include "settings/SiteRecord.h"
#include "settings/XmlDocument.h"

namespace kovra {

inline constexpr char kSitesFileName[] = "sites.dat";
inline constexpr char kSiteTreeRootText[] = "FTP Sites";

// One site as the Site Properties dialog hands it over: the texts of its fields and the positions
// of its choices. The password is plain here; the store encrypts it.
struct SiteValues {
    std::string label;
    std::string host;
    std::string username;
    std::string password;
    std::string comments;
    Protocol protocol = Protocol::kFtp;
    // Passive: active connections fail behind the NAT and firewalls most users sit behind.
    ConnectionChoice connection = ConnectionChoice::kPassive;
    TransferChoice transfer = TransferChoice::kAuto;
    std::string port;  // as typed
    std::string defaultRemoteFolder;
    std::string defaultLocalFolder;
    AuthenticationChoice authentication = AuthenticationChoice::kRegular;
    Encryption encryption = Encryption::kPlain;
    Charset charset = Charset::kAuto;
    std::string keyFile;  // SFTP: the private key to log in with; empty: none
};

struct SiteList {
    std::vector<SiteRecord> sites;  // file order, passwords decrypted
    // Fails when sites.dat cannot be read or parsed (sites is then empty). Warnings name the
    // sites of a hand-edited file whose "ID" is missing or not a number, whose "Port" is not a
    // port number, whose "CharacterSet" names no set (read as Auto), or whose "ProtocolType" or
    // "Encryption" names no choice; such sites are still listed, with their texts as they are.
    LoadReport report;
};

// The sites of dataFolder/sites.dat for the site tree; no sites when the file does not exist. A
// password that does not decrypt with this key reads as the empty text.
SiteList LoadSites(const std::filesystem::path& dataFolder, const ExchangeKey& key);
// The same with the key of the key store in keyStoreFolder (created when missing), for front ends
// that have no key open yet. A key store that cannot be used fails with kInitEncryptionError.
SiteList LoadSitesWithKeyStore(const std::filesystem::path& dataFolder,
                               const std::filesystem::path& keyStoreFolder);

// Adds the site at the end and renumbers; creates sites.dat when missing.
Status AppendSite(const std::filesystem::path& dataFolder, const SiteValues& values,
                  const ExchangeKey& key);
// Replaces the values of every site whose "ID" is id, keeping their places, and renumbers. When
// no site has that ID (it was deleted meanwhile) nothing is written and an error says so.
Status UpdateSite(const std::filesystem::path& dataFolder, std::string_view id,
                  const SiteValues& values, const ExchangeKey& key);
// Removes the first site whose "ID" is id; the others keep their IDs until the next add or edit.
// Nothing happens when the file does not exist or no site has that ID.
Status DeleteSite(const std::filesystem::path& dataFolder, std::string_view id);

// Ok when sites.dat is missing or holds a site list that can be changed; otherwise the reason (the
// file's name and the parser's message), and every add, edit and delete would be refused.
Status CheckSitesFile(const std::filesystem::path& dataFolder);

// Moves a sites.dat that cannot be changed out of the way, as sites.dat.damaged (or
// sites.dat.damaged-2, -3 and so on when that name is taken; nothing is ever replaced), so that
// the next add starts a new file while the old one stays for repair. Gives the new name.
Result<std::filesystem::path> SetAsideSitesFile(const std::filesystem::path& dataFolder);

// Sets every site's "ID" to its position among the "site" elements, from 0.
void RenumberSites(XmlDocument& doc);

}  // namespace kovra
