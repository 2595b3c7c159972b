#pragma once
// A main window for transfer workers: a plain user-interface thread that owns the transfer queue
// and answers the overwrite question from a list of answers.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlainUiThread.h"
#include "support/TestServers.h"
#include "transfer/DownloadWorker.h"
#include "transfer/TransferRequests.h"

namespace kovra::test {

// A request between the server's top folder and a local folder, logged in as the server's user.
inline TransferRoute RouteTo(const FtpServer& server, const std::filesystem::path& local) {
    TransferRoute r;
    r.connection.user = server.User();
    r.connection.password = Password(server.Password());
    r.connection.host = server.Host();
    r.connection.port = server.Port();
    r.localFolder = local.string();
    // vsftpd lets its user see the whole file system, pyftpdlib only the user's folder.
    r.remoteFolder = server.Name() == std::string("vsftpd") ? server.Root().string() : "/";
    return r;
}

class TransferHarness {
  public:
    TransferHarness() {
        main_ = windows_.Register([this](const WorkerReport& r) {
            if (const auto* question = std::get_if<report::OverwriteQuestion>(&r)) {
                std::lock_guard lock(mutex_);
                asked_.push_back(question->name);
                resumable_.push_back(question->canResume);
                OverwriteAnswer answer = OverwriteAnswer::kYes;
                if (!answers_.empty()) {
                    answer = answers_.front();
                    answers_.pop_front();
                }
                // OverwriteAnswer::kNotAnswered plays a main window that is gone: the cell stays
                // untouched.
                if (answer != OverwriteAnswer::kNotAnswered) {
                    *question->answer = answer;
                }
            }
        });
    }
    ~TransferHarness() {
        for (auto& w : workers_) {
            w->RequestAbort();
            EXPECT_TRUE(w->WaitFinished(std::chrono::seconds(60)));
        }
        ui_.RunSync([&] { queue_.SetListener(nullptr); });
    }

    // A listener made on the queue (before any request starts) and set on it until the harness
    // goes, after its workers.
    template <typename L>
    L& Listen() {
        L* made = nullptr;
        ui_.RunSync([&] {
            auto owned = std::make_unique<L>(queue_);
            made = owned.get();
            queue_.SetListener(made);
            listener_ = std::move(owned);
        });
        return *made;
    }

    void SetAnswers(std::deque<OverwriteAnswer> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
    }
    std::vector<std::string> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // Whether each question offered Resume.
    std::vector<bool> Resumable() {
        std::lock_guard lock(mutex_);
        return resumable_;
    }

    StartedRequest Start(bool upload, const std::vector<RowSnapshot>& rows,
                         const TransferRoute& request, TransferOptions options = {}) {
        StartedRequest started;
        ui_.RunSync([&] {
            started = upload ? StartUpload(queue_, windows_, main_, rows, request, options)
                             : StartDownload(queue_, windows_, main_, rows, request, options);
        });
        if (started.worker) {
            workers_.push_back(started.worker);
        }
        return started;
    }

    bool Finish(const StartedRequest& started,
                std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        return started.worker && started.worker->WaitFinished(timeout);
    }

    // Runs fn with the queue on the user-interface thread.
    template <typename F>
    void OnQueue(F fn) {
        ui_.RunSync([&] { fn(queue_); });
    }

    std::vector<std::string> Log(const StartedRequest& started) {
        std::vector<std::string> lines;
        OnQueue([&](TransferQueue& q) { lines = q.LogLines(started.log); });
        return lines;
    }

    QueueEntry Entry(EntryId id) {
        QueueEntry copy;
        OnQueue([&](TransferQueue& q) {
            if (const QueueEntry* e = q.Find(id)) {
                copy = *e;
            }
        });
        return copy;
    }

    // Waits (up to 15 s) until the request has moved some bytes.
    bool WaitForProgress(EntryId request) {
        for (int i = 0; i < 300; ++i) {
            if (Entry(request).progress > 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Every entry below the request, depth first, with its own percentage.
    struct Flat {
        EntryId id;
        QueueEntry entry;
        int percentage;
    };
    std::vector<Flat> Below(EntryId request) {
        std::vector<Flat> out;
        OnQueue([&](TransferQueue& q) {
            std::vector<EntryId> pending(q.Children(request).rbegin(), q.Children(request).rend());
            while (!pending.empty()) {
                EntryId id = pending.back();
                pending.pop_back();
                out.push_back({id, *q.Find(id), q.Percentage(id)});
                const auto& below = q.Children(id);
                pending.insert(pending.end(), below.rbegin(), below.rend());
            }
        });
        return out;
    }

    int Percentage(EntryId id) {
        int p = 0;
        OnQueue([&](TransferQueue& q) { p = q.Percentage(id); });
        return p;
    }

  private:
    platform::PlainUiThread ui_;
    Windows windows_{ui_};
    WindowId main_ = kNoWindow;
    TransferQueue queue_;
    std::mutex mutex_;
    std::deque<OverwriteAnswer> answers_;
    std::vector<std::string> asked_;
    std::vector<bool> resumable_;
    std::vector<std::shared_ptr<TransferWorker>> workers_;
    std::unique_ptr<TransferQueue::Listener> listener_;
};

}  // namespace kovra::test
