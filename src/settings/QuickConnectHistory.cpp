#include "settings/QuickConnectHistory.h"

#include <array>
#include <utility>

#include "settings/AtomicFile.h"
#include "settings/StoreDocument.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

constexpr char kRootElement[] = "sites";
constexpr char kEntryElement[] = "site";

std::filesystem::path HistoryFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kQuickConnectFileName;
}

std::string Decrypted(const XmlElement& entry, const char* element, const ExchangeKey& key) {
    return DecryptText(key, entry.ValueOrEmpty(element));
}

}  // namespace

Result<QuickConnectSaved> SaveQuickConnect(const std::filesystem::path& dataFolder,
                                           const QuickConnectFields& bar, const ExchangeKey& key) {
    // Encrypt everything first: a failure leaves the file as it is.
    std::array<std::pair<const char*, std::string>, 4> stored = {{
        {"Host", bar.host},
        {"Username", bar.username},
        {"Password", bar.password},
        {"Port", bar.port},
    }};
    for (auto& [element, text] : stored) {
        Result<std::string> encrypted = EncryptText(key, text);
        if (!encrypted.Ok()) {
            return {{}, encrypted.status};
        }
        text = std::move(encrypted.value);
    }

    const std::filesystem::path file = HistoryFile(dataFolder);
    XmlDocument doc;
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        return {{}, opened};
    }
    QuickConnectSaved outcome = QuickConnectSaved::kAppended;
    XmlElement target;
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        const std::string host = Decrypted(entry, "Host", key);
        if (!host.empty() && host == bar.host) {
            target = entry;
            outcome = QuickConnectSaved::kUpdated;
            break;
        }
    }
    if (outcome == QuickConnectSaved::kUpdated) {
        for (const auto& [element, text] : stored) {
            target.SetValue(element, text);
        }
    } else {
        XmlElement entry = doc.DocumentElement().AddChild(kEntryElement);
        for (const auto& [element, text] : stored) {
            entry.AddChild(element).SetText(text);
        }
    }
    if (Status saved = doc.Save(file); !saved.Ok()) {
        return {{}, saved};
    }
    return {outcome, {}};
}

Result<std::vector<std::string>> LoadQuickConnectHosts(const std::filesystem::path& dataFolder,
                                                       const ExchangeKey& key) {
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
        hosts.value.push_back(Decrypted(entry, "Host", key));
    }
    return hosts;
}

Result<std::optional<QuickConnectFields>> FillFromQuickConnect(
    const std::filesystem::path& dataFolder, const std::string& host, const ExchangeKey& key) {
    Result<std::optional<QuickConnectFields>> found;
    const std::filesystem::path file = HistoryFile(dataFolder);
    if (host.empty() || !PathExists(file)) {
        return found;
    }
    XmlDocument doc;
    found.status = OpenStoreDocument(file, kRootElement, doc);
    if (!found.Ok()) {
        return found;
    }
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        if (Decrypted(entry, "Host", key) == host) {
            found.value = QuickConnectFields{host, Decrypted(entry, "Username", key),
                                             Decrypted(entry, "Password", key),
                                             Decrypted(entry, "Port", key)};
        }
    }
    return found;
}

}  // namespace kovra
