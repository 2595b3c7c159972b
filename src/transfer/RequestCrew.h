#pragma once
// What the connections working on one request share: the stop, the files that wait for a
// connection, how many more connections the request may open, which folders are still busy, and
// the turn at asking the user.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "transfer/QueueRecords.h"

namespace kovra {

// The request's stop: raised once by any thread, seen at every check, and ending every pause.
class StopSignal {
  public:
    void Raise();
    bool Raised() const { return raised_.load(); }
    // Waits up to timeout; true once raised.
    bool WaitFor(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable raisedChanged_;
    std::atomic<bool> raised_{false};
};

// One file for whichever connection is free, with the folders around it that stay running until
// their last file ends.
struct FileJob {
    TransferItem item;
    std::vector<EntryId> folders;
};

class RequestCrew {
  public:
    // connections: the most the request may hold at once, the walking one included.
    explicit RequestCrew(int connections);

    StopSignal& Stop() { return stop_; }

    // The files that wait. Close says no more come; Take then ends once they are gone.
    void Push(FileJob job);
    std::size_t Pending() const;
    std::optional<FileJob> TakeNow();
    // For a helping connection: waits until a file comes, the list closes empty or the stop
    // comes. The connection counts as idle while it waits.
    std::optional<FileJob> Take();
    void Close();

    // Whether another helping connection should start: files wait that the idle ones and the
    // walking one cannot take, and the request may open more. Counts it as started when so.
    bool WantsHelper();
    // A helping connection could not log in: the request goes on with those it has. How many
    // connections it holds from now on, the walking one included.
    int HelperRefused();
    // A helping connection logged in and is about to take files.
    void HelperLoggedIn();
    // A helping connection that logged in has ended.
    void HelperEnded();

    // Folder bookkeeping. A folder is done once the walk has left it and its last file ended.
    void FilesOpened(const std::vector<EntryId>& folders);
    // The folders that became done as the file ended (none once the stop came).
    std::vector<EntryId> FileEnded(const std::vector<EntryId>& folders);
    // True when the folder is done at once: no file of it is still out.
    bool FolderWalked(EntryId folder);
    // Folders with files that never ended (after a stop).
    std::vector<EntryId> BusyFolders() const;

    // The overwrite question comes one at a time; its answers to all hold for the whole request.
    std::unique_lock<std::mutex> QuestionTurn() { return std::unique_lock(question_); }
    bool overwriteAll = false;  // guarded by QuestionTurn
    bool skipAll = false;       // guarded by QuestionTurn

  private:
    StopSignal stop_;
    mutable std::mutex mutex_;
    std::condition_variable jobsChanged_;
    std::deque<FileJob> jobs_;
    bool closed_ = false;
    int helpersAllowed_;
    int helpersStarted_ = 0;
    int helpersLoggingIn_ = 0;
    int helpersIdle_ = 0;  // waiting in Take
    std::unordered_map<EntryId, int> filesOut_;
    std::unordered_set<EntryId> walked_;
    std::mutex question_;
};

}  // namespace kovra
