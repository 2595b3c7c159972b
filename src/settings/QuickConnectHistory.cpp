/*
 * Keeps the quick-connect bar's values in qc.dat, one encrypted entry per host. SaveQuickConnect
 * encrypts all six values, opens the document, then overwrites the first entry whose decrypted
 * host matches or appends a new one, and saves. LoadQuickConnectHosts and FillFromQuickConnect
 * only read. Every lookup decrypts each entry's Host with the same key, so an entry whose host
 * does not decrypt matches nothing. Encryption and ProtocolType are checked only for the entry
 * that fills, through EntryEncryption and EntryProtocol.
 */
#include "settings/QuickConnectHistory.h"

#include <array>
#include <utility>

#include "settings/AtomicFile.h"
#include "settings/Choices.h"
#include "settings/StoreDocument.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

constexpr char kRootElement[] = "sites";
constexpr char kEntryElement[] = "site";

std::filesystem::path HistoryFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kQuickConnectFileName;
}

// Decrypts one child's text. Callers treat an empty result as no value, so an undecryptable Host
// matches no host.
std::string Decrypted(const XmlElement& entry, const char* element, const ExchangeKey& key) {
    return DecryptText(key, entry.ValueOrEmpty(element));
}

// Without the element the entry is older than the choice: plain, as it connected then. A stored
// value always decrypts to one of the texts, so the empty text is a damaged one.
Encryption EntryEncryption(const XmlElement& entry, const ExchangeKey& key,
                           const std::filesystem::path& file, std::vector<std::string>& warnings) {
    const std::optional<std::string> stored = entry.Value("Encryption");
    if (!stored) {
        return Encryption::kPlain;
    }
    const std::string text = DecryptText(key, *stored);
    const std::optional<Encryption> encryption =
        text.empty() ? std::nullopt : EncryptionFromText(text);
    if (!encryption) {
        // RequiredInstead records a warning naming the file and gives the fallback choice instead
        // of plain. The message tells a failed decryption apart from an unknown text, such as a
        // stored "Foo".
        return RequiredInstead(file.string(),
                               text.empty() ? "does not decrypt" : "is not known: \"" + text + "\"",
                               warnings);
    }
    return *encryption;
}

// Without the element the entry is older than the choice: FTP. A protocol that cannot be read
// leaves the encryption to protect the login.
Protocol EntryProtocol(const XmlElement& entry, const ExchangeKey& key,
                       const std::filesystem::path& file, std::vector<std::string>& warnings) {
    const std::optional<std::string> stored = entry.Value("ProtocolType");
    if (!stored) {
        return Protocol::kFtp;
    }
    const std::string text = DecryptText(key, *stored);
    const std::optional<Protocol> protocol = text.empty() ? std::nullopt : ProtocolFromType(text);
    if (!protocol) {
        // Unlike encryption, an unreadable protocol falls back to a fixed choice, and the warning
        // says so.
        warnings.push_back(file.string() + ": \"ProtocolType\" " +
                           (text.empty() ? "does not decrypt" : "is not known: \"" + text + "\"") +
                           "; taken as FTP");
        return Protocol::kFtp;
    }
    return *protocol;
}

}  // namespace

Result<QuickConnectSaved> SaveQuickConnect(const std::filesystem::path& dataFolder,
                                           const QuickConnectFields& bar, const ExchangeKey& key) {
    // Encrypt everything first: a failure leaves the file as it is.
    std::array<std::pair<const char*, std::string>, 6> stored = {{
        {"Host", bar.host},
        {"Username", bar.username},
        {"Password", bar.password},
        {"Port", bar.port},
        {"Encryption", EncryptionText(bar.encryption)},
        {"ProtocolType", ProtocolTypeText(bar.protocol)},
    }};
    // Each value is replaced in place by its ciphertext. The first failure returns its status
    // before qc.dat is even opened.
    for (auto& [element, text] : stored) {
        Result<std::string> encrypted = EncryptText(key, text);
        if (!encrypted.Ok()) {
            return {{}, encrypted.status};
        }
        text = std::move(encrypted.value);
    }

    const std::filesystem::path file = HistoryFile(dataFolder);
    XmlDocument doc;
    // A qc.dat that cannot be parsed returns here, unwritten.
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        return {{}, opened};
    }
    QuickConnectSaved outcome = QuickConnectSaved::kAppended;
    XmlElement target;
    // Only the first match is taken: with hosts a, b, b stored and bar host b, the second entry is
    // updated and the third stays as it was. An empty bar host never matches, because the empty
    // check skips it, so it is appended.
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        const std::string host = Decrypted(entry, "Host", key);
        if (!host.empty() && host == bar.host) {
            target = entry;
            outcome = QuickConnectSaved::kUpdated;
            break;
        }
    }
    if (outcome == QuickConnectSaved::kUpdated) {
        // The found entry keeps its place, so the host list's order stays the same.
        for (const auto& [element, text] : stored) {
            target.SetValue(element, text);
        }
    } else {
        // New entries go last, which keeps the file oldest first. Their children follow the
        // array's order: Host, Username, Password, Port, Encryption, ProtocolType.
        XmlElement entry = doc.DocumentElement().AddChild(kEntryElement);
        for (const auto& [element, text] : stored) {
            entry.AddChild(element).SetText(text);
        }
    }
    // Saved only once, after every change. A failed save gives its status and no outcome.
    if (Status saved = doc.Save(file); !saved.Ok()) {
        return {{}, saved};
    }
    return {outcome, {}};
}

Result<std::vector<std::string>> LoadQuickConnectHosts(const std::filesystem::path& dataFolder,
                                                       const ExchangeKey& key) {
    // A missing file is no error: the default result holds no hosts and a default, Ok status.
    Result<std::vector<std::string>> hosts;
    const std::filesystem::path file = HistoryFile(dataFolder);
    if (!PathExists(file)) {
        return hosts;
    }
    XmlDocument doc;
    hosts.status = OpenStoreDocument(file, kRootElement, doc);
    if (!hosts.Ok()) {
        return hosts;
    }
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        // Every entry gives one line, the empty text when its host does not decrypt, so the list
        // keeps the file's count and order.
        hosts.value.push_back(Decrypted(entry, "Host", key));
    }
    return hosts;
}

QuickConnectFill FillFromQuickConnect(const std::filesystem::path& dataFolder,
                                      const std::string& host, const ExchangeKey& key) {
    QuickConnectFill found;
    const std::filesystem::path file = HistoryFile(dataFolder);
    // An empty host would match every entry whose host does not decrypt, so it returns before the
    // file is read.
    if (host.empty() || !PathExists(file)) {
        return found;
    }
    XmlDocument doc;
    found.status = OpenStoreDocument(file, kRootElement, doc);
    if (!found.Ok()) {
        return found;
    }
    // Only the entry that fills is checked: a damaged choice elsewhere is not this host's.
    std::optional<XmlElement> last;
    // Runs through all entries and keeps the last match: with entries for host h at positions 2
    // and 5, position 5 fills.
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        if (Decrypted(entry, "Host", key) == host) {
            last = entry;
        }
    }
    if (last) {
        // The host is the argument, equal to the entry's decrypted Host. Warnings from both
        // choices go into found.warnings, and found.status stays Ok.
        found.value = QuickConnectFields{host,
                                         Decrypted(*last, "Username", key),
                                         Decrypted(*last, "Password", key),
                                         Decrypted(*last, "Port", key),
                                         EntryEncryption(*last, key, file, found.warnings),
                                         EntryProtocol(*last, key, file, found.warnings)};
    }
    return found;
}

}  // namespace kovra
