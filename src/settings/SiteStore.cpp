/*
 * Reads and rewrites sites.dat through the XML store helpers. LoadSites maps each "site" element's
 * children onto a SiteRecord through the kSiteFields table, decrypts the password and gathers
 * warnings from CheckNumbers. AppendSite and UpdateSite first encrypt through StoredValues, then
 * open the document, change it, renumber every ID with RenumberSites and save. DeleteSite removes
 * one element without renumbering. CheckSitesFile and SetAsideSitesFile let a front end test the
 * file and move a damaged one aside before any change.
 */
#include "settings/SiteStore.h"

#include <array>
#include <string>
#include <utility>

#include "settings/AtomicFile.h"
#include "settings/SetAside.h"
#include "settings/StoreDocument.h"

namespace kovra {
namespace {

constexpr char kRootElement[] = "sites";
constexpr char kSiteElement[] = "site";

// Pairs a child element's name with the SiteRecord member it fills, so LoadSites reads every field
// in one loop. kSiteFields holds one entry for each of SiteRecord's 16 strings.
struct SiteField {
    const char* element;
    std::string SiteRecord::*field;
};

// Reading does not depend on the order of a site's children.
constexpr std::array<SiteField, 16> kSiteFields = {{
    {"ID", &SiteRecord::id},
    {"Label", &SiteRecord::label},
    {"Host", &SiteRecord::host},
    {"Port", &SiteRecord::port},
    {"Username", &SiteRecord::username},
    {"Password", &SiteRecord::password},
    {"Comments", &SiteRecord::comments},
    {"ProtocolType", &SiteRecord::protocolType},
    {"ConnectionType", &SiteRecord::connectionType},
    {"TransferType", &SiteRecord::transferType},
    {"DefaultRemoteFolder", &SiteRecord::defaultRemoteFolder},
    {"DefaultLocalFolder", &SiteRecord::defaultLocalFolder},
    {"AuthenticationType", &SiteRecord::authenticationType},
    {"Encryption", &SiteRecord::encryption},
    {"CharacterSet", &SiteRecord::charset},
    {"KeyFile", &SiteRecord::keyFile},
}};

std::filesystem::path SitesFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kSitesFileName;
}

// The values of a site, password encrypted, in the order a new site writes them (without "ID").
Result<std::vector<std::pair<const char*, std::string>>> StoredValues(const SiteValues& values,
                                                                      const ExchangeKey& key) {
    // Only the password is encrypted, and its failure is the only way this can fail. The choices
    // become their stored texts and the charset its name.
    Result<std::string> password = EncryptText(key, values.password);
    if (!password.Ok()) {
        return {{}, password.status};
    }
    // Port comes after TransferType here, so a new site's children are not in kSiteFields' order;
    // reading does not care.
    return {{
                {"Label", values.label},
                {"Host", values.host},
                {"Username", values.username},
                {"Password", std::move(password.value)},
                {"Comments", values.comments},
                {"ProtocolType", ProtocolTypeText(values.protocol)},
                {"ConnectionType", ConnectionTypeText(values.connection)},
                {"TransferType", TransferTypeText(values.transfer)},
                {"Port", values.port},
                {"DefaultRemoteFolder", values.defaultRemoteFolder},
                {"DefaultLocalFolder", values.defaultLocalFolder},
                {"AuthenticationType", AuthenticationTypeText(values.authentication)},
                {"Encryption", EncryptionText(values.encryption)},
                {"CharacterSet", std::string(CharsetName(values.charset))},
                {"KeyFile", values.keyFile},
            },
            {}};
}

std::string SiteName(const std::filesystem::path& file, std::size_t position,
                     const SiteRecord& node) {
    // Positions count from 1 for people: the first site (i = 0) is named "site 1", with its label
    // in quotes.
    return file.string() + ": site " + std::to_string(position + 1) + " (\"" + node.label + "\")";
}

// Only adds warnings; the record keeps its texts unchanged. An empty Port or CharacterSet passes,
// while an empty ID is reported.
void CheckNumbers(const std::filesystem::path& file, std::size_t position, const SiteRecord& node,
                  std::vector<std::string>& warnings) {
    if (node.id.empty()) {
        warnings.push_back(SiteName(file, position, node) + " has no \"ID\"");
    } else if (!DecimalNumber(node.id)) {
        warnings.push_back(SiteName(file, position, node) + ": \"ID\" is not a number: \"" +
                           node.id + "\"");
    }
    if (!node.port.empty() && !PortNumber(node.port)) {
        warnings.push_back(SiteName(file, position, node) + ": \"Port\" is not a port number: \"" +
                           node.port + "\"");
    }
    // An unknown set is read as Auto (StoredCharset): names then show as well as they can, and
    // nothing about the connection's safety hangs on it.
    if (!node.charset.empty() && !CharsetNamed(node.charset)) {
        warnings.push_back(SiteName(file, position, node) + ": \"CharacterSet\" is not known: \"" +
                           node.charset + "\"; Auto is used");
    }
    // These two checks run on every site, including values left empty by a missing element.
    if (!ProtocolFromType(node.protocolType)) {
        warnings.push_back(SiteName(file, position, node) + ": \"ProtocolType\" is not known: \"" +
                           node.protocolType + "\"");
    }
    if (!EncryptionFromText(node.encryption)) {
        warnings.push_back(SiteName(file, position, node) + ": \"Encryption\" is not known: \"" +
                           node.encryption + "\"");
    }
}

}  // namespace

