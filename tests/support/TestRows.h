#pragma once
// Rows as a window hands them to the engine: selected, a folder or a file, with the size as
// listed and, for local rows, the full path.

#include <cstdint>
#include <string>

#include "core/RowSource.h"

namespace kovra::test {

inline RowSnapshot SelectedRow(const std::string& name, bool folder, std::int64_t size,
                               const std::string& path = "") {
    RowSnapshot r;
    r.selected = true;
    r.name = name;
    r.attributes = folder ? "drwxr-xr-x" : "-rw-r--r--";
    r.sizeText = std::to_string(size);
    r.path = path;
    return r;
}

}  // namespace kovra::test
