/*
 * Builds the View menu and keeps a ViewPreferences record. Every setting command goes through
 * Change: it edits the record, calls Apply to set the check marks and widget visibility, saves the
 * record to the data folder, and emits changed, emitting failed first when saving fails. Load
 * reads the record, prints read warnings to standard error and applies it. The Go to and Refresh
 * entries change no preference; they only re-emit their clicks as signals for the local page.
 */
#include "frame/ViewMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <iostream>

namespace kovra::desktop {
namespace {

// Templated on the array length, so one helper serves the four-, two- and three-entry groups.
template <std::size_t N>
void Checkable(const std::array<QAction*, N>& actions) {
    for (QAction* action : actions) {
        action->setCheckable(true);
    }
}

}  // namespace

ViewMenu::ViewMenu(QMenuBar* bar, ViewTargets targets, std::filesystem::path dataFolder)
    : QObject(bar), targets_(targets), dataFolder_(std::move(dataFolder)) {
    menu_ = bar->addMenu("&View");
    QMenu* toolbars = menu_->addMenu("Toolbars");
    standard_ = Toggle(toolbars, "Standard", &ViewPreferences::standardToolbar);
    quickConnect_ = Toggle(toolbars, "Quick Connect", &ViewPreferences::quickConnectBar);
    statusBar_ = Toggle(toolbars, "Status Bar", &ViewPreferences::statusBar);
    QMenu* panes = menu_->addMenu("Show Panes");
    leftPane_ = Toggle(panes, "Local Folders && Site Manager", &ViewPreferences::leftPane);
    queuePane_ = Toggle(panes, "Queue", &ViewPreferences::queuePane);
    menu_->addSeparator();

    QMenu* styles = menu_->addMenu("View");
    // Loop index i is the value stored in viewStyle, and Apply checks entry i when viewStyle
    // equals i, so this order must match the stored values.
    const char* styleNames[] = {"Large Icons", "Small Icons", "List", "Details"};
    for (int i = 0; i < 4; ++i) {
        viewStyles_[static_cast<std::size_t>(i)] =
            styles->addAction(styleNames[i], this, [this, i] { SetViewStyle(i); });
    }
    QMenu* arrange = menu_->addMenu("Arrange Icons");
    const char* keyNames[] = {"Name", "Size", "Type", "Modified"};
    // Same rule: each entry's position is the sortKey value it stores, matching the four-entry
    // sortKeys_ array.
    for (int i = 0; i < 4; ++i) {
        sortKeys_[static_cast<std::size_t>(i)] = arrange->addAction(
            keyNames[i], this, [this, i] { Change([i](ViewPreferences& p) { p.sortKey = i; }); });
    }
    arrange->addSeparator();
    const char* directionNames[] = {"Ascending", "Descending"};
    for (int i = 0; i < 2; ++i) {
        sortDirections_[static_cast<std::size_t>(i)] = arrange->addAction(
            directionNames[i], this,
            [this, i] { Change([i](ViewPreferences& p) { p.sortDirection = i; }); });
    }
    QMenu* chosen = menu_->addMenu("Choose Columns");
    // Name gets no handler; Apply keeps it checked and disabled.
    columns_[0] = chosen->addAction("Name");
    // ToggledColumn works on the stored value, not on the action's check state, so the record
    // alone decides the next state.
    columns_[1] = chosen->addAction("Size", this, [this] {
        Change([](ViewPreferences& p) { p.sizeColumn = ToggledColumn(p.sizeColumn); });
    });
    columns_[2] = chosen->addAction("Modified", this, [this] {
        Change([](ViewPreferences& p) { p.modifiedColumn = ToggledColumn(p.modifiedColumn); });
    });
    Checkable(viewStyles_);
    Checkable(sortKeys_);
    Checkable(sortDirections_);
    Checkable(columns_);
    // The local list's own commands; the local page connects to them.
    QMenu* places = menu_->addMenu("Go to");
    goTo_ = places->menuAction();
    goToPersonal_ = places->addAction("Personal Folder");
    goToDesktop_ = places->addAction("Desktop");
    goToUp_ = places->addAction("Up One Level");
    refresh_ = menu_->addAction("Refresh");
    menu_->addSeparator();
    menu_->addAction("Stop");
    connect(goToPersonal_, &QAction::triggered, this, &ViewMenu::personalFolderRequested);
    connect(goToDesktop_, &QAction::triggered, this, &ViewMenu::desktopRequested);
    connect(goToUp_, &QAction::triggered, this, &ViewMenu::upRequested);
    connect(refresh_, &QAction::triggered, this, &ViewMenu::refreshRequested);
    // Must run after every action above exists, since it calls each of their pointers.
    NameEntries();
}

// The names the tests find the entries by.
void ViewMenu::NameEntries() {
    setObjectName("ViewMenu");
    menu_->setObjectName("View1");
    standard_->setObjectName("ViewStandard");
    quickConnect_->setObjectName("ViewQuickConnect");
    statusBar_->setObjectName("ViewStatusBar");
    leftPane_->setObjectName("ViewLeftPane");
    queuePane_->setObjectName("ViewQueuePane");
    const char* const styles[] = {"LargeIcons1", "SmallIcons1", "List1", "Details1"};
    const char* const keys[] = {"SortByName", "SortBySize", "SortByType", "SortByModified"};
    for (std::size_t i = 0; i < viewStyles_.size(); ++i) {
        viewStyles_[i]->setObjectName(styles[i]);
        sortKeys_[i]->setObjectName(keys[i]);
    }
    sortDirections_[0]->setObjectName("SortAscending");
    sortDirections_[1]->setObjectName("SortDescending");
    const char* const columns[] = {"ColumnName", "ColumnSize", "ColumnModified"};
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        columns_[i]->setObjectName(columns[i]);
    }
    goTo_->setObjectName("GoTo1");
    goToPersonal_->setObjectName("GoToPersonal");
    goToDesktop_->setObjectName("GoToDesktop");
    goToUp_->setObjectName("GoToUp");
    refresh_->setObjectName("ViewRefresh");
}

