#pragma once
// The remote list's view: takes drops of local rows only, and turns the keys users expect into
// signals (Enter opens, Backspace goes up, F5 refreshes, F2 renames).

#include <QTreeView>

namespace kovra::desktop {

class RemoteListView : public QTreeView {
    Q_OBJECT

  public:
    explicit RemoteListView(QWidget* parent = nullptr);

  signals:
    void localRowsDropped();
    void openRequested();
    void upRequested();
    void refreshRequested();
    void renameRequested();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kovra::desktop
