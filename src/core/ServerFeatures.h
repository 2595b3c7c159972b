#pragma once
// What a server says it supports beyond RFC 959, from its FEAT reply (RFC 2389).

#include <string>
#include <vector>

namespace kovra {

struct ServerFeatures {
    bool epsv = false;        // EPSV (RFC 2428)
    bool mlst = false;        // MLST and MLSD (RFC 3659)
    bool utf8 = false;        // UTF8 (RFC 2640): names may be sent as UTF-8
    bool restStream = false;  // REST STREAM: a file can start at a byte
    bool size = false;        // SIZE (RFC 3659)
    // HASH (draft-bryan-ftp-hash): the algorithms offered, as spelled, the one chosen now first.
    std::vector<std::string> hashAlgorithms;
    // The older one-algorithm commands: XSHA256, XSHA1, XMD5, as listed.
    std::vector<std::string> hashCommands;
    // The facts MLST offers, as the server spelled them, without the '*' that marks the ones it
    // sends now.
    std::vector<std::string> mlstFacts;
};

// The features of a FEAT reply's lines, the first ("211-...") and last ("211 End") included.
// Names are read in any case; lines that name nothing are left alone.
ServerFeatures FeaturesOf(const std::vector<std::string>& replyLines);

// "OPTS MLST type;size;...;" asking for the facts a listing shows, of those the server offers;
// empty when it offers none of them.
std::string MlstOptionsCommand(const ServerFeatures& features);

}  // namespace kovra
