#pragma once
// Remote paths as the commands carry them: "/" separates folders; a "\" is an ordinary character
// of a name.

#include <string>

namespace kovra {

// The remote path of a name in a folder.
std::string RemoteChild(const std::string& folder, const std::string& name);
// rest below folder; rest itself when it starts with "/".
std::string JoinRemotePath(const std::string& folder, const std::string& rest);

}  // namespace kovra