SiteList LoadSites(const std::filesystem::path& dataFolder, const ExchangeKey& key) {
    SiteList list;
    const std::filesystem::path file = SitesFile(dataFolder);
    XmlDocument doc;
    // A file that cannot be read or parsed ends here with no sites, and its status is the only
    // result.
    list.report.status = OpenStoreDocument(file, kRootElement, doc);
    if (!list.report.Ok()) {
        return list;
    }
    const std::vector<XmlElement> sites = StoreEntries(doc, kSiteElement);
    list.sites.reserve(sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        SiteRecord node;
        // Each child is read by name, so a missing child leaves its field empty instead of
        // failing.
        for (const SiteField& field : kSiteFields) {
            node.*field.field = sites[i].ValueOrEmpty(field.element);
        }
        // Decrypted in place, since the record held the stored ciphertext until here.
        node.password = DecryptText(key, node.password);
        // i is the site's index among the site elements and names it in warnings.
        CheckNumbers(file, i, node, list.report.warnings);
        list.sites.push_back(std::move(node));
    }
    return list;
}

SiteList LoadSitesWithKeyStore(const std::filesystem::path& dataFolder,
                               const std::filesystem::path& keyStoreFolder) {
    // The key is fetched only from a usable store. The failure is whichever status failed, and its
    // full text becomes the detail of kInitEncryptionError.
    Result<KeyStore> store = InitKeyStore(keyStoreFolder);
    Result<ExchangeKey> key;
    if (store.Ok()) {
        key = GetExchangeKey(store.value);
    }
    const Status& failure = store.Ok() ? key.status : store.status;
    if (!failure.Ok()) {
        SiteList list;
        list.report.status = Status::Error(kInitEncryptionError, failure.FullText());
        return list;
    }
    return LoadSites(dataFolder, key.value);
}

Status AppendSite(const std::filesystem::path& dataFolder, const SiteValues& values,
                  const ExchangeKey& key) {
    // Encrypt first: a failure leaves the file as it is.
    auto stored = StoredValues(values, key);
    if (!stored.Ok()) {
        return stored.status;
    }
    const std::filesystem::path file = SitesFile(dataFolder);
    XmlDocument doc;
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        return opened;
    }
    // The new site goes last, with its children in StoredValues' order.
    XmlElement site = doc.DocumentElement().AddChild(kSiteElement);
    for (const auto& [element, text] : stored.value) {
        site.AddChild(element).SetText(text);
        // A new site therefore reads Label, Host, ID, Username and so on in the file.
        if (std::string_view(element) == "Host") {
            // "ID" follows "Host"; RenumberSites gives it its value.
            site.AddChild("ID");
        }
    }
    // Renumbering gives the new site its position and closes gaps left by deletes: after deleting
    // ID 1 of 0, 1, 2, the sites read 0, 2, and adding one makes them 0, 1, 2, with the new site
    // as 2.
    RenumberSites(doc);
    return doc.Save(file);
}

Status UpdateSite(const std::filesystem::path& dataFolder, std::string_view id,
                  const SiteValues& values, const ExchangeKey& key) {
    // Encrypted before the file is opened, as in AppendSite, so a failure writes nothing.
    auto stored = StoredValues(values, key);
    if (!stored.Ok()) {
        return stored.status;
    }
    const std::filesystem::path file = SitesFile(dataFolder);
    XmlDocument doc;
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        return opened;
    }
    bool found = false;
    // Every site with the ID is changed, not just the first, so duplicate IDs in a hand-edited
    // file all get the values. ID is not among the stored values, so it stays until renumbering.
    for (XmlElement& site : StoreEntries(doc, kSiteElement)) {
        if (site.ValueOrEmpty("ID") == id) {
            found = true;
            for (const auto& [element, text] : stored.value) {
                site.SetValue(element, text);
            }
        }
    }
    // Returns before Save, so the file is left as it was.
    if (!found) {
        return Status::Error(file.string() + ": there is no site with the ID \"" + std::string(id) +
                             "\" any more");
    }
    // Renumbering also separates duplicates: two sites both "1" at positions 1 and 2 become "1"
    // and "2".
    RenumberSites(doc);
    return doc.Save(file);
}

Status DeleteSite(const std::filesystem::path& dataFolder, std::string_view id) {
    const std::filesystem::path file = SitesFile(dataFolder);
    // Without the file there is nothing to delete, and Ok is returned.
    if (!PathExists(file)) {
        return {};
    }
    XmlDocument doc;
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        return opened;
    }
    XmlElement root = doc.DocumentElement();
    // Children covers every child element, not only sites, so i is the index RemoveChild takes.
    // That is why the element's name is checked too.
    const std::vector<XmlElement> children = root.Children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].Name() == kSiteElement && children[i].ValueOrEmpty("ID") == id) {
            // Only the first match is removed and nothing is renumbered, so the other IDs keep
            // their values, possibly with a gap.
            root.RemoveChild(i);
            return doc.Save(file);
        }
    }
    // No site matched: Ok, and the file is not written.
    return {};
}

Status CheckSitesFile(const std::filesystem::path& dataFolder) {
    XmlDocument doc;
    // Runs the same open and root check that every change runs, then drops the document.
    return OpenStoreDocument(SitesFile(dataFolder), kRootElement, doc);
}

Result<std::filesystem::path> SetAsideSitesFile(const std::filesystem::path& dataFolder) {
    // The file is renamed, never copied or replaced.
    return SetAsideFile(SitesFile(dataFolder), ".damaged");
}

void RenumberSites(XmlDocument& doc) {
    // position counts only site elements, so other children of the root do not shift the IDs:
    // sites at child indexes 0, 2 and 3 get "0", "1" and "2".
    std::size_t position = 0;
    for (XmlElement& site : StoreEntries(doc, kSiteElement)) {
        site.SetValue("ID", std::to_string(position++));
    }
}

}  // namespace kovra
