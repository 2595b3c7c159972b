/*
 * Keeps one trusted SHA-256 fingerprint per host and port in an XML list in the data folder. Both
 * operations open the file through OpenStoreDocument, walk its server entries with StoreEntries
 * and match them with SameServer. TrustCertificate updates the matching entry or appends one, then
 * saves the whole document; TrustedFingerprint only reads. Fingerprints pass through
 * platform::NormalizeFingerprint on both sides, so stored and offered forms compare as the same
 * text.
 */
#include "settings/TrustStore.h"

#include <algorithm>
#include <cctype>

#include "platform/Tls.h"
#include "settings/AtomicFile.h"
#include "settings/StoreDocument.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

constexpr char kRootElement[] = "trust";
constexpr char kEntryElement[] = "server";

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The host is compared after ASCII lower-casing and the port as its decimal text, so a stored
// "0443" never matches port 443.
bool SameServer(const XmlElement& entry, const std::string& host, int port) {
    return LowerCase(entry.ValueOrEmpty("Host")) == LowerCase(host) &&
           entry.ValueOrEmpty("Port") == std::to_string(port);
}

}  // namespace

Result<std::optional<std::string>> TrustedFingerprint(const std::filesystem::path& dataFolder,
                                                      const std::string& host, int port) {
    Result<std::optional<std::string>> found;
    const std::filesystem::path file = dataFolder / kTrustFileName;
    if (!PathExists(file)) {
        // Without the file, found holds no value and an OK status.
        return found;
    }
    XmlDocument doc;
    found.status = OpenStoreDocument(file, kRootElement, doc);
    if (!found.Ok()) {
        return found;
    }
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        if (!SameServer(entry, host, port)) {
            continue;
        }
        const std::string stored = entry.ValueOrEmpty("SHA256");
        std::string fingerprint = platform::NormalizeFingerprint(stored);
        // A damaged entry sets the error but the search goes on. A later valid entry for the same
        // server clears it again. If none follows, the result has no value and carries this error.
        if (fingerprint.empty()) {
            found.status =
                Status::Error(file.string() + ": the trusted certificate of " + host + ":" +
                                  std::to_string(port) + " is not a SHA-256 fingerprint",
                              stored);
            continue;
        }
        found.value = std::move(fingerprint);
        found.status = {};
        return found;
    }
    return found;
}

Status TrustCertificate(const std::filesystem::path& dataFolder, const std::string& host, int port,
                        const std::string& fingerprint) {
    const std::string normal = platform::NormalizeFingerprint(fingerprint);
    if (normal.empty()) {
        return Status::Error("Not a SHA-256 fingerprint", fingerprint);
    }
    const std::filesystem::path file = dataFolder / kTrustFileName;
    XmlDocument doc;
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        return opened;
    }
    // The first matching entry wins, so when a server appears twice only its first entry is
    // updated.
    XmlElement target;
    for (const XmlElement& entry : StoreEntries(doc, kEntryElement)) {
        if (SameServer(entry, host, port)) {
            target = entry;
            break;
        }
    }
    if (!target) {
        target = doc.DocumentElement().AddChild(kEntryElement);
        target.SetValue("Host", host);
        target.SetValue("Port", std::to_string(port));
    }
    target.SetValue("SHA256", normal);
    return doc.Save(file);
}

}  // namespace kovra
