#pragma once
// Where a floating panel of the remote list shows: below the column headers, so they stay
// readable; the permissions panel at the right edge, so the selected row's name stays in sight.

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace kovra::desktop {

inline void PlaceOverList(QWidget& panel, bool rightEdge) {
    constexpr int kMargin = 8;
    int top = kMargin;
    int width = panel.parentWidget() != nullptr ? panel.parentWidget()->width() : 0;
    if (auto* list = qobject_cast<QTreeView*>(panel.parentWidget())) {
        top += list->header()->isVisible() ? list->header()->height() : 0;
        width = list->width();
    }
    const int left = rightEdge ? std::max(kMargin, width - panel.width() - kMargin) : kMargin;
    panel.move(left, top);
}

}  // namespace kovra::desktop
