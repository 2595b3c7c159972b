/*
 * Builds the Window menu for an MDI area: commands to arrange the windows, a Close action kept
 * across refills, and one checkable entry per subwindow. Fill rebuilds the menu each time it is
 * about to show. Tiling and arranging set each window's geometry directly from the viewport's
 * rectangle.
 */
#include "frame/WindowMenu.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace kovra::desktop {

WindowMenu::WindowMenu(QMenuBar* bar, QMdiArea* area) : QObject(bar), area_(area) {
    menu_ = bar->addMenu("&Window");
    menu_->setObjectName("WindowMenu");
    // Owned by this object, not the menu, so Fill's clear() only removes it from the menu, and the
    // same action is added again.
    closeAction_ = new QAction("C&lose", this);
    closeAction_->setObjectName("CloseWindow1");
    closeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(closeAction_, &QAction::triggered, this, &WindowMenu::CloseActive);
    connect(menu_, &QMenu::aboutToShow, this, &WindowMenu::Fill);
    Fill();
}

// Filled again each time it opens, so the list of windows is current.
void WindowMenu::Fill() {
    menu_->clear();
    menu_->addAction("&Cascade", area_, &QMdiArea::cascadeSubWindows);
    menu_->addAction("Tile &Horizontally", this, &WindowMenu::TileHorizontally);
    menu_->addAction("Tile &Vertically", this, &WindowMenu::TileVertically);
    menu_->addAction("&Minimize All", this, &WindowMenu::MinimiseAll);
    menu_->addAction("&Arrange All", this, &WindowMenu::ArrangeMinimised);
    menu_->addAction(closeAction_);
    const QList<QMdiSubWindow*> subs = area_->subWindowList();
    if (!subs.isEmpty()) {
        menu_->addSeparator();
    }
    int number = 1;
    for (QMdiSubWindow* sub : subs) {
        // Entries are numbered from 1 in subWindowList order; the active window's entry is
        // checked.
        QAction* entry = menu_->addAction(QString("&%1 %2").arg(number++).arg(sub->windowTitle()),
                                          this, [this, sub] { area_->setActiveSubWindow(sub); });
        entry->setCheckable(true);
        entry->setChecked(sub == area_->activeSubWindow());
    }
}

// Falls back to currentSubWindow, which can still name a window when none is active.
void WindowMenu::CloseActive() {
    QMdiSubWindow* sub = area_->activeSubWindow();
    if (sub == nullptr) {
        sub = area_->currentSubWindow();
    }
    if (sub != nullptr) {
        sub->close();
    }
}

void WindowMenu::TileHorizontally() {
    Tile(true);
}

void WindowMenu::TileVertically() {
    Tile(false);
}

// Minimised windows are left alone; the rest share the viewport equally. Example: three windows
// stacked in a viewport 600 high get height 200 at y 0, 200 and 400; any remainder of the division
// is left empty.
void WindowMenu::Tile(bool stacked) {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        if (!sub->isMinimized()) {
            subs.append(sub);
        }
    }
    if (subs.isEmpty()) {
        return;
    }
    const QRect space = area_->viewport()->rect();
    const int count = static_cast<int>(subs.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = subs[i];
        // showNormal comes first, so a maximised window takes the new geometry.
        sub->showNormal();
        if (stacked) {
            const int height = space.height() / count;
            sub->setGeometry(0, i * height, space.width(), height);
        } else {
            const int width = space.width() / count;
            sub->setGeometry(i * width, 0, width, space.height());
        }
    }
}

void WindowMenu::MinimiseAll() {
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        sub->showMinimized();
    }
}

// Lays minimised windows from left to right along the bottom and starts a new row above when the
// next one would pass the right edge. Example: in a viewport 300 wide, two windows 160 wide go to
// x 0 on the bottom row, then x 0 one row up.
void WindowMenu::ArrangeMinimised() {
    const QRect space = area_->viewport()->rect();
    int x = 0;
    int bottom = space.height();
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        if (!sub->isMinimized()) {
            continue;
        }
        const QSize size = sub->size();
        // The x > 0 test stops a window wider than the viewport from wrapping and leaving an empty
        // row behind.
        if (x > 0 && x + size.width() > space.width()) {
            x = 0;
            bottom -= size.height();
        }
        sub->move(x, bottom - size.height());
        x += size.width();
    }
}

}  // namespace kovra::desktop
