#pragma once
// The queue view on the "Queue" page: the queue's requests with their folders and files,
// the progress bars, and its context menu that stops and clears requests, and resumes or discards
// the requests an earlier run left unfinished.

#include <QTreeView>
#include <optional>
#include <vector>

#include "transfer/TransferQueue.h"

class QAction;
class QMenu;

namespace kovra::desktop {

class QueueModel;

class QueueView : public QTreeView {
    Q_OBJECT

  public:
    QueueView(QueueModel* model, QWidget* parent = nullptr);

    QueueModel* Model() const { return model_; }
    // The first selected entry.
    std::optional<EntryId> SelectedEntry() const;
    // The selected interrupted requests, in the view's order.
    std::vector<EntryId> SelectedInterrupted() const;

  signals:
    // "Resume" and "Discard" on interrupted requests: the frame starts or drops them.
    void resumeRequested(const std::vector<kovra::EntryId>& requests);
    void discardRequested(const std::vector<kovra::EntryId>& requests);

  private:
    QMenu* popupMenu_ = nullptr;
    QAction* stopTransferAction_ = nullptr;
    QAction* stopAllAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    QAction* clearAllAction_ = nullptr;
    QAction* resumeSeparator_ = nullptr;
    QAction* resumeAction_ = nullptr;   // shown on interrupted requests only
    QAction* discardAction_ = nullptr;  // shown on interrupted requests only

    void EnableMenuEntries();
    void StopTransfer();
    void StopAll();
    void ClearSelected();
    void ClearAll();

    QueueModel* model_;
};

}  // namespace kovra::desktop
