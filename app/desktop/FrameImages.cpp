#include "FrameImages.h"

#include <QString>

// The images are compiled into the static library; a static library's resources are registered
// only when asked for, since nothing else pulls their object file in.
static void RegisterImages() {
    Q_INIT_RESOURCE(images);
}

namespace kovra::desktop {
namespace {

void EnsureImages() {
    static const bool registered = (RegisterImages(), true);
    (void)registered;
}

}  // namespace

QIcon FrameIcon(int number) {
    if (number < 0 || number >= kFrameImageCount) {
        return {};
    }
    EnsureImages();
    return QIcon(QStringLiteral(":/images/%1.svg").arg(number, 2, 10, QLatin1Char('0')));
}

QIcon ApplicationIcon() {
    EnsureImages();
    return QIcon(QStringLiteral(":/kovra-ftp.svg"));
}

}  // namespace kovra::desktop
