/*
 * Replaces control characters bound for a terminal with "?": TerminalSafe runs text through a
 * TerminalFilter into a string, and overflow, xsputn and sync all go through Put, which holds back
 * a 0xC2 byte until the next byte shows whether the pair is a C1 control.
 */
#include "TerminalFilter.h"

#include <sstream>

namespace kovra::cli {
namespace {

bool IsC0OrDel(unsigned char c) {
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::ostringstream shown;
    {
        // The inner scope destroys the filter first; its sync writes out a held 0xC2 before the
        // string is taken.
        TerminalFilter filter(shown.rdbuf());
        filter.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return shown.str();
}

bool TerminalFilter::Put(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (pendingC2_) {
        pendingC2_ = false;
        // A byte from 0x80 to 0x9F after 0xC2 completes U+0080 to U+009F, so the whole pair
        // becomes one "?".
        if ((c & 0xe0) == 0x80) {
            return target_->sputc('?') != traits_type::eof();
        }
        if (target_->sputc(static_cast<char>(0xc2)) == traits_type::eof()) {
            return false;
        }
    }
    if (c == 0xc2) {
        pendingC2_ = true;
        return true;
    }
    return target_->sputc(IsC0OrDel(c) ? '?' : ch) != traits_type::eof();
}

TerminalFilter::int_type TerminalFilter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize TerminalFilter::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) {
        if (!Put(s[i])) {
            return i;
        }
    }
    return n;
}

int TerminalFilter::sync() {
    if (pendingC2_) {
        pendingC2_ = false;  // a lone lead byte: nothing followed that could make a control
        target_->sputc(static_cast<char>(0xc2));
    }
    return target_->pubsync();
}

}  // namespace kovra::cli
