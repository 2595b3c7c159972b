#pragma once
// The global options in gc.dat: the defaults for quick connections and for the start of the
// program. The main window reads them once into its quick-connection defaults (LoadGlobalOptions);
// the Global Options dialog reads them into its controls (LoadOptions) and is the only writer
// (SaveOptions).

#include <filesystem>
#include <string>

#include "common/Status.h"
#include "settings/Choices.h"
#include "settings/ConnectionDefaults.h"

namespace kovra {

inline constexpr char kGlobalOptionsFileName[] = "gc.dat";
// The numbers gc.dat may hold for the transfer choices, and what a missing one reads as.
struct NumberRange {
    int least;
    int most;
    int fallback;
};
// How often a broken file is tried again; 0 for never.
inline constexpr NumberRange kRetriesRange{0, 10, kDefaultRetries};
// How many connections one request moves its files over.
inline constexpr NumberRange kConnectionsRange{1, 10, kDefaultConnections};
// KiB/s; 0 for no cap.
inline constexpr NumberRange kSpeedLimitRange{0, 10000000, 0};

// The Global Options dialog's controls: texts of its edit boxes and positions of its lists. A
// new record holds the controls' initial states.
struct GlobalOptions {
    std::string defaultLocalFolder;                            // DefaultFolder_txt
    std::string defaultRemoteFolder;                           // DefaultRemote_txt
    int protocol = 0;                                          // ProtocolType_cmbo: 0 is FTP
    std::string port = "21";                                   // DefaultPort_txt
    ConnectionChoice connection = ConnectionChoice::kPassive;  // ConnectionType_cmbo
    TransferChoice transfer = TransferChoice::kAuto;           // TransferType_cmbo
    Encryption encryption = Encryption::kPlain;                // Encryption_cmbo
    Charset charset = Charset::kAuto;                          // charsetCombo
    TransferChoices
        transfers;  // Retries_spin, Simultaneous_spin, DownloadLimit_spin, UploadLimit_spin
};

// Fills the global record from dataFolder/gc.dat. Without the file: protocol "FTP", PASSIVE,
// transfer "I", no default folders, port 21, plain FTP. A file that cannot be read or parsed is
// reported and gives those defaults as well. Values missing from a hand-edited file read as empty
// texts (a missing "ConnectionType" as PASSIVE, a missing "Encryption" as plain: the file is older
// than the choice); a "Port" that is not
// a port number is reported and leaves the port unset; an "Encryption" that names no choice is
// reported and taken as "Require explicit TLS", never as plain. A missing "CharacterSet" is Auto,
// and so is one that names no set (reported). A missing "Retries" is kDefaultRetries, and so is
// one outside kRetriesRange (reported); the other transfer numbers read the same way.
LoadReport LoadGlobalOptions(const std::filesystem::path& dataFolder, ConnectionDefaults& config);

// Sets the dialog's controls from gc.dat. Without the file, or when it cannot be read or parsed
// (reported), the record keeps what it holds. A "ProtocolType" that names no entry is reported and
// leaves the choice as it was; a "Port" that is not a number is taken as it is, and reported; the
// encryption and the retries read as LoadGlobalOptions reads them.
LoadReport LoadOptions(const std::filesystem::path& dataFolder, GlobalOptions& options);

// Writes a new gc.dat from the dialog's controls, replacing the old file whatever it holds.
Status SaveOptions(const std::filesystem::path& dataFolder, const GlobalOptions& options);

}  // namespace kovra
