#pragma once
// Icons for remote rows from the desktop's icon provider, looked up once per kind and extension:
// a listing of 100 000 rows asks the provider a handful of times, not 100 000.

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

  private:
    QFileIconProvider provider_;
    QIcon folder_;
    QHash<QString, QIcon> byExtension_;
};

}  // namespace kovra::desktop
