#pragma once
// For the tests that drive the Site Properties dialog on its own: the dialog shown over a data
// folder, its tabs, OK with the message it gave, and a site that passes every check.

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "FrameHarness.h"
#include "Gestures.h"
#include "settings/KeyStore.h"
#include "sites/SitePropertiesDialog.h"

namespace kovra::test {

// A dialog for a new site, shown (not modal, so the test keeps control).
inline std::unique_ptr<desktop::SitePropertiesDialog> OpenSiteDialog(
    const std::filesystem::path& dataFolder, const ExchangeKey& key, QWidget* parent = nullptr) {
    auto dialog = std::make_unique<desktop::SitePropertiesDialog>(dataFolder, key, parent);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) {
        qWarning("the dialog was not shown");
    }
    return dialog;
}

// Clicks the dialog's tab as a user does; false when it did not come to the front.
inline bool ShowTab(desktop::SitePropertiesDialog& dialog, int index) {
    return ShowTab(Widget<QTabWidget>(&dialog, "PageControl1"), index);
}

// Clicks OK; the text of the message box that showed (answered with its OK button), empty when
// none did.
inline QString ClickOk(desktop::SitePropertiesDialog& dialog) {
    MessageBoxCatcher box;
    QTest::mouseClick(Widget<QPushButton>(&dialog, "Button2"), Qt::LeftButton);
    return box.Text();
}

// Fills the General tab with a site that passes every check.
inline void FillGoodSite(desktop::SitePropertiesDialog& dialog, const QString& label) {
    if (!ShowTab(dialog, 0)) {
        QFAIL("the General tab did not open");
    }
    Retype(Widget<QLineEdit>(&dialog, "Label_txt"), label);
    Retype(Widget<QLineEdit>(&dialog, "Host_txt"), label + ".example.org");
    Retype(Widget<QLineEdit>(&dialog, "Username_txt"), "bob");
    Retype(Widget<QLineEdit>(&dialog, "Password_txt"), "secret");
}

}  // namespace kovra::test
