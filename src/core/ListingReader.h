#pragma once
// Reads a whole LIST listing, line by line, into entries. Some layouts need more than one line for
// an entry (a VMS entry wraps when its name is long) and some open with lines that say which
// layout follows (MVS headers); the reader keeps that state. A line that fits no layout is
// skipped and counted, so that a listing can say how many of its lines it could not read.

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/RemoteEntry.h"

namespace kovra {

class ListingReader {
  public:
    using EntryFn = std::function<void(RemoteEntry&&)>;

    // One line as the server sent it (a trailing line end is ignored). Its entry goes to out,
    // maybe only when a later line or Finish shows that it is complete.
    void Feed(std::string_view line, const EntryFn& out);
    // After the last line: gives out what is still held back.
    void Finish(const EntryFn& out);
    // Lines that fit no layout. Blank lines, totals, headers, "." and ".." are not counted.
    std::size_t Skipped() const { return skipped_; }

  private:
    std::size_t skipped_ = 0;
};

}  // namespace kovra
