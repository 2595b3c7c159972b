/*
 * Keeps the transfer queue between runs as an XML file in the data folder. The file has a queue
 * root with one request element per pending request, its connection values as child elements, and
 * an item child for each file or folder. Names and paths are stored as Base64 and the password as
 * EncryptText's output, so loading needs the same exchange key. Saving builds the whole document
 * before writing, and it removes the file when the queue is empty. Loading sets aside a document
 * that cannot be opened, reads each request through a ValueReader that keeps the first problem,
 * and skips unusable requests with a warning while keeping the rest.
 */
#include "settings/QueueStore.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Numbers.h"
#include "settings/AtomicFile.h"
#include "settings/Choices.h"
#include "settings/SetAside.h"
#include "settings/StoreDocument.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

constexpr char kRootElement[] = "queue";
constexpr char kRequestElement[] = "request";
constexpr char kItemElement[] = "item";

// One row of a table that links a stored text to a value. Each table below is searched both ways,
// so every text and every value in it must be distinct.
template <typename T>
struct ChoiceText {
    T value;
    const char* text;
};

constexpr std::array<ChoiceText<bool>, 2> kDirections = {{{false, "Download"}, {true, "Upload"}}};
constexpr std::array<ChoiceText<DataMode>, 2> kDataModes = {
    {{DataMode::kPassive, "PASSIVE"}, {DataMode::kActive, "ACTIVE"}}};
constexpr std::array<ChoiceText<TransferMode>, 2> kTransferModes = {
    {{TransferMode::kBinary, "I"}, {TransferMode::kAscii, "A"}}};
constexpr std::array<ChoiceText<bool>, 2> kFolderMarks = {{{false, "0"}, {true, "1"}}};

// A value missing from the table writes the first entry's text, so a save always produces a text
// that the reader accepts.
template <typename T, std::size_t N>
std::string TextOf(const std::array<ChoiceText<T>, N>& choices, T value) {
    for (const ChoiceText<T>& choice : choices) {
        if (choice.value == value) {
            return choice.text;
        }
    }
    return choices.front().text;
}

// The match is exact and case-sensitive: "upload" or an empty text gives nothing.
template <typename T, std::size_t N>
std::optional<T> FromText(const std::array<ChoiceText<T>, N>& choices, std::string_view text) {
    for (const ChoiceText<T>& choice : choices) {
        if (text == choice.text) {
            return choice.value;
        }
    }
    return std::nullopt;
}

std::filesystem::path QueueFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kQueueFileName;
}

