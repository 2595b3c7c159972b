// SftpSession's folder listings: a folder read entry by entry, bounded like any listing.

#include <cstring>

#include "core/SftpSession.h"
#include "core/sftp/SftpEntries.h"
#include "core/sftp/SftpError.h"

namespace kovra {
namespace {

// Link targets are asked one request each; a folder of more links shows the rest without one.
constexpr std::size_t kMaxLinkTargets = 1000;

}  // namespace

// What one folder read is for and how far it has come.
struct SftpSession::FolderRead {
    std::function<void()> started;
    std::function<void(RemoteEntry&&)> entry;
    std::function<void(const std::string&)> rawLine;
    std::function<bool()> stop;
    std::chrono::milliseconds stopPoll{100};
    std::size_t links = 0;
};

ListingOutcome SftpSession::ReadFolder(const std::string& path, FolderRead& read) {
    ListingOutcome outcome;
    lastCommand_ = std::chrono::steady_clock::now();
    Log("Listing " + path);
    sftp::DirPtr dir(sftp_ ? sftp_opendir(sftp_.get(), path.c_str()) : nullptr);
    if (!dir) {
        outcome.error = Done(false, "Cannot list " + path).error;
        return outcome;
    }
    outcome.started = true;
    if (read.started) {
        read.started();
    }
    std::size_t count = 0;  // what the server sent, "." and ".." too
    std::size_t shown = 0;
    std::size_t bytes = 0;
    auto asked = std::chrono::steady_clock::now();
    while (true) {
        if (read.stop && std::chrono::steady_clock::now() - asked >= read.stopPoll) {
            asked = std::chrono::steady_clock::now();
            if (read.stop()) {
                outcome.error = "The listing was stopped.";
                return outcome;
            }
        }
        sftp::AttributesPtr attributes(sftp_readdir(sftp_.get(), dir.get()));
        if (!attributes) {
            break;
        }
        const std::string longName = attributes->longname ? attributes->longname : "";
        bytes += longName.size() + (attributes->name ? std::strlen(attributes->name) : 0);
        if (++count > options_.listing.maxLines || bytes > options_.listing.maxBytes) {
            outcome.error = "The server sent more than a folder listing may hold.";
            Log(outcome.error, LogColour::kRed);
            return outcome;
        }
        if (read.rawLine && !longName.empty()) {
            read.rawLine(longName);
        }
        RemoteEntry entry = sftp::EntryOf(*attributes);
        if (entry.name == "." || entry.name == ".." || entry.name.empty()) {
            continue;
        }
        if (entry.kind == EntryKind::kLink && read.links++ < kMaxLinkTargets) {
            const std::string full = path + (path.ends_with('/') ? "" : "/") + entry.name;
            sftp::CharPtr target(sftp_readlink(sftp_.get(), full.c_str()));
            if (target) {
                entry.linkTarget = target.get();
            }
        }
        names_.ShowName(entry);
        read.entry(std::move(entry));
        ++shown;
    }
    lastCommand_ = std::chrono::steady_clock::now();
    if (sftp_dir_eof(dir.get()) == 0) {
        outcome.error = "The listing broke off: " + sftp::ErrorText(sftp_.get());
        Log(outcome.error, LogColour::kRed);
        if (ssh_is_connected(ssh_.get()) == 0) {
            lost_ = true;
        }
        return outcome;
    }
    outcome.ok = true;
    outcome.replyText = std::to_string(shown) + (shown == 1 ? " entry" : " entries");
    Log("Listed " + outcome.replyText);
    return outcome;
}

ListingOutcome SftpSession::List(const ListingCallbacks& callbacks) {
    FolderRead read;
    read.started = callbacks.started;
    read.entry = [&callbacks](RemoteEntry&& entry) { callbacks.entry(std::move(entry)); };
    read.rawLine = callbacks.rawLine;
    read.stop = callbacks.stop;
    read.stopPoll = callbacks.stopPoll;
    ListingOutcome outcome = ReadFolder(folder_, read);
    if (outcome.started && callbacks.ended) {
        callbacks.ended();
    }
    return outcome;
}

// SFTP's listing brings every fact with each name, so a walk that wants less saves nothing.
FolderEntries SftpSession::ListFolder(const std::string& path, std::function<bool()> stop,
                                      WalkListing /*detail*/) {
    FolderEntries listed;
    FolderRead read;
    read.entry = [&listed](RemoteEntry&& entry) {
        // A name with a slash cannot be one entry of the folder; a walk would leave it.
        if (entry.name.find('/') == std::string::npos) {
            listed.entries.push_back(std::move(entry));
        }
    };
    read.stop = std::move(stop);
    read.stopPoll = std::chrono::milliseconds(0);
    listed.outcome = ReadFolder(Resolve(path), read);
    if (!listed.outcome.ok) {
        listed.entries.clear();
    }
    return listed;
}

}  // namespace kovra
