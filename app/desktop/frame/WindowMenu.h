#pragma once
// The Window menu: the arrangements of the connection windows in the frame's window area, closing
// the active one (Ctrl+F4), and the list of open windows to bring one to the front.

#include <QObject>

class QAction;
class QMdiArea;
class QMenu;
class QMenuBar;

namespace kovra::desktop {

class WindowMenu : public QObject {
    Q_OBJECT

  public:
    WindowMenu(QMenuBar* bar, QMdiArea* area);

    // "Close", Ctrl+F4: closes the active connection window. The frame takes its shortcut.
    QAction* CloseAction() const { return closeAction_; }

    // "Tile Horizontally" stacks the windows one above the other; "Tile Vertically" puts them
    // side by side. Minimised windows stay as they are.
    void TileHorizontally();
    void TileVertically();
    void MinimiseAll();
    // Minimised windows in rows along the bottom edge.
    void ArrangeMinimised();
    // The active window (or the one in front when the frame is not active) closes.
    void CloseActive();

  private:
    void Fill();
    void Tile(bool stacked);

    QMdiArea* area_;

    QMenu* menu_ = nullptr;
    QAction* closeAction_ = nullptr;
};

}  // namespace kovra::desktop
