#include "frame/ViewMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <iostream>

namespace kovra::desktop {
namespace {

template <std::size_t N>
void Checkable(const std::array<QAction*, N>& actions) {
    for (QAction* action : actions) {
        action->setCheckable(true);
    }
}

}  // namespace

ViewMenu::ViewMenu(QMenuBar* bar, ViewTargets targets, std::filesystem::path dataFolder)
    : QObject(bar), targets_(targets), dataFolder_(std::move(dataFolder)) {
    menu = bar->addMenu("&View");
    QMenu* toolbars = menu->addMenu("Toolbars");
    standard = Toggle(toolbars, "Standard", &ViewPreferences::standardToolbar);
    quickConnect = Toggle(toolbars, "Quick Connect", &ViewPreferences::quickConnectBar);
    statusBar = Toggle(toolbars, "Status Bar", &ViewPreferences::statusBar);
    QMenu* panes = menu->addMenu("Show Panes");
    leftPane = Toggle(panes, "Local Folders && Site Manager", &ViewPreferences::leftPane);
    queuePane = Toggle(panes, "Queue", &ViewPreferences::queuePane);
    menu->addSeparator();

    QMenu* styles = menu->addMenu("View");
    const char* styleNames[] = {"Large Icons", "Small Icons", "List", "Details"};
    for (int i = 0; i < 4; ++i) {
        viewStyles[static_cast<std::size_t>(i)] =
            styles->addAction(styleNames[i], this, [this, i] { SetViewStyle(i); });
    }
    QMenu* arrange = menu->addMenu("Arrange Icons");
    const char* keyNames[] = {"Name", "Size", "Type", "Modified"};
    for (int i = 0; i < 4; ++i) {
        sortKeys[static_cast<std::size_t>(i)] = arrange->addAction(
            keyNames[i], this, [this, i] { Change([i](ViewPreferences& p) { p.sortKey = i; }); });
    }
    arrange->addSeparator();
    const char* directionNames[] = {"Ascending", "Descending"};
    for (int i = 0; i < 2; ++i) {
        sortDirections[static_cast<std::size_t>(i)] = arrange->addAction(
            directionNames[i], this,
            [this, i] { Change([i](ViewPreferences& p) { p.sortDirection = i; }); });
    }
    QMenu* chosen = menu->addMenu("Choose Columns");
    columns[0] = chosen->addAction("Name");
    columns[1] = chosen->addAction("Size", this, [this] {
        Change([](ViewPreferences& p) { p.sizeColumn = ToggledColumn(p.sizeColumn); });
    });
    columns[2] = chosen->addAction("Modified", this, [this] {
        Change([](ViewPreferences& p) { p.modifiedColumn = ToggledColumn(p.modifiedColumn); });
    });
    Checkable(viewStyles);
    Checkable(sortKeys);
    Checkable(sortDirections);
    Checkable(columns);
    // The local list's own commands; the local page connects to them.
    QMenu* places = menu->addMenu("Go to");
    goTo = places->menuAction();
    goToPersonal = places->addAction("Personal Folder");
    goToDesktop = places->addAction("Desktop");
    goToUp = places->addAction("Up One Level");
    refresh = menu->addAction("Refresh");
    menu->addSeparator();
    menu->addAction("Stop");
}

QAction* ViewMenu::Toggle(QMenu* into, const char* text, std::int32_t ViewPreferences::*field) {
    QAction* action = into->addAction(text, this, [this, field] {
        Change([field](ViewPreferences& p) { p.*field = ToggledVisibility(p.*field); });
    });
    action->setCheckable(true);
    return action;
}

void ViewMenu::Load() {
    const LoadReport report = ReadViewPreferences(dataFolder_, prefs_);
    for (const std::string& warning : report.warnings) {
        std::cerr << kViewPreferencesFileName << ": " << warning << std::endl;
    }
    Apply();
}

void ViewMenu::Apply() {
    const ViewPreferences& p = prefs_;
    const std::pair<QAction*, QWidget*> shown[] = {
        {standard, targets_.standardToolbar}, {quickConnect, targets_.quickConnectBar},
        {statusBar, targets_.statusBar},      {leftPane, targets_.leftPane},
        {queuePane, targets_.queuePane},
    };
    const std::int32_t values[] = {p.standardToolbar, p.quickConnectBar, p.statusBar, p.leftPane,
                                   p.queuePane};
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        shown[i].first->setChecked(Shown(values[i]));
        if (shown[i].second != nullptr) {
            shown[i].second->setVisible(Shown(values[i]));
        }
    }
    for (std::size_t i = 0; i < viewStyles.size(); ++i) {
        viewStyles[i]->setChecked(p.viewStyle == static_cast<int>(i));
        sortKeys[i]->setChecked(p.sortKey == static_cast<int>(i));
    }
    for (std::size_t i = 0; i < sortDirections.size(); ++i) {
        sortDirections[i]->setChecked(p.sortDirection == static_cast<int>(i));
    }
    columns[0]->setChecked(true);
    columns[0]->setEnabled(false);
    columns[1]->setChecked(ColumnChecked(p.sizeColumn));
    columns[2]->setChecked(ColumnChecked(p.modifiedColumn));
}

void ViewMenu::SetViewStyle(int style) {
    Change([style](ViewPreferences& p) { p.viewStyle = style; });
}

void ViewMenu::Change(const std::function<void(ViewPreferences&)>& change) {
    change(prefs_);
    Apply();
    const Status saved = SaveViewPreferences(dataFolder_, prefs_);
    if (!saved.Ok()) {
        emit failed(QString::fromStdString(saved.FullText()));
    }
    emit changed();
}

}  // namespace kovra::desktop
