#pragma once
// Opening a settings file that is a list under one document element (sites.dat, qc.dat) for
// reading or for a change.

#include <filesystem>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "settings/XmlDocument.h"

namespace kovra {

// A missing file gives a new document holding just the document element rootName. An existing
// file is loaded; one that cannot be read or parsed, or whose document element has another name,
// gives an error, and the caller must then write nothing.
Status OpenStoreDocument(const std::filesystem::path& path, std::string_view rootName,
                         XmlDocument& doc);

// The children of the document element named entryName, in document order. Other elements a
// hand edit may have left there are passed over (and kept in the file).
std::vector<XmlElement> StoreEntries(const XmlDocument& doc, std::string_view entryName);

}  // namespace kovra
