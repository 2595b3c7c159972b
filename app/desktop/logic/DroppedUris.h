#pragma once
// The local files a drop from another program names, from its text/uri-list: the exact bytes of
// each path, taken from the URI's percent-encoding, so that a name that is not valid UTF-8 is
// uploaded as the file it is and never as a look-alike.

#include <optional>
#include <string>
#include <vector>

namespace kovra::desktop {

// The paths of a text/uri-list (RFC 2483: one URI a line, CR LF or LF, "#" lines are comments).
// Every URI must name a local file ("file:/p", "file:///p" or "file://localhost/p"); nothing when
// one does not, when an escape is broken or decodes to a NUL byte, or when the list is empty.
std::optional<std::vector<std::string>> LocalPathsOfUriList(const std::string& uriList);

}  // namespace kovra::desktop
