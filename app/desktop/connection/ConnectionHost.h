#pragma once
// What a connection window asks of the main window: the list of open connection windows (for its
// tab strip), the transfer requests, remembering a quick connection, the trusted certificates and
// host keys,
// the remote list's column widths the user set, and its own closing.

#include <optional>
#include <string>
#include <vector>

#include "common/Status.h"
#include "core/RowSource.h"
#include "transfer/TransferRoute.h"

namespace kovra::desktop {

class ConnectionWindow;

struct ConnectionEntry {
    std::string id;
    ConnectionWindow* window = nullptr;  // owned by the frame's window area
};

class ConnectionHost {
  public:
    virtual ~ConnectionHost() = default;
    // The open connection windows in the order they were opened.
    virtual const std::vector<ConnectionEntry>& ConnectionWindows() const = 0;
    virtual void BringToFront(ConnectionWindow* window) = 0;
    virtual void RememberConnection(const std::string& id) = 0;
    virtual void ChildClosed(const std::string& id) = 0;
    // A window's connection opened or closed: the frame's toolbar follows.
    virtual void ConnectionStateChanged() = 0;
    // The folder the local list shows: where a download goes.
    virtual std::string CurrentLocalFolder() const = 0;
    virtual void Download(const std::vector<RowSnapshot>& rows, const TransferRoute& request) = 0;
    virtual void Upload(const std::vector<RowSnapshot>& rows, const TransferRoute& request) = 0;
    // The local list's rows (for a drop of local rows on a remote list).
    virtual std::vector<RowSnapshot> LocalRows() const = 0;
    // The certificate fingerprint always trusted for this server, and trusting one from now on.
    virtual Result<std::optional<std::string>> StoredTrust(const std::string& host,
                                                           int port) const = 0;
    virtual Status TrustAlways(const std::string& host, int port,
                               const std::string& fingerprint) = 0;
    // Trusts an SSH host key from now on: its known_hosts line joins the data folder's
    // known_hosts, which every SFTP connection reads.
    virtual Status TrustHostKeyAlways(const std::string& knownHostsEntry) = 0;
    // The widths the user gave the remote lists' columns (0: none), and one the user just set:
    // every window opened later takes them.
    virtual const std::vector<int>& RemoteColumnWidths() const = 0;
    virtual void RemoteColumnWidthSet(int column, int width) = 0;
};

}  // namespace kovra::desktop
