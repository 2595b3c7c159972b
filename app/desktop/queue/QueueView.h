#pragma once
// The queue view TreeView1 on the "Queue" page: the queue's requests with their folders and files,
// the progress bars, and its context menu PopupMenu1 that stops and clears requests.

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

    QMenu* PopupMenu1 = nullptr;
    QAction* StopTransfer1 = nullptr;
    QAction* StopAll1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* ClearAll1 = nullptr;

  private:
    void PopupMenu1Popup();
    void StopTransfer1Click();
    void StopAll1Click();
    void Clear1Click();
    void ClearAll1Click();

    QueueModel* model_;
};

}  // namespace kovra::desktop
