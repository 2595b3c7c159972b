#include "local/FileIcons.h"

#include <QFileInfo>

namespace kovra::desktop {

QIcon FileIcons::Folder() {
    if (folder_.isNull()) {
        folder_ = provider_.icon(QFileIconProvider::Folder);
    }
    return folder_;
}

QIcon FileIcons::File(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    auto it = byExtension_.find(extension);
    if (it == byExtension_.end()) {
        // A name of the extension alone, so no file that happens to exist here decides the icon.
        QIcon icon = provider_.icon(QFileInfo(QStringLiteral("/nonexistent/file.") + extension));
        if (icon.isNull()) {
            icon = provider_.icon(QFileIconProvider::File);
        }
        it = byExtension_.insert(extension, icon);
    }
    return *it;
}

}  // namespace kovra::desktop
