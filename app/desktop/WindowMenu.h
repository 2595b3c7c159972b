#pragma once
// The Window menu: the arrangements of the connection windows in the frame's window area, and the
// list of open windows to bring one to the front.

#include <QObject>

class QMdiArea;
class QMenu;
class QMenuBar;

namespace kovra::desktop {

class WindowMenu : public QObject {
    Q_OBJECT

  public:
    WindowMenu(QMenuBar* bar, QMdiArea* area);

    QMenu* menu = nullptr;

    // "Tile Horizontally" stacks the windows one above the other; "Tile Vertically" puts them
    // side by side. Minimised windows stay as they are.
    void TileHorizontally();
    void TileVertically();
    void MinimiseAll();
    // Minimised windows in rows along the bottom edge.
    void ArrangeMinimised();

  private:
    void Fill();
    void Tile(bool stacked);

    QMdiArea* area_;
};

}  // namespace kovra::desktop
