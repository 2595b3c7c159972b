/*
 * Reads listing lines through the layout readers while keeping the state that spans lines: the
 * layout that last matched, the current MVS header and a VMS name held back for its wrapped
 * details. Feed first tries to complete a held name with the next line, then ReadLine classifies
 * the line. Finish must run after the last line, or a held name is never given out.
 */
#include "core/ListingReader.h"

#include "core/listing/ListingFields.h"

namespace kovra {

using listing::Header;
using listing::LineKind;
using listing::LineReading;

LineReading ListingReader::Read(std::string_view line) {
    // Under an MVS member header the member readers get the first try; only when they give
    // kNoMatch do the general layouts see the line.
    if (mvsHeader_ == Header::kMvsMembers || mvsHeader_ == Header::kMvsLoadModules) {
        if (LineReading reading = listing::ReadMvsMemberNameLine(line, mvsHeader_);
            reading.kind != LineKind::kNoMatch) {
            return reading;
        }
    }
    if (LineReading reading = listing::kLayouts[lastLayout_](line);
        reading.kind != LineKind::kNoMatch) {
        return reading;
    }
    for (std::size_t i = 0; i < listing::kLayouts.size(); ++i) {
        if (i == lastLayout_) {
            continue;
        }
        if (LineReading reading = listing::kLayouts[i](line); reading.kind != LineKind::kNoMatch) {
            // Remembering the match makes that layout the first try for the next line.
            lastLayout_ = i;
            return reading;
        }
    }
    return {};
}

void ListingReader::ReleaseHeld(const EntryFn& out) {
    if (holding_) {
        holding_ = false;
        out(listing::VmsNameOnlyEntry(held_));
    }
}

void ListingReader::Feed(std::string_view line, const EntryFn& out) {
    line = listing::WithoutLineEnd(line);
    if (holding_) {
        // Only a line that starts with a blank can continue a held VMS name. The name, one space
        // and that line are joined and read as a single VMS line.
        if (!line.empty() && listing::IsBlank(line.front())) {
            joined_.assign(held_).append(" ").append(line);
            if (LineReading reading = listing::ReadVmsLine(joined_);
                reading.kind == LineKind::kEntry) {
                holding_ = false;
                out(std::move(reading.entry));
                return;
            }
        }
        // The details never came: the name alone is still an entry of the folder.
        ReleaseHeld(out);
    }
    // A line that did not complete the held name is read on its own, after the held name has gone
    // out, so entries keep their order.
    ReadLine(line, out);
}

void ListingReader::ReadLine(std::string_view line, const EntryFn& out) {
    if (listing::IsBlankLine(line)) {
        return;
    }
    LineReading reading = Read(line);
    if (reading.kind == LineKind::kEntry) {
        out(std::move(reading.entry));
        return;
    }
    if (reading.kind == LineKind::kNotEntry) {
        return;
    }
    if (const Header header = listing::HeaderOf(line); header != Header::kNone) {
        // kOther headers are dropped without touching mvsHeader_, so the member readers stay
        // chosen by the last MVS header.
        if (header != Header::kOther) {
            mvsHeader_ = header;
        }
        return;
    }
    if (listing::IsVmsNameOnly(line)) {
        holding_ = true;
        held_.assign(line);
        return;
    }
    ++skipped_;
}

void ListingReader::Finish(const EntryFn& out) {
    ReleaseHeld(out);
}

}  // namespace kovra
