#include "CliTransfers.h"

#include "RemoteRows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "core/ListingParser.h"
#include "transfer/FTPDownloaderThread.h"
#include "transfer/TransferRequests.h"

namespace kovra::cli {
namespace {

namespace fs = std::filesystem;

std::string Rate(double bytes, double seconds) {
    double rate = seconds > 0 ? bytes / seconds : 0;
    const char* units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int u = 0;
    while (rate >= 1024 && u < 3) {
        rate /= 1024;
        ++u;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << rate << " " << units[u];
    return text.str();
}

// The answer to the overwrite question, as --on-exists says.
std::function<int(const std::string&)> OverwritePolicy(const CliOptions& o, bool interactive,
                                                       std::ostream& err) {
    std::string mode = o.onExists.empty() ? (interactive ? "ask" : "skip") : o.onExists;
    if (mode == "overwrite") {
        return [](const std::string&) { return static_cast<int>(kAnswerYesToAll); };
    }
    if (mode == "skip") {
        return [](const std::string&) { return static_cast<int>(kAnswerNoToAll); };
    }
    return [&err](const std::string& name) {
        err << "\n"
            << OverwriteQuestion(name)
            << "\n[y] Yes  [n] No  [a] Yes to All  [N] No to All: " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            return static_cast<int>(kAnswerClosed);
        }
        if (line == "y" || line == "Y" || line == "yes") {
            return static_cast<int>(kAnswerYes);
        }
        if (line == "a" || line == "A") {
            return static_cast<int>(kAnswerYesToAll);
        }
        if (line == "N") {
            return static_cast<int>(kAnswerNoToAll);
        }
        return static_cast<int>(kAnswerNo);
    };
}

struct Outcome {
    bool loggedIn = false;
    std::vector<std::string> failed;
    std::int64_t bytes = 0;
    int files = 0;
    int skipped = 0;
    int leftOut = 0;
    std::vector<std::string> log;
};

// Waits for the request's worker, with a progress line on a terminal, and reads what it did.
Outcome Follow(CliSession& session, const StartedRequest& started, bool showProgress,
               std::ostream& err) {
    auto begin = std::chrono::steady_clock::now();
    while (!started.worker->WaitFinished(std::chrono::milliseconds(250))) {
        if (!showProgress) {
            continue;
        }
        std::int64_t size = 0;
        std::int64_t done = 0;
        int percent = 0;
        session.Ui().RunSync([&] {
            if (const QueueEntry* e = session.Queue().Find(started.entry)) {
                size = e->Size;
                done = e->Progress;
                percent = session.Queue().Percentage(started.entry);
            }
        });
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        err << "\r" << percent << "%  " << done << " of " << size << " bytes  "
            << Rate(static_cast<double>(done), seconds) << "   " << std::flush;
    }
    if (showProgress) {
        err << "\n";
    }
    Outcome outcome;
    session.Ui().RunSync([&] {
        TransferQueue& q = session.Queue();
        const QueueEntry* request = q.Find(started.entry);
        // Entries are made only once the worker has logged in; a request whose parts failed
        // shows the red cross as well, so the picture does not tell.
        outcome.loggedIn = request != nullptr && !q.Children(started.entry).empty();
        outcome.bytes = request != nullptr ? request->Progress : 0;
        outcome.leftOut = request != nullptr ? request->LeftOut : 0;
        std::vector<EntryId> pending = q.Children(started.entry);
        while (!pending.empty()) {
            EntryId id = pending.back();
            pending.pop_back();
            const QueueEntry* e = q.Find(id);
            if (e == nullptr) {
                continue;
            }
            if (e->Failed) {
                outcome.failed.push_back(e->LocalPath.empty() ? e->Name : e->LocalPath);
            } else if (e->Skipped) {
                // Counted as done in the queue's totals, but nothing moved.
                ++outcome.skipped;
                outcome.bytes = SaturatingAdd(outcome.bytes, -e->Size);
            } else if (!e->IsFolder && e->StateImage == kImageDone) {
                ++outcome.files;
            }
            const auto& below = q.Children(id);
            pending.insert(pending.end(), below.begin(), below.end());
        }
        outcome.log = q.LogLines(started.log);
    });
    return outcome;
}

int Report(const Outcome& outcome, double seconds, bool verbose, std::ostream& out,
           std::ostream& err) {
    if (verbose) {
        for (const auto& line : outcome.log) {
            err << line << "\n";
        }
    }
    if (!outcome.loggedIn) {
        err << (outcome.log.empty() ? std::string("The transfer could not log in.")
                                    : outcome.log.back())
            << "\n";
        return 1;
    }
    out << outcome.files << " files, " << std::max<std::int64_t>(0, outcome.bytes) << " bytes, "
        << std::fixed << std::setprecision(2) << seconds << " seconds, "
        << Rate(static_cast<double>(outcome.bytes), seconds);
    if (outcome.skipped > 0) {
        out << ", " << outcome.skipped << " skipped";
    }
    if (outcome.leftOut > 0) {
        out << ", " << outcome.leftOut << " left out";
    }
    out << "\n";
    for (const auto& item : outcome.failed) {
        err << "failed: " << item << "\n";
    }
    return outcome.failed.empty() ? 0 : 1;
}

TransferRequest RequestFrom(const TConfig& settings, const std::string& localFolder,
                            const std::string& remoteFolder) {
    TransferRequest r;
    r.Username = settings.Username();
    r.Host = settings.Host();
    r.Password = settings.Password();
    r.LocalFolder = localFolder;
    r.RemoteFolder = remoteFolder;
    r.ConnectionType = settings.ConnectionType();
    r.TransferType = settings.TransferType();
    r.Port = settings.Port();
    return r;
}

int RunRequest(CliSession& session, bool upload, const std::vector<RowSnapshot>& rows,
               const TransferRequest& request, const CliOptions& o, bool interactive,
               std::ostream& out, std::ostream& err, std::ostream& progress) {
    session.SetOverwriteAnswer(OverwritePolicy(o, interactive, err));
    auto begin = std::chrono::steady_clock::now();
    StartedRequest started;
    session.Ui().RunSync([&] {
        started = upload ? StartUpload(session.Queue(), session.WindowTargets(),
                                       session.MainWindow(), rows, request)
                         : StartDownload(session.Queue(), session.WindowTargets(),
                                         session.MainWindow(), rows, request);
    });
    if (!started.worker) {
        err << started.error << "\n";
        return 1;
    }
    Outcome outcome = Follow(session, started, ::isatty(STDERR_FILENO) != 0, progress);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return Report(outcome, seconds, o.verbose, out, err);
}

}  // namespace

int Get(CliSession& session, const CliOptions& o, bool interactive, std::ostream& out,
        std::ostream& err, std::ostream& progress) {
    if (!session.Request(MakeMessage(UM_PWD))) {
        err << session.FailureText() << "\n";
        return 1;
    }
    const std::string home = session.RemoteFolder();
    std::error_code ec;
    std::string localFolder = o.outputDir.empty() ? fs::current_path(ec).string()
                                                  : fs::absolute(o.outputDir, ec).string();
    if (!fs::is_directory(localFolder)) {
        err << "not a folder: " << localFolder << "\n";
        return 1;
    }
    // One request per remote folder, with the rows of that folder's listing selected.
    std::map<std::string, std::set<std::string>> byFolder;
    std::vector<std::string> order;
    for (const std::string& path : o.args) {
        RemoteItem item = SplitRemotePath(home, path);
        if (byFolder.find(item.folder) == byFolder.end()) {
            order.push_back(item.folder);
        }
        byFolder[item.folder].insert(item.name);
    }
    int status = 0;
    for (const auto& folder : order) {
        if (!session.ChangeFolderAndList(folder)) {
            if (!session.FailureText().empty()) {
                err << session.FailureText() << "\n";
                return 1;
            }
            auto changed = session.Outcome(Operation::kChangeDir);
            err << folder << ": "
                << (changed && !changed->ok ? CliSession::Reason(*changed)
                                            : session.ReasonOf(Operation::kList, "(no reply)"))
                << "\n";
            status = 1;
            continue;
        }
        std::set<std::string> wanted = byFolder[folder];
        ListingSelection rows(session.ListingLines(), wanted);
        for (const auto& missing : wanted) {
            err << RemoteChild(folder, missing) << ": not in the listing of its folder\n";
            status = 1;
        }
        if (!rows.AnySelected()) {
            continue;
        }
        TransferRequest request =
            RequestFrom(*session.Settings(), localFolder, session.RemoteFolder());
        status |=
            RunRequest(session, false, rows.Rows(), request, o, interactive, out, err, progress);
    }
    return status;
}

int Put(CliSession& session, const CliOptions& o, bool interactive, std::ostream& out,
        std::ostream& err, std::ostream& progress) {
    if (!session.Request(MakeMessage(UM_PWD))) {
        err << session.FailureText() << "\n";
        return 1;
    }
    const std::string remoteFolder = JoinRemotePath(session.RemoteFolder(), o.remoteDir);
    std::vector<RowSnapshot> rows;
    int status = 0;
    for (const auto& arg : o.args) {
        std::error_code ec;
        fs::path path = fs::absolute(arg, ec).lexically_normal();
        if (path.has_filename() == false) {
            path = path.parent_path();
        }
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            err << arg << ": no such file or folder\n";
            status = 1;
            continue;
        }
        RowSnapshot r;
        r.selected = true;
        r.name = path.filename().string();
        r.path = path.string();
        r.sizeText = std::to_string(S_ISDIR(info.st_mode) ? 0 : info.st_size);
        rows.push_back(std::move(r));
    }
    if (rows.empty()) {
        return 1;
    }
    TransferRequest request = RequestFrom(*session.Settings(), "", remoteFolder);
    return status | RunRequest(session, true, rows, request, o, interactive, out, err, progress);
}

}  // namespace kovra::cli
