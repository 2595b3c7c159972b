/*
 * Builds the frame's menu bar. The File entries mostly reuse the toolbar's actions or the site
 * manager's slots, so BuildToolbar and BuildPanes must have run first. View and Window come from
 * their own classes, which are given the frame's bars, panes and window area. The transfer type is
 * held in defaults_.transferType as a code, and MarkTransferType turns that code back into the
 * checked entry of an exclusive group each time the File menu opens.
 */
#include "frame/MainFrame.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

#include "frame/AboutBox.h"
#include "frame/FrameImages.h"
#include "frame/QuickConnectBar.h"
#include "frame/ViewMenu.h"
#include "frame/WindowMenu.h"
#include "local/LocalExplorer.h"
#include "sites/SiteManager.h"

// The frame's menus: File (with the site entries and the transfer type), View, Tools, Window
// and Help.

namespace kovra::desktop {
namespace {

constexpr char kProductPage[] = "https://kovra-ftp.org/download";

}  // namespace

void MainFrame::BuildMenus() {
    BuildFileMenu();
    // ViewMenu is given both bars, the status bar, both tab panes and the data folder; its
    // failures are shown as errors, and the local explorer attaches to it afterwards.
    viewMenu_ = new ViewMenu(
        menuBar(), {standardToolbar_, quickConnectBar_, statusBar(), leftPane_, queuePane_},
        options_.dataFolder);
    connect(viewMenu_, &ViewMenu::failed, this,
            [this](const QString& text) { ShowError(text.toStdString()); });
    localExplorer_->AttachViewMenu(viewMenu_);
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("Tools1");
    QAction* options = tools->addAction("Global Options", this, &MainFrame::ShowGlobalOptions);
    options->setObjectName("GlobalOptions1");
    windowMenu_ = new WindowMenu(menuBar(), mdiArea_);
    addAction(windowMenu_->CloseAction());
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Check for new version", this,
                    [] { QDesktopServices::openUrl(QUrl(kProductPage)); });
    // A modal box on the stack, destroyed as soon as exec returns.
    help->addAction("&About...", this, [this] {
        AboutBox box(this);
        box.exec();
    });
}

void MainFrame::BuildFileMenu() {
    fileMenu_ = menuBar()->addMenu("&File");
    fileMenu_->setObjectName("File1");
    fileNewAction_ =
        fileMenu_->addAction(FrameIcon(kImageNewSite), "&New", siteManager_, &SiteManager::NewSite);
    fileNewAction_->setObjectName("FileNew1");
    fileNewAction_->setShortcut(QKeySequence("Ctrl+N"));
    fileMenu_->addSeparator();
    // These entries trigger the toolbar's actions, so the menu and the toolbar share one handler
    // each.
    fileMenu_->addAction(FrameIcon(kImageConnect), "Connect", connectAction_, &QAction::trigger);
    fileMenu_->addAction(FrameIcon(kImageDisconnect), "Disconnect", disconnectAction_,
                         &QAction::trigger);
    fileMenu_->addAction(FrameIcon(kImageUpload), "Upload", uploadAction_, &QAction::trigger);
    QMenu* transfer = fileMenu_->addMenu("Transfer Type");
    // QActionGroup is exclusive by default, so checking one type unchecks the others.
    auto* group = new QActionGroup(this);
    transferAutoAction_ = transfer->addAction("Auto", this, [this] { SetTransferType("I"); });
    transferAsciiAction_ = transfer->addAction("Ascii", this, [this] { SetTransferType("A"); });
    transferBinaryAction_ = transfer->addAction("Binary", this, [this] { SetTransferType("I"); });
    transferAutoAction_->setObjectName("TransferAuto");
    transferAsciiAction_->setObjectName("TransferAscii");
    transferBinaryAction_->setObjectName("TransferBinary");
    for (QAction* entry : {transferAutoAction_, transferAsciiAction_, transferBinaryAction_}) {
        entry->setCheckable(true);
        group->addAction(entry);
    }
    fileMenu_->addSeparator();
    // Entries on the site manager's selected site.
    fileOpenAction_ = fileMenu_->addAction("Open", siteManager_, &SiteManager::ConnectSelected);
    // The Site Manager tab is brought forward first, so the rename happens where the user can see
    // it.
    fileRenameAction_ = fileMenu_->addAction("Rename", this, [this] {
        leftPane_->setCurrentWidget(siteManager_);
        siteManager_->RenameSelected();
    });
    fileDeleteAction_ = fileMenu_->addAction("Delete", siteManager_, &SiteManager::DeleteSelected);
    filePropertiesAction_ =
        fileMenu_->addAction("Properties", siteManager_, &SiteManager::EditSelected);
    fileOpenAction_->setObjectName("FileOpen1");
    fileRenameAction_->setObjectName("FileRename1");
    fileDeleteAction_->setObjectName("FileDelete1");
    filePropertiesAction_->setObjectName("FileProperties1");
    fileMenu_->addSeparator();
    fileMenu_->addAction(FrameIcon(kImageExit), "E&xit", this, &QWidget::close);
    // Refreshed each time the menu opens: the type mark is read from defaults_, and the site
    // entries are enabled only while the site manager has a selected site.
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] {
        MarkTransferType();
        const bool site = siteManager_->SelectedSite() != nullptr;
        for (QAction* entry :
             {fileOpenAction_, fileRenameAction_, fileDeleteAction_, filePropertiesAction_}) {
            entry->setEnabled(site);
        }
    });
}

void MainFrame::SetTransferType(const std::string& code) {
    defaults_.transferType = code;
    MarkTransferType();
}

void MainFrame::MarkTransferType() {
    const std::string& code = defaults_.transferType;
    // "A" checks Ascii and "I" checks Binary; any other code, including an empty one, checks Auto.
    QAction* mark = code == "A" ? transferAsciiAction_
                                : (code == "I" ? transferBinaryAction_ : transferAutoAction_);
    mark->setChecked(true);
}

}  // namespace kovra::desktop
