#pragma once
// Command lines as the test servers read them off a control connection.

#include <cstddef>
#include <string>

namespace kovra::test {

// Takes one line, without its CR LF (or bare LF), off the front of buffer; false when no whole
// line is there yet.
inline bool TakeLine(std::string* buffer, std::string* line) {
    const std::size_t end = buffer->find('\n');
    if (end == std::string::npos) {
        return false;
    }
    *line = buffer->substr(0, end);
    buffer->erase(0, end + 1);
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return true;
}

}  // namespace kovra::test
