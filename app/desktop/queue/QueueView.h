#pragma once
// The queue view on the "Queue" page: the queue's requests with their folders and files,
// the progress bars, and its context menu that stops and clears requests.

#include <QTreeView>
#include <optional>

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

  private:
    QMenu* popupMenu_ = nullptr;
    QAction* stopTransferAction_ = nullptr;
    QAction* stopAllAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    QAction* clearAllAction_ = nullptr;

    void EnableMenuEntries();
    void StopTransfer();
    void StopAll();
    void ClearSelected();
    void ClearAll();

    QueueModel* model_;
};

}  // namespace kovra::desktop
