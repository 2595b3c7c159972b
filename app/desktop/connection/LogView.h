#pragma once
// A connection's log: read-only lines, black for the client's own lines, blue for the server's
// replies, red for failures, always scrolled to the last line.

#include <QPlainTextEdit>
#include <string>

#include "core/LogColour.h"

namespace kovra::desktop {

class LogView : public QPlainTextEdit {
    Q_OBJECT

  public:
    // The oldest lines go past this many, so a long session's log stays bounded in memory.
    static constexpr int kMaxLines = 20000;

    explicit LogView(QWidget* parent = nullptr);
    // colour: 1 blue, 2 red, anything else black.
    void AppendLine(const std::string& text, LogColour colour);
    // The colour a line was shown in (for the tests and the accessible description).
    QColor LineColour(int line) const;
};

}  // namespace kovra::desktop
