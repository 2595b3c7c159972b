#pragma once
// Reads a whole LIST listing, line by line, into entries. Some layouts need more than one line for
// an entry (a VMS entry wraps when its name is long) and some open with lines that say which
// layout follows (MVS headers); the reader keeps that state. A line that fits no layout is
// skipped and counted, so that a listing can say how many of its lines it could not read.
//
// Each line is tried first against the layout that read the line before it, so a listing of one
// layout costs one reader a line. A wrapped VMS entry waits for one line at most.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/RemoteEntry.h"
#include "core/listing/ListingLayouts.h"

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
    // A line's reading by the MVS member readers (under a member header) or the layouts.
    listing::LineReading Read(std::string_view line);
    void ReadLine(std::string_view line, const EntryFn& out);
    void ReleaseHeld(const EntryFn& out);

    std::size_t skipped_ = 0;
    std::size_t lastLayout_ = 0;  // index into listing::kLayouts
    listing::Header mvsHeader_ = listing::Header::kNone;
    // A VMS name alone on its line, waiting for the line with the rest of its entry.
    bool holding_ = false;
    std::string held_;
    std::string joined_;  // the held name and the next line, reused from line to line
};

}  // namespace kovra
