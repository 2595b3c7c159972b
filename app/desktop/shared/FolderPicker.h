#pragma once
// The folder picker of the site and options dialogs: folders of the file system only.

#include <QString>
#include <optional>

class QWidget;

namespace kovra::desktop {

inline constexpr char kFolderPickerTitle[] = "Please select a folder:";

// The chosen folder's full path; nothing when the user cancels. Starts in start when it is an
// existing folder, otherwise in the home folder.
std::optional<QString> PickFolder(QWidget* parent, const QString& start);

}  // namespace kovra::desktop