// Base64 keeps names and paths that hold any bytes, such as non-UTF-8 names, as valid XML text.
std::string Base64Of(std::string_view bytes) {
    return Base64Encode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The bytes back, or nothing when text is not exactly what Base64Of writes: the decoder skips
// what it does not know, and a hand-typed path must not turn into another path.
std::optional<std::string> BytesOf(std::string_view text) {
    const std::vector<std::uint8_t> decoded = Base64Decode(text);
    std::string bytes(decoded.begin(), decoded.end());
    // Re-encoding must give the same text. Stray or extra characters that the decoder dropped,
    // which would change the path, make the value refused.
    if (Base64Of(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The values of one stored element, keeping the first reason why they cannot be used.
class ValueReader {
  public:
    explicit ValueReader(const XmlElement& element) : element_(element) {}

    std::string Text(const char* name) const { return element_.ValueOrEmpty(name); }

    // Missing and empty are treated the same here: both refuse with "... is missing".
    std::string RequiredText(const char* name) {
        std::string text = Text(name);
        if (text.empty()) {
            Refuse(Quoted(name) + " is missing");
        }
        return text;
    }

    // A name or path stored as Base64; missing is the empty one.
    std::string Bytes(const char* name) {
        const std::string text = Text(name);
        std::optional<std::string> bytes = BytesOf(text);
        if (!bytes) {
            Refuse(Quoted(name) + " is not Base64: " + Quoted(text));
            return {};
        }
        return std::move(*bytes);
    }

    // An empty decoded value is refused as well, so a required path cannot be blank.
    std::string RequiredBytes(const char* name) {
        std::string bytes = Bytes(name);
        if (bytes.empty()) {
            Refuse(Quoted(name) + " is missing");
        }
        return bytes;
    }

    template <typename T, std::size_t N>
    T Choice(const char* name, const std::array<ChoiceText<T>, N>& choices) {
        return Choice<T>(name,
                         [&choices](std::string_view text) { return FromText(choices, text); });
    }

    // parse gives the choice a text names, or nothing; it never sees the empty text.
    template <typename T, typename Parse>
    T Choice(const char* name, Parse parse) {
        // RequiredText has already refused an empty text, so the default value returned below
        // never counts as a real choice.
        const std::string text = RequiredText(name);
        if (text.empty()) {
            return {};
        }
        const std::optional<T> value = parse(text);
        if (!value) {
            Refuse(Quoted(name) + " is not known: " + Quoted(text));
            return {};
        }
        return *value;
    }

    // PortNumber decides what counts as a port. A text it rejects refuses the element, and the
    // port reads as 0.
    std::uint16_t Port(const char* name) {
        const std::string text = Text(name);
        const std::optional<std::uint16_t> port = PortNumber(text);
        if (!port) {
            Refuse(Quoted(name) + " is not a port number: " + Quoted(text));
            return 0;
        }
        return *port;
    }

    std::int64_t Size(const char* name) {
        const std::string text = Text(name);
        std::int64_t size = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, size);
        // Only digits are allowed, so a sign, spaces or an empty text are refused before
        // from_chars is relied on. A value past the int64 range fails with result_out_of_range,
        // and "12a" stops before the end.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            error != std::errc() || stop != end) {
            Refuse(Quoted(name) + " is not a number: " + Quoted(text));
            return 0;
        }
        return size;
    }

    // Keeps only the first reason, so the warning names the earliest bad value even though reading
    // goes on and may find more.
    void Refuse(std::string why) {
        if (problem_.empty()) {
            problem_ = std::move(why);
        }
    }
    bool Usable() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

  private:
    XmlElement element_;
    std::string problem_;
};

void AddValue(XmlElement& parent, const char* name, std::string_view text) {
    parent.AddChild(name).SetText(text);
}

// Every value is written, even empty ones, and each item goes in its own item child in list order.
// password is already the encrypted text.
void AddRequest(XmlElement root, const PendingRequest& request, const std::string& password) {
    const ConnectionSettings& connection = request.route.connection;
    XmlElement entry = root.AddChild(kRequestElement);
    AddValue(entry, "Direction", TextOf(kDirections, request.upload));
    AddValue(entry, "Host", connection.host);
    AddValue(entry, "Port", std::to_string(connection.port));
    AddValue(entry, "User", connection.user);
    AddValue(entry, "Password", password);
    AddValue(entry, "DataMode", TextOf(kDataModes, connection.mode));
    AddValue(entry, "TransferMode", TextOf(kTransferModes, connection.transfer));
    AddValue(entry, "Encryption", EncryptionText(connection.encryption));
    AddValue(entry, "Fingerprint", connection.trustedFingerprint);
    AddValue(entry, "StartFolder", Base64Of(connection.startFolder));
    AddValue(entry, "CharacterSet", CharsetName(connection.charset));
    AddValue(entry, "ProtocolType", ProtocolTypeText(connection.protocol));
    AddValue(entry, "KeyFile", Base64Of(connection.ssh.keyFile));
    AddValue(entry, "KnownHostsFile", Base64Of(connection.ssh.knownHostsFile));
    AddValue(entry, "LocalFolder", Base64Of(request.route.localFolder));
    AddValue(entry, "RemoteFolder", Base64Of(request.route.remoteFolder));
    for (const TransferItem& item : request.items) {
        XmlElement stored = entry.AddChild(kItemElement);
        AddValue(stored, "Name", Base64Of(item.name));
        AddValue(stored, "LocalPath", Base64Of(item.localPath));
        AddValue(stored, "RemotePath", Base64Of(item.remotePath));
        AddValue(stored, "Folder", TextOf(kFolderMarks, item.isFolder));
        AddValue(stored, "Size", std::to_string(item.size));
    }
}

// Returns only direct children with exactly that name, in document order; other elements are
// ignored.
std::vector<XmlElement> ChildrenNamed(const XmlElement& parent, std::string_view name) {
    std::vector<XmlElement> found;
    for (const XmlElement& child : parent.Children()) {
        if (child.Name() == name) {
            found.push_back(child);
        }
    }
    return found;
}

// The items of a stored request; stops at the first that cannot be used and tells why in values.
std::vector<TransferItem> ReadItems(const XmlElement& entry, ValueReader& values) {
    const std::vector<XmlElement> stored = ChildrenNamed(entry, kItemElement);
    // A request with no items is refused rather than loaded as an empty transfer.
    if (stored.empty()) {
        values.Refuse("it has no items");
    }
    std::vector<TransferItem> items;
    // The loop stops at the first unusable item, because values.Usable then turns false; item
    // numbers in messages count from 1.
    for (std::size_t i = 0; i < stored.size() && values.Usable(); ++i) {
        ValueReader fields(stored[i]);
        TransferItem item;
        item.name = fields.RequiredBytes("Name");
        item.localPath = fields.RequiredBytes("LocalPath");
        item.remotePath = fields.RequiredBytes("RemotePath");
        item.isFolder = fields.Choice("Folder", kFolderMarks);
        item.size = fields.Size("Size");
        if (!fields.Usable()) {
            // The item's own reason is passed up with its number, for example "item 2: \"Size\" is
            // not a number: \"x\"".
            values.Refuse("item " + std::to_string(i + 1) + ": " + fields.Problem());
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The request stored in entry, or nothing (with the warning why) when it cannot be used.
std::optional<PendingRequest> ReadRequest(const XmlElement& entry, const std::string& name,
                                          const ExchangeKey& key,
                                          std::vector<std::string>& warnings) {
    // Every value is read even after a problem; only Usable, checked at the end, decides whether
    // the request is used.
    ValueReader values(entry);
    PendingRequest request;
    ConnectionSettings& connection = request.route.connection;
    request.upload = values.Choice("Direction", kDirections);
    connection.host = values.RequiredText("Host");
    connection.port = values.Port("Port");
    connection.user = values.Text("User");
    connection.mode = values.Choice("DataMode", kDataModes);
    connection.transfer = values.Choice("TransferMode", kTransferModes);
    connection.encryption = values.Choice<Encryption>("Encryption", EncryptionFromText);
    connection.trustedFingerprint = values.Text("Fingerprint");
    connection.startFolder = values.Bytes("StartFolder");
    // A request stored before SFTP has no protocol: it was FTP.
    const std::string protocol = values.Text("ProtocolType");
    // An unknown protocol text refuses the request instead of falling back to another protocol.
    if (const std::optional<Protocol> named = ProtocolFromType(protocol)) {
        connection.protocol = *named;
    } else {
        values.Refuse("\"ProtocolType\" is not known: " + Quoted(protocol));
    }
    connection.ssh.keyFile = values.Bytes("KeyFile");
    connection.ssh.knownHostsFile = values.Bytes("KnownHostsFile");
    request.route.localFolder = values.Bytes("LocalFolder");
    request.route.remoteFolder = values.Bytes("RemoteFolder");
    request.items = ReadItems(entry, values);
    // Everything read up to here decides whether the request is used. The character set and
    // password after this point only add warnings.
    if (!values.Usable()) {
        warnings.push_back(name + " is left out: " + values.Problem());
        return std::nullopt;
    }

    // Names show as well as they can in Auto, and nothing about the connection's safety hangs on
    // the set: the request still loads.
    const std::string charset = values.Text("CharacterSet");
    if (!charset.empty() && !CharsetNamed(charset)) {
        warnings.push_back(name + ": \"CharacterSet\" is not known: " + Quoted(charset) +
                           "; Auto is used");
    }
    connection.charset = StoredCharset(charset);
    // The empty password is stored as the empty text, so a stored value that gives nothing back
    // was written with another key or damaged.
    const std::string password = values.Text("Password");
    connection.password = Password(DecryptText(key, password));
    // A non-empty stored value that decrypts to nothing only adds a warning; the request still
    // loads, with an empty password.
    if (!password.empty() && connection.password.Empty()) {
        warnings.push_back(name + ": \"Password\" does not decrypt; it is left empty");
    }
    return request;
}

Status SetAsideDamaged(const std::filesystem::path& file, const Status& problem) {
    // The unreadable file is set aside under a name with .damaged, so the next save writes a new
    // file while the old contents stay on disk.
    const Result<std::filesystem::path> aside = SetAsideFile(file, ".damaged");
    if (!aside.Ok()) {
        // If setting aside fails, the detail becomes that error instead of the original one.
        return Status::Error(problem.Message() + "; it could not be set aside",
                             aside.status.FullText());
    }
    return Status::Error(problem.Message() + "; it is set aside as " + aside.value.string(),
                         problem.Detail());
}

}  // namespace

Status SavePendingRequests(const std::filesystem::path& dataFolder,
                           const std::vector<PendingRequest>& requests, const ExchangeKey& key) {
    const std::filesystem::path file = QueueFile(dataFolder);
    // An empty queue leaves no file, so a later load finds nothing. A file that is already missing
    // counts as done.
    if (requests.empty()) {
        // unlink, not a recursive remove: a folder of that name is the user's, and is reported.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            return Status::Error("Cannot remove " + file.string() + ": " + std::strerror(errno));
        }
        return {};
    }
    // The whole document is made before anything is written: a password that cannot be
    // encrypted leaves the old file as it is.
    XmlDocument doc;
    const XmlElement root = doc.AddDocumentElement(kRootElement);
    for (const PendingRequest& request : requests) {
        // An empty password encrypts to the empty text; one longer than MaxPlaintextSize fails
        // with kEncryptError.
        const Result<std::string> password =
            EncryptText(key, request.route.connection.password.Reveal());
        if (!password.Ok()) {
            return password.status;
        }
        AddRequest(root, request, password.value);
    }
    return doc.Save(file);
}

PendingRequests LoadPendingRequests(const std::filesystem::path& dataFolder,
                                    const ExchangeKey& key) {
    PendingRequests pending;
    const std::filesystem::path file = QueueFile(dataFolder);
    // No file means no queue: an empty result, with no warnings and no error status.
    if (!PathExists(file)) {
        return pending;
    }
    XmlDocument doc;
    // A file that OpenStoreDocument rejects is set aside, and nothing from it loads.
    if (Status opened = OpenStoreDocument(file, kRootElement, doc); !opened.Ok()) {
        pending.report.status = SetAsideDamaged(file, opened);
        return pending;
    }
    const std::vector<XmlElement> entries = StoreEntries(doc, kRequestElement);
    // Each entry's warnings are named by file, position counted from 1, and host, for example
    // "request 2 (\"h\")".
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = file.string() + ": request " + std::to_string(i + 1) + " (" +
                                 Quoted(entries[i].ValueOrEmpty("Host")) + ")";
        // Unusable requests are only left out; the others still load, in stored order.
        if (std::optional<PendingRequest> request =
                ReadRequest(entries[i], name, key, pending.report.warnings)) {
            pending.requests.push_back(std::move(*request));
        }
    }
    return pending;
}

}  // namespace kovra
