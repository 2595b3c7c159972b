#pragma once
// Remote paths as the commands carry them: "/" separates folders, and a name holding "\" (as a
// window may give it) is sent with "/" instead.

#include <string>

namespace kovra {

// The remote path of a name in a folder.
std::string RemoteChild(const std::string& folder, const std::string& name);
// rest below folder; rest itself when it starts with "/".
std::string JoinRemotePath(const std::string& folder, const std::string& rest);
// The path with every "\" turned into "/".
std::string ForwardSlashes(std::string path);

}  // namespace kovra