// A pointer to member lets one helper serve all five visibility settings; its handler flips that
// field through ToggledVisibility.
QAction* ViewMenu::Toggle(QMenu* into, const char* text, std::int32_t ViewPreferences::*field) {
    QAction* action = into->addAction(text, this, [this, field] {
        Change([field](ViewPreferences& p) { p.*field = ToggledVisibility(p.*field); });
    });
    action->setCheckable(true);
    return action;
}

void ViewMenu::Load() {
    // Warnings do not stop loading: the record, as read or left at its defaults, is applied either
    // way.
    const LoadReport report = ReadViewPreferences(dataFolder_, prefs_);
    for (const std::string& warning : report.warnings) {
        std::cerr << kViewPreferencesFileName << ": " << warning << std::endl;
    }
    Apply();
}

// The shown and values arrays are in the same order, so entry i of each belongs together. A null
// target only gets its check mark set.
void ViewMenu::Apply() {
    const ViewPreferences& p = prefs_;
    const std::pair<QAction*, QWidget*> shown[] = {
        {standard_, targets_.standardToolbar}, {quickConnect_, targets_.quickConnectBar},
        {statusBar_, targets_.statusBar},      {leftPane_, targets_.leftPane},
        {queuePane_, targets_.queuePane},
    };
    const std::int32_t values[] = {p.standardToolbar, p.quickConnectBar, p.statusBar, p.leftPane,
                                   p.queuePane};
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        shown[i].first->setChecked(Shown(values[i]));
        if (shown[i].second != nullptr) {
            shown[i].second->setVisible(Shown(values[i]));
        }
    }
    // viewStyles_ and sortKeys_ both have four entries, so one loop serves both.
    for (std::size_t i = 0; i < viewStyles_.size(); ++i) {
        viewStyles_[i]->setChecked(p.viewStyle == static_cast<int>(i));
        sortKeys_[i]->setChecked(p.sortKey == static_cast<int>(i));
    }
    for (std::size_t i = 0; i < sortDirections_.size(); ++i) {
        sortDirections_[i]->setChecked(p.sortDirection == static_cast<int>(i));
    }
    columns_[0]->setChecked(true);
    columns_[0]->setEnabled(false);
    columns_[1]->setChecked(ColumnChecked(p.sizeColumn));
    columns_[2]->setChecked(ColumnChecked(p.modifiedColumn));
}

void ViewMenu::SetViewStyle(int style) {
    Change([style](ViewPreferences& p) { p.viewStyle = style; });
}

// Apply runs before the save, so the menu and frame show the change even when saving fails;
// changed is emitted in both cases, after failed.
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
