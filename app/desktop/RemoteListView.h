#pragma once
// The remote list's view: takes drops of local rows and of local files from other programs (never
// rows of a remote list), and turns the keys users expect into
// signals (Enter opens, Backspace goes up, F5 refreshes, F2 renames).

#include <QTreeView>
#include <string>
#include <vector>

namespace kovra::desktop {

class RemoteListView : public QTreeView {
    Q_OBJECT

  public:
    explicit RemoteListView(QWidget* parent = nullptr);

  signals:
    void localRowsDropped();
    // Local files dropped from another program: their paths, as the bytes they are.
    void localFilesDropped(const std::vector<std::string>& paths);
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
