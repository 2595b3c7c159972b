#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <iostream>
#include <string>
#include <utility>

#include "frame/MainFrame.h"
#include "queue/QueueModel.h"
#include "settings/QueueStore.h"
#include "transfer/TransferRequests.h"

// The frame's requests that outlive it: each request is kept in queue.dat until it ends, and the
// next start shows those that did not as interrupted rows and offers to resume them.

namespace kovra::desktop {
namespace {

constexpr char kQuestionCaption[] = "Confirmation";
constexpr char kErrorCaption[] = "Error";

QString PendingQuestion(std::size_t count) {
    return QString("%1 transfers did not finish. Resume them now?").arg(count);
}

}  // namespace

TransferOptions MainFrame::RequestOptions(ExistingFiles existing) const {
    TransferOptions options;
    options.retries = defaults_.transfers.retries;
    options.connections = defaults_.transfers.connections;
    options.limits = limits_;
    options.existing = existing;
    return options;
}

void MainFrame::StartTransfer(bool upload, std::vector<TransferItem> items,
                              const TransferRoute& route, ExistingFiles existing) {
    PendingRequest kept{upload, route, items};
    StartedRequest started = StartRequest(queue_, targets_, mainTarget_, upload, std::move(items),
                                          route, RequestOptions(existing));
    if (!started.worker) {
        if (!started.error.empty()) {
            ShowError(started.error);
        }
        return;
    }
    // Its worker reports through the event loop, so nothing of it can end before it is kept.
    pending_.Keep(started.entry, std::move(kept));
    FollowRequest(started.entry, route, upload);
    workers_.Add(started.worker);
}

void MainFrame::LoadPendingTransfers() {
    queueWriteTimer_ = new QTimer(this);
    queueWriteTimer_->setSingleShot(true);
    connect(queueWriteTimer_, &QTimer::timeout, this, [this] { WriteQueue(false); });
    pending_.SetOnChanged([this] { ScheduleQueueWrite(); });

    PendingRequests stored = LoadPendingRequests(options_.dataFolder, options_.key);
    for (const std::string& warning : stored.report.warnings) {
        std::cerr << kQueueFileName << ": " << warning << std::endl;
    }
    if (!stored.report.Ok()) {
        std::cerr << kQueueFileName << ": " << stored.report.status.FullText() << std::endl;
        queueLoadProblem_ =
            stored.report.status.FullText() + "\n\nThe transfers it held cannot be offered again.";
        return;
    }
    for (PendingRequest& request : stored.requests) {
        const EntryId entry = AddInterruptedRequest(queue_, request);
        // A request left out of the file (unreadable) is gone from it at the next write.
        pending_.Keep(entry, std::move(request), stored.report.warnings.empty());
    }
}

void MainFrame::OfferPendingTransfers() {
    if (pendingOffered_ || shutDown_) {
        return;
    }
    pendingOffered_ = true;
    if (!queueLoadProblem_.empty()) {
        ShowError(std::exchange(queueLoadProblem_, std::string()));
    }
    std::vector<EntryId> interrupted;
    for (EntryId id : queue_.Children(kNoEntry)) {
        if (Interrupted(queue_, id)) {
            interrupted.push_back(id);
        }
    }
    if (interrupted.empty()) {
        return;
    }
    // Asked once: Later leaves the rows, whose popup menu resumes or discards them.
    QMessageBox box(QMessageBox::Question, kQuestionCaption, PendingQuestion(interrupted.size()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard, this);
    box.setObjectName("PendingTransfersBox");
    box.setTextFormat(Qt::PlainText);
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
        const char* objectName;
    } buttons[] = {
        {QMessageBox::Yes, "Resume", "ResumeButton"},
        {QMessageBox::No, "Later", "LaterButton"},
        {QMessageBox::Discard, "Discard", "DiscardButton"},
    };
    for (const auto& entry : buttons) {
        QAbstractButton* button = box.button(entry.button);
        button->setText(entry.text);
        button->setObjectName(entry.objectName);
        button->setAccessibleName(entry.text);
    }
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    if (shutDown_) {
        return;  // closed while it asked: the rows stay in queue.dat
    }
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Yes)) {
        ResumeInterrupted(interrupted);
    } else if (clicked == box.button(QMessageBox::Discard)) {
        DiscardInterrupted(interrupted);
    }
}

// Each goes on from the bytes it has, as a new request; its interrupted row goes once the new one
// is kept, so that queue.dat always holds it.
void MainFrame::ResumeInterrupted(const std::vector<EntryId>& requests) {
    for (EntryId id : requests) {
        if (!Interrupted(queue_, id)) {
            continue;
        }
        const PendingRequest* kept = pending_.Find(id);
        if (kept != nullptr) {
            PendingRequest request = *kept;
            StartTransfer(request.upload, std::move(request.items), request.route,
                          ExistingFiles::kResume);
        }
        queue_.Clear(id);
    }
}

// The rows and their requests go; what the transfers wrote so far (".part" files) stays.
void MainFrame::DiscardInterrupted(const std::vector<EntryId>& requests) {
    queueModel_->Flush();
    for (EntryId id : requests) {
        if (Interrupted(queue_, id)) {
            queue_.Clear(id);
        }
    }
}

void MainFrame::ScheduleQueueWrite() {
    if (shutDown_ || queueWriteTimer_ == nullptr || queueWriteTimer_->isActive()) {
        return;
    }
    // Never from inside the report that changed the list: a worker waits on it.
    const auto wait = pending_.WaitBeforeWrite(std::chrono::steady_clock::now());
    queueWriteTimer_->start(static_cast<int>(wait.count()));
}

void MainFrame::WriteQueue(bool now) {
    const SteadyTime at = std::chrono::steady_clock::now();
    std::optional<std::vector<PendingRequest>> requests;
    if (now) {
        requests = pending_.TakeWriteNow(at);
    } else {
        requests = pending_.TakeWrite(at);
    }
    if (!requests) {
        if (pending_.Changed()) {
            ScheduleQueueWrite();
        }
        return;
    }
    if (Status written = SavePendingRequests(options_.dataFolder, *requests, options_.key);
        !written.Ok()) {
        std::cerr << kQueueFileName << ": " << written.FullText() << std::endl;
    }
}

void MainFrame::KeepPendingForNextStart() {
    if (pending_.Held()) {
        return;
    }
    pending_.Hold();
    if (queueWriteTimer_ != nullptr) {
        queueWriteTimer_->stop();
    }
    WriteQueue(true);
}

void MainFrame::StopWorkers() {
    KeepPendingForNextStart();
    workers_.RequestStopAll();
}

}  // namespace kovra::desktop
