#pragma once
// A window's list of rows as a worker may read it: only on the user-interface thread, in one step
// (WindowTargets::Call), so the worker works from a copy that later changes to the list leave
// alone.

#include <string>
#include <vector>

namespace kovra {

struct RowSnapshot {
    bool selected = false;
    std::string name;  // the "File Name" column: the name as shown (UTF-8)
    // Remote rows: the server's bytes for the name, when they differ from name (another character
    // set); empty otherwise.
    std::string remoteName;
    std::string attributes;  // the "Attribs" column; 'd' first marks a folder
    std::string sizeText;    // the byte-count column, as listed
    std::string path;        // local rows: the full local path
    bool IsFolder() const { return !attributes.empty() && attributes[0] == 'd'; }
    // The name as commands about a remote row send it.
    const std::string& RemoteName() const { return remoteName.empty() ? name : remoteName; }
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    // Every row in list order. Called on the user-interface thread only.
    virtual std::vector<RowSnapshot> Rows() const = 0;
};

}  // namespace kovra
