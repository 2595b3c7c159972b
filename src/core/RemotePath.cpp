/*
 * Builds remote paths, with "/" as the only separator that is added or recognised.
 */
#include "core/RemotePath.h"

#include <algorithm>

namespace kovra {

std::string RemoteChild(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash: "/" and "a" give "/a", and "/pub" and "a" give "/pub/a".
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string JoinRemotePath(const std::string& folder, const std::string& rest) {
    if (rest.empty()) {
        return folder;
    }
    if (rest[0] == '/') {
        return rest;
    }
    return RemoteChild(folder, rest);
}

std::string TypedFolderPath(std::string typed) {
    std::replace(typed.begin(), typed.end(), '\\', '/');
    return typed;
}

}  // namespace kovra
