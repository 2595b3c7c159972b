#include "settings/GlobalOptions.h"

#include "settings/AtomicFile.h"
#include "settings/XmlDocument.h"

namespace kovra {
namespace {

constexpr char kRootElement[] = "Global";
constexpr char kOptionsElement[] = "Options";

std::filesystem::path OptionsFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kGlobalOptionsFileName;
}

// Loads gc.dat and takes the first child of its document element, whatever its name, as the
// options. A document element without children gives no element: every value then reads missing.
Status LoadOptionsElement(const std::filesystem::path& file, XmlDocument& doc,
                          XmlElement& options) {
    if (Status loaded = doc.Load(file); !loaded.Ok()) {
        return loaded;
    }
    options = doc.DocumentElement().Child(0);
    return {};
}

void SetBuiltInDefaults(ConnectionDefaults& config) {
    config.protocolType = "FTP";
    config.connectionType = "PASSIVE";
    config.transferType = "I";
    config.defaultRemoteFolder.clear();
    config.defaultLocalFolder.clear();
    config.port = 21;
    config.encryption = Encryption::kPlain;
    config.charset = Charset::kAuto;
    config.transfers = {};
}

std::string NotAPort(const std::filesystem::path& file, const std::string& text) {
    return file.string() + ": \"Port\" is not a port number: \"" + text + "\"";
}

// A file without the element predates the choice: plain, as quick connections were then.
Encryption StoredEncryption(const std::filesystem::path& file, const XmlElement& options,
                            std::vector<std::string>& warnings) {
    const std::string text = options.ValueOrEmpty("Encryption");
    if (const std::optional<Encryption> encryption = EncryptionFromText(text)) {
        return *encryption;
    }
    return RequiredInstead(file.string(), "is not known: \"" + text + "\"", warnings);
}

// A file without the element predates the choice: Auto. An unknown name is Auto as well; it only
// decides how names show and how typed ones are written.
Charset ReadCharset(const std::filesystem::path& file, const XmlElement& options,
                    std::vector<std::string>& warnings) {
    const std::string text = options.ValueOrEmpty("CharacterSet");
    if (!text.empty() && !CharsetNamed(text)) {
        warnings.push_back(file.string() + ": \"CharacterSet\" is not known: \"" + text +
                           "\"; Auto is used");
    }
    return StoredCharset(text);
}

// A file without the element predates the choice: the default. A value a user typed into the file
// beyond what the dialog offers is not taken either: a request would retry for hours, or open
// more connections than a server takes.
int ReadNumber(const std::filesystem::path& file, const XmlElement& options, const char* name,
               NumberRange range, std::vector<std::string>& warnings) {
    const std::optional<std::string> text = options.Value(name);
    if (!text) {
        return range.fallback;
    }
    const std::optional<int> number = DecimalNumber(*text);
    if (number && *number >= range.least && *number <= range.most) {
        return *number;
    }
    warnings.push_back(file.string() + ": \"" + name + "\" is not a number from " +
                       std::to_string(range.least) + " to " + std::to_string(range.most) + ": \"" +
                       *text + "\"; " + std::to_string(range.fallback) + " is used");
    return range.fallback;
}

// The transfer choices both readers take the same way.
void ReadTransferChoices(const std::filesystem::path& file, const XmlElement& options,
                         TransferChoices& choices, std::vector<std::string>& warnings) {
    choices.retries = ReadNumber(file, options, "Retries", kRetriesRange, warnings);
    choices.connections =
        ReadNumber(file, options, "SimultaneousTransfers", kConnectionsRange, warnings);
    choices.downloadLimit = ReadNumber(file, options, "DownloadLimit", kSpeedLimitRange, warnings);
    choices.uploadLimit = ReadNumber(file, options, "UploadLimit", kSpeedLimitRange, warnings);
}

}  // namespace

