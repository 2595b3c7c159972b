#pragma once
// Paints the queue's progress cells: the cell's background, then the bar (ProgressBarRule says
// which pixel gets which colour), then the percentage text over it.

#include <QStyledItemDelegate>

namespace kovra::desktop {

class ProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The bar alone, for a cell at rect; percent is how far it reaches.
    static void PaintBar(QPainter* painter, const QRect& cell, int percent);
};

}  // namespace kovra::desktop
