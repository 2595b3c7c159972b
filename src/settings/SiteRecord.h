#pragma once
// One stored site (a node of the site manager tree): a stored site's values as texts, the password
// already decrypted. The tree's root carries a record with every field empty; a node is a site
// exactly when its ID is not empty.

#include <string>

namespace kovra {

struct SiteRecord {
    std::string id;
    std::string label;
    std::string host;
    std::string port;
    std::string username;
    std::string password;
    std::string comments;
    std::string protocolType;
    std::string connectionType;
    std::string transferType;
    std::string defaultRemoteFolder;
    std::string defaultLocalFolder;
    std::string authenticationType;
    std::string encryption;  // empty in a site stored before sites had the choice: plain
    std::string charset;     // a CharsetName; empty in a site stored before the choice: Auto
    std::string keyFile;     // the SFTP login's private key; empty: none

    bool IsSite() const { return !id.empty(); }
    bool operator==(const SiteRecord&) const = default;
};

}  // namespace kovra
