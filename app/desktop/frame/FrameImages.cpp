#include "frame/FrameImages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <array>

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

// Each image is read from its drawing once: views ask for them for every row they paint. The
// icons live as long as the application, which owns the cache.
class ImageCache : public QObject {
  public:
    explicit ImageCache(QObject* application) : QObject(application) {}
    std::array<QIcon, kFrameImageCount> icons;
};

QIcon& Cached(int number) {
    static QPointer<ImageCache> cache;
    if (cache == nullptr) {
        cache = new ImageCache(QCoreApplication::instance());
    }
    return cache->icons[static_cast<std::size_t>(number)];
}

}  // namespace

QIcon FrameIcon(int number) {
    if (number < 0 || number >= kFrameImageCount) {
        return {};
    }
    QIcon& icon = Cached(number);
    if (icon.isNull()) {
        EnsureImages();
        icon = QIcon(QStringLiteral(":/images/%1.svg").arg(number, 2, 10, QLatin1Char('0')));
    }
    return icon;
}

QIcon ApplicationIcon() {
    EnsureImages();
    return QIcon(QStringLiteral(":/kovra-ftp.svg"));
}

}  // namespace kovra::desktop
