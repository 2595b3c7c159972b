#pragma once
// What a terminal shows of text the program did not write itself (remote names, reply texts): a
// name holding ESC [31m must not change the user's terminal. Control characters become "?", as
// ls shows them; line ends and tabs, which the program writes itself, pass.

#include <streambuf>
#include <string>
#include <string_view>

namespace kovra::cli {

// The text with C0 controls other than LF and TAB, DEL, and UTF-8 encoded C1 controls (U+0080 to
// U+009F) each shown as one "?".
std::string TerminalSafe(std::string_view text);

// A stream buffer that writes through to another one, filtered as TerminalSafe says.
class TerminalFilter : public std::streambuf {
  public:
    explicit TerminalFilter(std::streambuf* target) : target_(target) {}
    ~TerminalFilter() override { sync(); }
    TerminalFilter(const TerminalFilter&) = delete;
    TerminalFilter& operator=(const TerminalFilter&) = delete;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool Put(char c);

    std::streambuf* target_;
    bool pendingC2_ = false;  // a 0xC2 byte waits to see whether a C1 control follows
};

}  // namespace kovra::cli
