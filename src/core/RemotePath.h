#pragma once
// Remote paths as the commands carry them: "/" separates folders; a "\" in a listed or local name
// is an ordinary character of that name.

#include <string>

namespace kovra {

// The remote path of a name in a folder.
std::string RemoteChild(const std::string& folder, const std::string& name);
// rest below folder; rest itself when it starts with "/".
std::string JoinRemotePath(const std::string& folder, const std::string& rest);
// A folder path the user typed, with every "\" taken as the "/" that separates folders.
std::string TypedFolderPath(std::string typed);

}  // namespace kovra
