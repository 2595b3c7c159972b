#pragma once
// The fields of one node of the site manager tree: a stored site's values as texts, the password
// already decrypted. The tree's root carries a record with every field empty; a node is a site
// exactly when its ID is not empty.

#include <string>

namespace kovra {

struct TMyTreeNode {
    std::string ID;
    std::string Label;
    std::string Host;
    std::string Port;
    std::string Username;
    std::string Password;
    std::string Comments;
    std::string ProtocolType;
    std::string ConnectionType;
    std::string TransferType;
    std::string DefaultRemoteFolder;
    std::string DefaultLocalFolder;
    std::string AuthenticationType;
    std::string Encryption;  // empty in a site stored before sites had the choice: plain

    bool IsSite() const { return !ID.empty(); }
    bool operator==(const TMyTreeNode&) const = default;
};

}  // namespace kovra
