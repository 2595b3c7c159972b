#pragma once
// A window's list of rows as a worker may read it: only on the user-interface thread, in one step
// (WindowTargets::Call), so the worker works from a copy that later changes to the list leave
// alone.

#include <string>
#include <vector>

namespace kovra {

struct RowSnapshot {
    bool selected = false;
    std::string name;        // the "File Name" column
    std::string attributes;  // the "Attribs" column; 'd' first marks a folder
    std::string sizeText;    // the byte-count column, as listed
    std::string path;        // local rows: the full local path
    bool IsFolder() const { return !attributes.empty() && attributes[0] == 'd'; }
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    // Every row in list order. Called on the user-interface thread only.
    virtual std::vector<RowSnapshot> Rows() const = 0;
};

}  // namespace kovra
