#include "FrameImages.h"

#include <QString>

namespace kovra::desktop {

QIcon FrameIcon(int number) {
    if (number < 0 || number >= kFrameImageCount) {
        return {};
    }
    return QIcon(QStringLiteral(":/images/%1.svg").arg(number, 2, 10, QLatin1Char('0')));
}

QIcon ApplicationIcon() {
    return QIcon(QStringLiteral(":/kovra-ftp.svg"));
}

}  // namespace kovra::desktop
