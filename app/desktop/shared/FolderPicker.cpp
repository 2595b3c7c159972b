#include "shared/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kovra::desktop {

std::optional<QString> PickFolder(QWidget* parent, const QString& start) {
    const QString from = !start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, kFolderPickerTitle, from,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
}

}  // namespace kovra::desktop
