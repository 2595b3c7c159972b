#pragma once
// The transfer requests that had not ended, in queue.dat, so that after a crash or a close they
// can be offered again. The file is written whole from the list in memory each time; it is never
// read back to be changed, so the saved list is exactly the caller's.
//
// Layout: a "queue" document element, and one "request" element per request, in list order, with
// the child elements Direction ("Download" or "Upload"), Host, Port, User, Password (encrypted with
// the exchange key), DataMode ("PASSIVE" or "ACTIVE"), TransferMode ("I" or "A"), Encryption (the
// texts sites.dat uses), Fingerprint, StartFolder, CharacterSet (a CharsetName), ProtocolType
// (the texts sites.dat uses; a request stored without it is FTP), KeyFile and KnownHostsFile (an
// SFTP login's files), LocalFolder, RemoteFolder, and one "item" element per top-level item with
// Name, LocalPath, RemotePath, Folder ("1" or "0") and Size (decimal bytes).
//
// Names and paths (Name, LocalPath, RemotePath, LocalFolder, RemoteFolder, StartFolder, KeyFile,
// KnownHostsFile) are always
// stored as the Base64 of their bytes: a server's names may be in any character set and hold bytes
// that XML cannot carry (control characters, invalid UTF-8), and they must reach the server again
// exactly as it sent them.

#include <filesystem>
#include <vector>

#include "common/Status.h"
#include "settings/PasswordCipher.h"
#include "transfer/QueueRecords.h"
#include "transfer/TransferRoute.h"

namespace kovra {

inline constexpr char kQueueFileName[] = "queue.dat";

// One request that had not ended: its direction, where it goes and its top-level items as the
// request was made. An item's queue entry is not kept: a resumed request gets new entries.
struct PendingRequest {
    bool upload = false;
    TransferRoute route;
    std::vector<TransferItem> items;
};

// Replaces dataFolder/queue.dat with the list, atomically (see AtomicFile.h); an empty list
// removes the file, as a missing file means that nothing is pending. Passwords are encrypted with
// key and never written in the clear: one that cannot be encrypted fails the whole save (with
// kEncryptError) and leaves the old file as it is, as does a failed write.
Status SavePendingRequests(const std::filesystem::path& dataFolder,
                           const std::vector<PendingRequest>& requests, const ExchangeKey& key);

struct PendingRequests {
    std::vector<PendingRequest> requests;  // file order; every item's entry is kNoEntry
    LoadReport report;
};

// The requests of dataFolder/queue.dat; none without the file. A file that cannot be read or
// parsed, or whose document element is not "queue", fails the report, which gives the reason and
// the name the file is set aside under (queue.dat.damaged, see SetAsideFile) so that the next
// save starts a new file while the old one stays for a look.
//
// A request that cannot be used is left out with a warning naming it, and the others load: no
// host, a port that is not a port number, no items, an item without a name or a path, a size that
// is not a number, a folder mark other than "1" and "0", a direction, data mode, transfer mode or
// encryption that names none (a missing one included), a protocol that names none, or a name or
// path that is not Base64. An
// unknown character set reads as Auto, and a password that does not decrypt with key as the empty
// one, each with a warning.
PendingRequests LoadPendingRequests(const std::filesystem::path& dataFolder,
                                    const ExchangeKey& key);

}  // namespace kovra
