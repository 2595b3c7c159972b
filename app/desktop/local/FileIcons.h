#pragma once
// Icons for remote and local rows from the desktop's icon provider, looked up once per kind and
// extension: a listing of 100 000 rows asks the provider a handful of times, not 100 000.

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QString>

namespace kovra::desktop {

class FileIcons {
  public:
    QIcon Folder();
    // The icon for a file of that name (by its extension; the file need not exist).
    QIcon File(const QString& name);
    // A folder's icon, or a file's by its name's extension.
    QIcon Entry(bool folder, const QString& name) { return folder ? Folder() : File(name); }

  private:
    QFileIconProvider provider_;
    QIcon folder_;
    QHash<QString, QIcon> byExtension_;
};

}  // namespace kovra::desktop
