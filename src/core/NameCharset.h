#pragma once
// Names between a server's character set and the UTF-8 that windows, the command line and local
// file names use. A listing's names stay the server's exact bytes for every command about them;
// what is shown (and names a downloaded file) is their UTF-8 form. A name the user types, or a
// local file's name on its way up, goes the other way before it is sent.
//
// One converter per session and thread: iconv keeps state in its handles, so a converter is never
// shared between threads. Each conversion is linear in the name's length; a server's long or
// broken names cost no more than their bytes.

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/Charset.h"
#include "core/RemoteEntry.h"

namespace kovra {

// One iconv conversion, closed with the object.
class IconvHandle {
  public:
    IconvHandle() = default;
    // Nothing is open (Valid() is false) when iconv does not know one of the sets.
    IconvHandle(const char* to, const char* from);
    ~IconvHandle();
    IconvHandle(IconvHandle&& other) noexcept;
    IconvHandle& operator=(IconvHandle&& other) noexcept;
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool Valid() const;
    iconv_t Get() const { return handle_; }

  private:
    iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

class NameCharset {
  public:
    explicit NameCharset(Charset charset = Charset::kAuto);

    Charset Set() const { return charset_; }

    // The name as shown, in UTF-8. Bytes that do not convert each show as U+FFFD; the name's own
    // bytes stay what commands send.
    std::string ToShown(std::string_view serverBytes);
    // The text (UTF-8) as the server's set writes it; nothing when one of its characters has no
    // form there. Under Auto and UTF-8 the text goes as it is.
    std::optional<std::string> ToServer(std::string_view text);
    // Gives the entry its shown name: left empty when it is the name itself, as it is for most
    // names, so a large listing does not hold every name twice.
    void ShowName(RemoteEntry& entry);

  private:
    // Whether the name shows as its own bytes (no conversion needed).
    bool ShowsAsItIs(std::string_view serverBytes) const;

    Charset charset_;
    IconvHandle toShown_;   // the set (Auto: its fallback) to UTF-8
    IconvHandle toServer_;  // UTF-8 to the set; not open under Auto and UTF-8
};

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool ValidUtf8(std::string_view bytes);

// Why a typed name was not sent: it has a character the server's set cannot write.
std::string NoFormText(std::string_view name, Charset charset);

}  // namespace kovra
