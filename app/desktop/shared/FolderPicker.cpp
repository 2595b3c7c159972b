/*
 * Two modal pickers, both on Qt's own (non-native) file dialog: one for an existing folder and one
 * for an existing file such as an SSH key. Each picks a starting place from the caller's text.
 * Each returns nothing on cancel, and otherwise the absolute path with the platform's separators.
 */
#include "shared/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kovra::desktop {

std::optional<QString> PickFolder(QWidget* parent, const QString& start) {
    // An empty or non-folder start, such as a deleted folder, falls back to the home folder.
    const QString from = !start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, kFolderPickerTitle, from,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
}

std::optional<QString> PickKeyFile(QWidget* parent, const QString& start) {
    const QFileInfo given(start);
    const QString ssh = QDir::home().filePath(".ssh");
    QString from = QDir::homePath();
    // Only start's parent folder must exist; the dialog then opens at start's absolute path, file
    // name included.
    if (!start.isEmpty() && given.dir().exists()) {
        from = given.absoluteFilePath();
    } else if (QFileInfo(ssh).isDir()) {
        from = ssh;
    }
    QFileDialog dialog(parent, kKeyFilePickerTitle, from);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().front()).absoluteFilePath());
}

}  // namespace kovra::desktop
