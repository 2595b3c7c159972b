#pragma once
// The folder picker of the site and options dialogs (folders of the file system only), and the
// site dialog's picker of an SSH key file.

#include <QString>
#include <optional>

class QWidget;

namespace kovra::desktop {

inline constexpr char kFolderPickerTitle[] = "Please select a folder:";

// The chosen folder's full path; nothing when the user cancels. Starts in start when it is an
// existing folder, otherwise in the home folder.
std::optional<QString> PickFolder(QWidget* parent, const QString& start);

inline constexpr char kKeyFilePickerTitle[] = "Please select a key file:";

// The chosen file's full path; nothing when the user cancels. Starts in the folder of start when
// it names a file there, otherwise in ~/.ssh when it exists, otherwise in the home folder. Hidden
// files are shown: keys live in a hidden folder.
std::optional<QString> PickKeyFile(QWidget* parent, const QString& start);

}  // namespace kovra::desktop
