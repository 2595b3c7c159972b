/*
 * Runs FTP listings over a data connection and turns their lines into entries. RunListing does the
 * exchange itself. ReadEntries wraps it and feeds each line through EntryLines, either to the MLSD
 * parser or to ListingReader, then hands entries to the caller's EntryListing. ListEntries tries
 * MLSD first and falls back to the given LIST command when the server does not know MLSD,
 * recording that in MachineListing. ListFolderEntries enters a folder, lists it and drops names
 * that cannot be entries of it; where MLSD may hide links, MarkLinks runs a second "LIST -a" to
 * put them back.
 */
#include "core/RemoteListing.h"

#include <unordered_map>

#include "core/ListingReader.h"
#include "core/MlsdParser.h"

namespace kovra {
namespace {

// Reads a listing's lines into entries, whichever of the two forms they have.
class EntryLines {
  public:
    explicit EntryLines(bool machine) : machine_(machine) {}

    // Under MLSD, a line that gives no entry and is not unreadable (".", "..", a blank line) is
    // dropped without being counted.
    void Feed(const std::string& line, const ListingReader::EntryFn& out) {
        if (!machine_) {
            list_.Feed(line, out);
            return;
        }
        MlsdLine read = ParseMlsdLine(line);
        if (read.entry) {
            sawLink_ = sawLink_ || read.entry->kind == EntryKind::kLink;
            out(std::move(*read.entry));
        } else if (read.unreadable) {
            ++machineSkipped_;
        }
    }
    // Only ListingReader can hold lines back until the end; each MLSD line stands alone, so
    // nothing is left to flush.
    void Finish(const ListingReader::EntryFn& out) {
        if (!machine_) {
            list_.Finish(out);
        }
    }
    std::size_t Skipped() const { return machine_ ? machineSkipped_ : list_.Skipped(); }
    bool SawLink() const { return sawLink_; }

