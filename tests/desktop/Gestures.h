#pragma once
// Gestures on single controls, made as a user makes them: retyping a box, picking from a list's
// popup or with the arrow keys, clicking a tab.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "FrameHarness.h"

namespace kovra::test {

// Empties the box with the keyboard and types text into it.
inline void Retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Picks the entry from the list's popup with the mouse; false when it is not there or the click
// did not choose it.
inline bool Pick(QComboBox* list, const QString& entry) {
    const int index = list->findText(entry, Qt::MatchExactly);
    if (index < 0) {
        return false;
    }
    list->showPopup();
    QAbstractItemView* view = list->view();
    if (!QTest::qWaitForWindowExposed(view->window())) {
        return false;
    }
    const QModelIndex item = view->model()->index(index, 0);
    view->scrollTo(item);
    // Inside the popup, which can be narrower than its rows say.
    const QPoint middle(view->viewport()->width() / 2, view->visualRect(item).center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middle);
    return WaitFor([&] { return !view->window()->isVisible(); }) && list->currentIndex() == index;
}

// Picks the entry of a pick-only list with the arrow keys, from its first entry.
inline void Choose(QComboBox* list, int index) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
    }
}

// Clicks the tab; false when it did not come to the front.
inline bool ShowTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    return tabs->currentIndex() == index;
}

// Gives the window's child named focus the focus (empty: leaves it where it is) and presses key
// wherever the focus is then; false when there is no such child or it would not take the focus.
inline bool PressKeyWithFocusOn(QWidget& window, const QString& focus, Qt::Key key) {
    if (!focus.isEmpty()) {
        auto* target = window.findChild<QWidget*>(focus);
        if (target == nullptr) {
            return false;
        }
        target->setFocus();
        if (!WaitFor([&] { return target->hasFocus(); })) {
            return false;
        }
    }
    QWidget* receiver =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
    QTest::keyClick(receiver, key);
    return true;
}

}  // namespace kovra::test
