#include "core/RemoteListing.h"

#include "core/ListingParser.h"

namespace kovra {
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
    LinesEnd end = data.ReadLines(setup.stop, setup.silenceLimit, onLine, setup.limits);
    if (onLinesEnd) {
        onLinesEnd();
    }
    bool confirmed = data.Finish();
    CopyLastReply(setup.control, outcome);
    outcome.ok = end == LinesEnd::kComplete && confirmed;
    if (end != LinesEnd::kComplete) {
        outcome.error = data.Error();
    } else if (!confirmed) {
        outcome.error = outcome.replyCode == 0 ? "The server did not confirm the listing."
                                               : "The server ended the listing with an error.";
    }
    return outcome;
}

FolderEntries ListFolderEntries(const ListingSetup& setup, const std::string& path) {
    FolderEntries result;
    setup.control.IssueCommand("CWD " + path);
    if (!setup.control.ExpectReply(250)) {
        result.outcome.error = "The server refused to enter " + path + ".";
        CopyLastReply(setup.control, result.outcome);
        return result;
    }
    std::vector<std::string> lines;
    result.outcome = RunListing(
        setup, "LIST -a", [] {},
        [&](const std::string& line) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        });
    if (!result.outcome.ok) {
        return result;
    }
    for (const std::string& line : lines) {
        auto entry = ParseListingLine(line);
        if (!entry) {
            continue;
        }
        const std::string& name = entry->name;
        // A name with a slash cannot be an entry of this folder; following it could leave the tree.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            continue;
        }
        result.entries.push_back(std::move(*entry));
    }
    return result;
}

}  // namespace kovra
