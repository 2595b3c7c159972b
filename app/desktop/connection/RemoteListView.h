#pragma once
// The remote list's view: takes drops of local rows and of local files from other programs (never
// rows of a remote list), turns the keys users expect into signals (Enter opens, Backspace goes
// up, F5 refreshes, F2 renames), and answers assistive technology about rows as soon as it is told
// of them.

#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

namespace kovra::desktop {

class RemoteListView : public QTreeView {
    Q_OBJECT

  public:
    explicit RemoteListView(QWidget* parent = nullptr);

    // Whether assistive technology listens: then new rows are laid out as they come (see
    // rowsInserted). Qt's own answer; the offscreen platform of the window tests has no reader.
    std::function<bool()> readerListening;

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
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
};

}  // namespace kovra::desktop
