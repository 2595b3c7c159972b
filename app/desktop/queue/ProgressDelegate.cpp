/*
 * Draws the queue's progress column in three layers: paint has the style fill the cell's
 * background and selection with the text taken out, paints the bar over that from the model's bar
 * percentage, then draws the saved text centred on top. PaintBar works one pixel column at a time
 * inside the area that ProgressBarArea keeps in the cell, and ProgressBarColumn gives each column
 * its colour or none.
 */
#include "queue/ProgressDelegate.h"

#include <QApplication>
#include <QPainter>

#include "ProgressBarRule.h"
#include "queue/QueueModel.h"

namespace kovra::desktop {

void ProgressDelegate::PaintBar(QPainter* painter, const QRect& cell, int percent) {
    const BarArea area = ProgressBarArea(cell.width(), cell.height());
    const int width = area.Width();
    const int height = area.Height();
    // A cell too small to hold any bar area leaves nothing to paint.
    if (width <= 0 || height <= 0) {
        return;
    }
    painter->save();
    // Antialiasing is off so that each one-pixel column fills whole pixels and does not blend into
    // its neighbours.
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int x = 0; x < width; ++x) {
        // A column with no colour is left alone, so the background shows through it.
        if (const std::optional<BarColour> colour = ProgressBarColumn(width, percent, x)) {
            painter->fillRect(QRect(cell.left() + area.left + x, cell.top() + area.top, 1, height),
                              QColor(colour->red, colour->green, colour->blue));
        }
    }
    painter->restore();
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The text is kept and cleared so that the style does not draw it under the bar; it is drawn
    // last, over the bar.
    const QString text = opt.text;
    // Background (and selection) first, the bar over it, the text last.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // The bar reads kBarPercentRole, not the shown percentage, so an empty file gets an empty bar
    // whatever its text says.
    PaintBar(painter, opt.rect, index.data(QueueModel::kBarPercentRole).toInt());
    if (!text.isEmpty()) {
        painter->save();
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        // The text is inset 4 pixels on each side, so it stays clear of the cell's edges.
        painter->drawText(opt.rect.adjusted(4, 0, -4, 0), Qt::AlignCenter, text);
        painter->restore();
    }
}

}  // namespace kovra::desktop