  private:
    const bool machine_;
    ListingReader list_;
    std::size_t machineSkipped_ = 0;
    bool sawLink_ = false;
};

// A 500 or 502 before any data flowed means the command is unknown. A failure after the data
// started counts as a failed listing, not a missing command.
bool UnknownCommand(const ListingOutcome& outcome) {
    return !outcome.started && (outcome.replyCode == 500 || outcome.replyCode == 502);
}

ListingOutcome ReadEntries(const ListingSetup& setup, const std::string& command, bool machine,
                           const EntryListing& out, bool* sawLink = nullptr) {
    EntryLines lines(machine);
    // Wraps the caller's optional entry callback so that EntryLines can always call it.
    const ListingReader::EntryFn toOut = [&](RemoteEntry&& entry) {
        if (out.entry) {
            out.entry(std::move(entry));
        }
    };
    return RunListing(
        setup, command,
        [&] {
            if (out.started) {
                out.started();
            }
        },
        [&](const std::string& line) {
            if (out.rawLine) {
                out.rawLine(line);
            }
            lines.Feed(line, toOut);
        },
        [&] {
            lines.Finish(toOut);
            // The OR keeps showsLinks set once any MLSD listing has shown a link; a later listing
            // without links does not clear it.
            if (sawLink != nullptr) {
                *sawLink = *sawLink || lines.SawLink();
            }
            // For example, 3 skipped lines log "3 lines of the listing could not be read and were
            // left out."
            if (const std::size_t skipped = lines.Skipped(); skipped > 0) {
                setup.control.Log(std::to_string(skipped) + (skipped == 1 ? " line" : " lines") +
                                      " of the listing could not be read and " +
                                      (skipped == 1 ? "was" : "were") + " left out.",
                                  LogColour::kRed);
            }
            if (out.ended) {
                out.ended();
            }
        });
}

}  // namespace

ListingOutcome RunListing(const ListingSetup& setup, const std::string& command,
                          const std::function<void()>& onStart,
                          const std::function<void(const std::string&)>& onLine,
                          const std::function<void()>& onLinesEnd) {
    ListingOutcome outcome;
    DataConnection data(setup.control, setup.passive, setup.random, setup.timeouts);
    if (!data.Prepare()) {
        outcome.error = data.Error();  // the refusal is in the log already
        return outcome;
    }
    if (data.Start(command) == nullptr) {
        outcome.error = data.Error();  // refused (nothing is read), or no data connection
        CopyLastReply(setup.control, outcome);
        return outcome;
    }
    outcome.started = true;
    onStart();
    // onLinesEnd runs before Finish reads the final reply, so the caller sees the last entry
    // before the server's last word.
    LinesEnd end = data.ReadLines(setup.stop, setup.silenceLimit, onLine, setup.limits);
    if (onLinesEnd) {
        onLinesEnd();
    }
    bool confirmed = data.Finish();
    CopyLastReply(setup.control, outcome);
    // Both are needed: the lines must end in order and the server must confirm. Either one alone
    // leaves ok false.
    outcome.ok = end == LinesEnd::kComplete && confirmed;
    if (end != LinesEnd::kComplete) {
        outcome.error = data.Error();
    } else if (!confirmed) {
        outcome.error = outcome.replyCode == 0 ? "The server did not confirm the listing."
                                               : "The server ended the listing with an error.";
    }
    return outcome;
}

ListingOutcome ListEntries(const ListingSetup& setup, const std::string& listCommand,
                           const EntryListing& out, MachineListing& machine) {
    if (setup.machineListing) {
        ListingOutcome outcome = ReadEntries(setup, "MLSD", true, out, &machine.showsLinks);
        // Any other MLSD failure is returned as it is. Only an unknown command falls back to LIST.
        if (!UnknownCommand(outcome)) {
            return outcome;
        }
        machine.refused = true;
    }
    return ReadEntries(setup, listCommand, false, out);
}

namespace {

// Some servers answer MLSD about what a link points to (a link to a folder is a "dir", a broken
// link is missing), so a walk that trusted it alone could delete or fetch through a link. Their
// LIST still shows links as links: those names become links among the entries, and a link MLSD
// left out is added.
ListingOutcome MarkLinks(const ListingSetup& setup, std::vector<RemoteEntry>& entries) {
    std::unordered_map<std::string, RemoteEntry> links;
    EntryListing out;
    out.entry = [&](RemoteEntry&& entry) {
        if (entry.kind == EntryKind::kLink) {
            links.emplace(entry.name, std::move(entry));
        }
    };
    // The plain listing never tries MLSD, so what it would learn about MLSD is thrown away.
    MachineListing unused;
    ListingSetup plain = setup;
    plain.machineListing = false;
    ListingOutcome outcome = ListEntries(plain, "LIST -a", out, unused);
    if (!outcome.ok) {
        return outcome;
    }
    for (RemoteEntry& entry : entries) {
        // The LIST's link entry replaces the MLSD entry of the same name and is erased, so it is
        // not appended again below.
        if (auto link = links.find(entry.name); link != links.end()) {
            entry = std::move(link->second);
            links.erase(link);
        }
    }
    // These are the links that LIST showed and MLSD left out. They are appended in the
    // unordered_map's order, which is unspecified.
    for (auto& [name, link] : links) {
        entries.push_back(std::move(link));
    }
    return outcome;
}

}  // namespace

FolderEntries ListFolderEntries(const ListingSetup& setup, const std::string& path,
                                MachineListing& machine, bool namesOnly) {
    FolderEntries result;
    setup.control.IssueCommand("CWD " + path);
    if (!setup.control.ExpectReply(250)) {
        result.outcome.error = "The server refused to enter " + path + ".";
        CopyLastReply(setup.control, result.outcome);
        return result;
    }
    const auto keep = [&](std::vector<RemoteEntry>& entries, RemoteEntry&& entry) {
        const std::string& name = entry.name;
        // A name with a slash cannot be an entry of this folder; following it could leave the
        // tree.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            return;
        }
        entries.push_back(std::move(entry));
    };
    EntryListing out;
    out.entry = [&](RemoteEntry&& entry) { keep(result.entries, std::move(entry)); };
    // True when MLSD will be used and has not yet typed any entry as a link, so its folders may be
    // links.
    const bool linksHidden = setup.machineListing && !machine.refused && !machine.showsLinks;
    if (namesOnly && linksHidden) {
        // MLSD would need "LIST -a" after it to tell links anyway.
        ListingSetup plain = setup;
        plain.machineListing = false;
        MachineListing unused;
        result.outcome = ListEntries(plain, "LIST -a", out, unused);
    } else {
        result.outcome = ListEntries(setup, "LIST -a", out, machine);
        if (result.outcome.ok && linksHidden) {
            // The link entries MarkLinks adds have not been filtered, so every entry goes through
            // keep again.
            std::vector<RemoteEntry> marked = std::move(result.entries);
            result.entries.clear();
            // The LIST's outcome replaces the MLSD's; if the LIST fails, the entries are cleared
            // below.
            result.outcome = MarkLinks(setup, marked);
            for (RemoteEntry& entry : marked) {
                keep(result.entries, std::move(entry));
            }
        }
    }
    // A failed listing returns no partial entries.
    if (!result.outcome.ok) {
        result.entries.clear();
    }
    return result;
}

}  // namespace kovra
