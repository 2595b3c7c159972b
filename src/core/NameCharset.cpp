#include "core/NameCharset.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kovra {
namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the valid UTF-8 sequence at the start of bytes; 0 when none starts there.
std::size_t SequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, narrowed against overlong forms,
    unsigned char high = 0xBF;  // surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The bytes with every byte that starts no valid sequence replaced by U+FFFD.
std::string RepairedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    while (!bytes.empty()) {
        const std::size_t length = SequenceLength(bytes);
        if (length == 0) {
            out += kReplacement;
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

// Converts in through the handle. A byte that starts no convertible character becomes U+FFFD
// when replace is set, and ends the conversion with nothing otherwise. Every round of the loop
// takes at least one byte of in or doubles the room for the output, so it ends.
std::optional<std::string> Convert(const IconvHandle& handle, std::string_view in, bool replace) {
    if (!handle.Valid()) {
        if (!replace) {
            return std::nullopt;
        }
        std::string shown;
        for (char c : in) {
            if (static_cast<unsigned char>(c) < 0x80) {
                shown += c;
            } else {
                shown += kReplacement;
            }
        }
        return shown;
    }
    iconv_t cd = handle.Get();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    // Four bytes out per byte in holds any of the offered sets' characters in UTF-8 and back.
    std::string out(in.size() * 4 + 16, '\0');
    std::size_t used = 0;
    char* inPtr = const_cast<char*>(in.data());  // iconv's interface; it does not write there
    std::size_t inLeft = in.size();
    auto room = [&](std::size_t wanted) {
        while (out.size() - used < wanted) {
            out.resize(out.size() * 2);
        }
    };
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        used = static_cast<std::size_t>(outPtr - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (error == E2BIG) {
            room(out.size() - used + 16);
            continue;
        }
        // EILSEQ or EINVAL: no character starts here (or the name ends inside one).
        if (!replace) {
            return std::nullopt;
        }
        room(kReplacement.size());
        out.replace(used, kReplacement.size(), kReplacement);
        used += kReplacement.size();
        ++inPtr;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A set with shift states ends in its initial one.
    room(16);
    char* outPtr = out.data() + used;
    std::size_t outLeft = out.size() - used;
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

IconvHandle::IconvHandle(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}

IconvHandle::~IconvHandle() {
    if (Valid()) {
        ::iconv_close(handle_);
    }
}

IconvHandle::IconvHandle(IconvHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
    if (this != &other) {
        if (Valid()) {
            ::iconv_close(handle_);
        }
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}

bool IconvHandle::Valid() const {
    return handle_ != kClosed;
}

NameCharset::NameCharset(Charset charset) : charset_(charset) {
    if (charset_ == Charset::kUtf8) {
        return;  // checked and repaired here, without iconv
    }
    toShown_ = IconvHandle("UTF-8", IconvName(charset_));
    if (charset_ != Charset::kAuto) {
        toServer_ = IconvHandle(IconvName(charset_), "UTF-8");
    }
}

bool NameCharset::ShowsAsItIs(std::string_view serverBytes) const {
    // Every offered set writes the ASCII range as ASCII.
    if (Ascii(serverBytes)) {
        return true;
    }
    return (charset_ == Charset::kAuto || charset_ == Charset::kUtf8) && ValidUtf8(serverBytes);
}

std::string NameCharset::ToShown(std::string_view serverBytes) {
    if (ShowsAsItIs(serverBytes)) {
        return std::string(serverBytes);
    }
    if (charset_ == Charset::kUtf8) {
        return RepairedUtf8(serverBytes);
    }
    return Convert(toShown_, serverBytes, true).value_or(std::string());
}

std::optional<std::string> NameCharset::ToServer(std::string_view text) {
    if (charset_ == Charset::kAuto || charset_ == Charset::kUtf8 || Ascii(text)) {
        return std::string(text);
    }
    return Convert(toServer_, text, false);
}

void NameCharset::ShowName(RemoteEntry& entry) {
    if (ShowsAsItIs(entry.name)) {
        entry.shownName.clear();
        return;
    }
    entry.shownName = ToShown(entry.name);
    if (entry.shownName == entry.name) {
        entry.shownName.clear();
    }
}

bool ValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = SequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string NoFormText(std::string_view name, Charset charset) {
    return "\"" + std::string(name) + "\" cannot be written in the server's character set (" +
           std::string(CharsetName(charset)) + "); nothing was sent.";
}

}  // namespace kovra
