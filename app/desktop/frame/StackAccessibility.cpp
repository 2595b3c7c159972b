/*
 * Registers an accessibility factory that gives each QStackedWidget not owned by a QTabWidget an
 * interface with only its current page as a child. It also raises an ObjectReorder event whenever
 * the shown page changes.
 */
#include "frame/StackAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStackedWidget>
#include <QTabWidget>

namespace kovra::desktop {
namespace {

class StackInterface : public QAccessibleWidget {
  public:
    explicit StackInterface(QStackedWidget* stack) : QAccessibleWidget(stack, QAccessible::Pane) {
        // The page shown changes what the stack holds for a screen reader.
        QObject::connect(stack, &QStackedWidget::currentChanged, stack, [stack] {
            QAccessibleEvent changed(stack, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&changed);
        });
    }

    // Zero children when the stack shows no page, otherwise one; child 0 is the current page's own
    // interface.
    int childCount() const override { return Current() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QWidget* current = Current();
        return index == 0 && current != nullptr ? QAccessible::queryAccessibleInterface(current)
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Current() && Current() != nullptr ? 0 : -1;
    }

  private:
    QWidget* Current() const { return static_cast<QStackedWidget*>(widget())->currentWidget(); }
};

// Returning nullptr lets Qt use its default interface, which the stacks inside tab widgets keep.
QAccessibleInterface* StackFactory(const QString& className, QObject* object) {
    auto* stack = qobject_cast<QStackedWidget*>(object);
    if (className != QLatin1String("QStackedWidget") || stack == nullptr ||
        qobject_cast<QTabWidget*>(stack->parentWidget()) != nullptr) {
        return nullptr;
    }
    return new StackInterface(stack);
}

}  // namespace

void InstallStackAccessibility() {
    // The static's initializer calls installFactory once, however often this function is called.
    static const bool installed = (QAccessible::installFactory(StackFactory), true);
    (void)installed;
}

}  // namespace kovra::desktop
