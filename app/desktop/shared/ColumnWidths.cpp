#include "shared/ColumnWidths.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <memory>

#include "LocalEntries.h"
#include "common/SizeText.h"
#include "local/LocalListModel.h"

namespace kovra::desktop {
namespace {

constexpr int kSizeDigits = 13;

// Tells the header's resizes while a mouse button is down on it: only then does the user drag.
class UserWidthFilter final : public QObject {
  public:
    UserWidthFilter(QHeaderView* header, std::function<void(int, int)> set)
        : QObject(header), set_(std::move(set)) {
        header->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
            if (dragging_ && width > 0) {
                set_(column, width);
            }
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                dragging_ = true;
                break;
            case QEvent::MouseButtonRelease:
                dragging_ = false;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(int, int)> set_;
    bool dragging_ = false;
};

}  // namespace

QStringList SizeSamples() {
    QStringList samples;
    for (char digit = '1'; digit <= '9'; ++digit) {
        const std::int64_t kilobytes = std::stoll(std::string(kSizeDigits, digit));
        samples << QString::fromStdString(SizeText(kilobytes * 1024))
                << QString::fromStdString(LocalSizeText(kilobytes * 1024));
    }
    return samples;
}

// A late day and hour in every month, in the afternoon and the morning (some locales name them).
QStringList LocalTimeSamples() {
    QStringList samples;
    for (int month = 1; month <= 12; ++month) {
        for (const QTime time : {QTime(20, 58, 58), QTime(10, 58, 58)}) {
            samples << LocalModifiedText(QDateTime(QDate(2028, month, 28), time));
        }
    }
    return samples;
}

QStringList RemoteTimeSamples() {
    QStringList samples;
    for (const char* month :
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {
        samples << QString("%1 28 20:58").arg(month) << QString("%1 28 2028").arg(month);
    }
    return samples;
}

QStringList AttribsSamples() {
    return {"drwxrwxrwx+", "-rwsrwsrwt+", "lrwxrwxrwx+"};
}

QStringList AccountSamples() {
    return {"webmaster", "www-data", "ftpusers"};
}

QStringList RemoteNameSamples() {
    return {"kovra-ftp-1.2-source.tar.gz"};
}

QStringList LocalNameSamples() {
    return {"notes on the server.txt"};
}

int FittingWidth(const QTreeView& view, int column, const QStringList& samples, bool decorated) {
    // Fractions of a pixel count: a text a fraction wider than its room is cut short.
    const QFontMetricsF metrics(view.font());
    // The margins the item views' style leaves on each side of a cell's text and of its image.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int text = 0;
    for (const QString& sample : samples) {
        text = std::max(text, static_cast<int>(std::ceil(metrics.horizontalAdvance(sample))));
    }
    int width = text + 2 * margin;
    if (decorated) {
        width += view.iconSize().width() + 2 * margin;
    }
    return std::max(width, view.header()->sectionSizeHint(column));
}

void WatchUserWidths(QHeaderView* header, std::function<void(int, int)> set) {
    new UserWidthFilter(header, std::move(set));
}

}  // namespace kovra::desktop
