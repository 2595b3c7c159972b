#pragma once
// The local page's drives box: the desktop, the computer, the mounted file systems, the document
// folders and the desktop's folders, with the shown folder as a chain of nested entries under its
// mount. Each entry carries its FolderInfo; its depth shows as an indent in the drop-down list.

#include <QComboBox>
#include <string>

#include "DrivesBoxEntries.h"

namespace kovra::desktop {

class DrivesBox : public QComboBox {
    Q_OBJECT

  public:
    // The item data role of an entry's depth.
    static constexpr int kIndentRole = Qt::UserRole + 1;

    explicit DrivesBox(QWidget* parent);

    // Fills the box for a shown path (specialFolder 0) or a special folder.
    void Build(const std::string& path, int specialFolder);
    // Selects, without a signal, the entry that names the listed folder: the special folder's
    // entry, else the plain entry of that path, unless the selected entry names it already.
    void SelectEntryFor(const std::string& folder, int specialFolder);
    FolderInfo InfoAt(int index) const;

    // The user's desktop, documents and public folders.
    static UserFolders CurrentUserFolders();
    // The path of a special folder; empty for the computer and for plain paths.
    static std::string SpecialFolderPath(int specialFolder);
};

// A path without the trailing slashes (the root stays "/").
std::string WithoutTrailingSlash(std::string path);

}  // namespace kovra::desktop

Q_DECLARE_METATYPE(kovra::desktop::FolderInfo)
