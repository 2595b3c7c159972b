/*
 * Opens settings documents that are lists under one named document element and picks out their
 * entries. OpenStoreDocument yields a document ready to read or change, and StoreEntries then
 * filters the document element's children by name.
 */
#include "settings/StoreDocument.h"

#include <string>

#include "settings/AtomicFile.h"

namespace kovra {

Status OpenStoreDocument(const std::filesystem::path& path, std::string_view rootName,
                         XmlDocument& doc) {
    // A missing file is not an error: the caller gets a new document holding only the root, so a
    // first change can still be saved.
    if (!PathExists(path)) {
        doc.AddDocumentElement(rootName);
        return {};
    }
    if (Status loaded = doc.Load(path); !loaded.Ok()) {
        return loaded;
    }
    const std::string name = doc.DocumentElement().Name();
    if (name != rootName) {
        // Another settings file under this name (say a copied gc.dat): changing it would lose it.
        return Status::Error(path.string() + ": the document element is \"" + name + "\", not \"" +
                             std::string(rootName) + "\"");
    }
    return {};
}

std::vector<XmlElement> StoreEntries(const XmlDocument& doc, std::string_view entryName) {
    std::vector<XmlElement> entries;
    for (const XmlElement& child : doc.DocumentElement().Children()) {
        if (child.Name() == entryName) {
            entries.push_back(child);
        }
    }
    return entries;
}

}  // namespace kovra
