#pragma once
// The XML document the settings files are kept in (sites.dat, gc.dat, qc.dat): load a whole file,
// get or add the document element, save the whole document. Saving replaces the file atomically
// (see AtomicFile.h). Files are written as UTF-8 with an XML declaration and no indentation.

#include <filesystem>

#include <pugixml.hpp>

#include "common/Status.h"
#include "settings/XmlElement.h"

namespace kovra {

class XmlDocument {
  public:
    XmlDocument() = default;  // empty, without a document element
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses the whole file, replacing this document's content. A file that cannot be read or is
    // not well-formed gives an error naming the file, the place (line and column) and the
    // parser's reason; the document is then empty.
    Status Load(const std::filesystem::path& path);
    Status Save(const std::filesystem::path& path) const;

    XmlElement DocumentElement() const;
    // Adds the document element to a document that has none; no element when it already has one.
    XmlElement AddDocumentElement(std::string_view name);

  private:
    pugi::xml_document doc_;
};

}  // namespace kovra
