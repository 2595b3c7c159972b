/*
 * A read-only plain text view capped at kMaxLines blocks. AppendLine adds exactly one block per
 * call, in a single colour, and scrolls to the end. LineColour reads that colour back from the
 * block's first fragment.
 */
#include "connection/LogView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "core/LogColour.h"

namespace kovra::desktop {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Once the count passes kMaxLines, the oldest blocks are dropped and line numbers shift down.
    setMaximumBlockCount(kMaxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Black, blue and red lines need a light page whatever the desktop's colours.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
}

void LogView::AppendLine(const std::string& text, LogColour colour) {
    QTextCharFormat format;
    switch (colour) {
        case LogColour::kBlue:
            format.setForeground(QColor(Qt::blue));
            break;
        case LogColour::kRed:
            format.setForeground(QColor(Qt::red));
            break;
        default:
            format.setForeground(QColor(Qt::black));
            break;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the document's existing empty block and each later one into a new
    // block, so line n is block n. After three appends the lines are blocks 0 to 2.
    if (!document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(QString::fromStdString(text), format);
    // The view is scrolled to the bottom after every append, even if the user had scrolled up.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QColor LogView::LineColour(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    // A line past the end, or an empty line, gives an invalid QColor.
    if (!block.isValid() || block.begin().atEnd()) {
        return {};
    }
    // The first fragment is enough, since each line is inserted with a single format.
    return block.begin().fragment().charFormat().foreground().color();
}

}  // namespace kovra::desktop