LoadReport LoadGlobalOptions(const std::filesystem::path& dataFolder, ConnectionDefaults& config) {
    LoadReport report;
    const std::filesystem::path file = OptionsFile(dataFolder);
    if (!PathExists(file)) {
        SetBuiltInDefaults(config);
        return report;
    }
    XmlDocument doc;
    XmlElement options;
    report.status = LoadOptionsElement(file, doc, options);
    if (!report.Ok()) {
        // Running with empty connection and transfer types and port 0 helps no one.
        SetBuiltInDefaults(config);
        return report;
    }
    config.protocolType = options.ValueOrEmpty("ProtocolType");
    // Without the element the default is the one a new file gets; a stored value stays as it is.
    config.connectionType =
        options.Has("ConnectionType") ? options.ValueOrEmpty("ConnectionType") : "PASSIVE";
    config.transferType = options.ValueOrEmpty("TransferType");
    if (auto folder = options.Value("DefaultRemoteFolder")) {
        config.defaultRemoteFolder = *folder;
    }
    if (auto folder = options.Value("DefaultLocalFolder")) {
        config.defaultLocalFolder = *folder;
    }
    if (auto port = options.Value("Port")) {
        if (auto number = PortNumber(*port)) {
            config.port = *number;
        } else {
            report.warnings.push_back(NotAPort(file, *port));
        }
    }
    config.encryption = StoredEncryption(file, options, report.warnings);
    config.charset = ReadCharset(file, options, report.warnings);
    ReadTransferChoices(file, options, config.transfers, report.warnings);
    return report;
}

LoadReport LoadOptions(const std::filesystem::path& dataFolder, GlobalOptions& options) {
    LoadReport report;
    const std::filesystem::path file = OptionsFile(dataFolder);
    if (!PathExists(file)) {
        return report;
    }
    XmlDocument doc;
    XmlElement element;
    report.status = LoadOptionsElement(file, doc, element);
    if (!report.Ok()) {
        return report;
    }
    if (auto folder = element.Value("DefaultLocalFolder")) {
        options.defaultLocalFolder = *folder;
    }
    if (auto folder = element.Value("DefaultRemoteFolder")) {
        options.defaultRemoteFolder = *folder;
    }
    if (auto protocol = element.Value("ProtocolType")) {
        const std::optional<int> index = DecimalNumber(*protocol);
        if (index && *index < kProtocolChoiceCount) {
            options.protocol = *index;
        } else {
            report.warnings.push_back(file.string() + ": \"ProtocolType\" names no protocol: \"" +
                                      *protocol + "\"");
        }
    }
    if (auto port = element.Value("Port")) {
        options.port = *port;
        if (!PortNumber(*port)) {
            report.warnings.push_back(NotAPort(file, *port));
        }
    }
    options.connection = element.ValueOrEmpty("ConnectionType") == "ACTIVE"
                             ? ConnectionChoice::kActive
                             : ConnectionChoice::kPassive;
    const std::string transfer = element.ValueOrEmpty("TransferType");
    options.transfer = transfer == "A"   ? TransferChoice::kAscii
                       : transfer == "I" ? TransferChoice::kBinary
                                         : TransferChoice::kAuto;
    options.encryption = StoredEncryption(file, element, report.warnings);
    options.charset = ReadCharset(file, element, report.warnings);
    ReadTransferChoices(file, element, options.transfers, report.warnings);
    return report;
}

Status SaveOptions(const std::filesystem::path& dataFolder, const GlobalOptions& options) {
    XmlDocument doc;
    XmlElement element = doc.AddDocumentElement(kRootElement).AddChild(kOptionsElement);
    element.AddChild("ProtocolType").SetText(std::to_string(options.protocol));
    element.AddChild("Port").SetText(options.port);
    element.AddChild("DefaultLocalFolder").SetText(options.defaultLocalFolder);
    element.AddChild("DefaultRemoteFolder").SetText(options.defaultRemoteFolder);
    element.AddChild("ConnectionType").SetText(ConnectionTypeText(options.connection));
    element.AddChild("TransferType").SetText(TransferTypeText(options.transfer));
    element.AddChild("Encryption").SetText(EncryptionText(options.encryption));
    element.AddChild("CharacterSet").SetText(std::string(CharsetName(options.charset)));
    element.AddChild("Retries").SetText(std::to_string(options.transfers.retries));
    element.AddChild("SimultaneousTransfers")
        .SetText(std::to_string(options.transfers.connections));
    element.AddChild("DownloadLimit").SetText(std::to_string(options.transfers.downloadLimit));
    element.AddChild("UploadLimit").SetText(std::to_string(options.transfers.uploadLimit));
    return doc.Save(OptionsFile(dataFolder));
}

}  // namespace kovra
