#pragma once
// The View menu and the view preferences behind it: which toolbars and panes show, and the local
// list's view style, order and columns. Each command changes one setting, applies the record to
// the menu marks and the frame, and saves it to gen.dat.

#include <QObject>
#include <array>
#include <filesystem>
#include <functional>

#include "settings/ViewPreferences.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kovra::desktop {

// The parts of the frame whose visibility the record decides.
struct ViewTargets {
    QWidget* standardToolbar = nullptr;
    QWidget* quickConnectBar = nullptr;
    QWidget* statusBar = nullptr;
    QWidget* leftPane = nullptr;
    QWidget* queuePane = nullptr;
};

class ViewMenu : public QObject {
    Q_OBJECT

  public:
    ViewMenu(QMenuBar* bar, ViewTargets targets, std::filesystem::path dataFolder);

    // Reads gen.dat (defaults without it) and applies it.
    void Load();
    void Apply();
    const ViewPreferences& Preferences() const { return prefs_; }
    // The view style as the View entries set it (the local page's view-style button steps
    // through them this way): applied, saved, and `changed`.
    void SetViewStyle(int style);

  signals:
    // After a change was applied and saved (the local list shows it again).
    void changed();
    // A setting could not be saved or read: what to tell the user.
    void failed(const QString& text);
    // The "Go to" entries and "Refresh": commands on the local page.
    void personalFolderRequested();
    void desktopRequested();
    void upRequested();
    void refreshRequested();

  private:
    void NameEntries();
    void Change(const std::function<void(ViewPreferences&)>& change);
    QAction* Toggle(QMenu* menu, const char* text, std::int32_t ViewPreferences::*field);

    ViewTargets targets_;
    std::filesystem::path dataFolder_;
    ViewPreferences prefs_;

    QMenu* menu_ = nullptr;
    QAction* standard_ = nullptr;
    QAction* quickConnect_ = nullptr;
    QAction* statusBar_ = nullptr;
    QAction* leftPane_ = nullptr;
    QAction* queuePane_ = nullptr;
    std::array<QAction*, 4> viewStyles_{};      // Large Icons, Small Icons, List, Details
    std::array<QAction*, 4> sortKeys_{};        // Name, Size, Type, Modified
    std::array<QAction*, 2> sortDirections_{};  // Ascending, Descending
    std::array<QAction*, 3> columns_{};         // Name, Size, Modified
    QAction* goTo_ = nullptr;                   // the "Go to" submenu's entry
    QAction* goToPersonal_ = nullptr;
    QAction* goToDesktop_ = nullptr;
    QAction* goToUp_ = nullptr;
    QAction* refresh_ = nullptr;
};

}  // namespace kovra::desktop
