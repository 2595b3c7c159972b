// Pictures of SFTP, for the documentation (run by scripts/screenshots beside the tour): the Site
// Properties' Type tab of an SFTP site with its key file, the question about an unknown host key,
// and the connection it lets through, against a real sshd on loopback.

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "ScreenshotMain.h"
#include "SshTestSupport.h"
#include "settings/KeyStore.h"
#include "settings/SiteStore.h"
#include "sites/SiteManager.h"
#include "sites/SitePropertiesDialog.h"

using kovra::desktop::ConnectionWindow;
using kovra::desktop::HostKeyDialog;
using kovra::desktop::MainFrame;
using kovra::desktop::SiteManager;
using kovra::desktop::SitePropertiesDialog;
using kovra::test::Widget;
namespace fs = std::filesystem;
namespace kt = kovra::test;

namespace {

// Runs act on the next modal window of type T once it is shown; throws when none opens.
template <class T>
void OnModal(const std::function<void()>& trigger, const std::function<void(T&)>& act) {
    // WaitFor below polls this flag, which is handed to WhenModalShows so the wait ends once the
    // callback has handled the modal.
    bool acted = false;
    // An exception from act is kept here and rethrown after the wait, rather than thrown out of
    // the callback.
    std::string failure;
    kt::WhenModalShows<T>(
        [&](T& modal) {
            try {
                if (!QTest::qWaitForWindowExposed(&modal)) {
                    throw std::runtime_error(modal.windowTitle().toStdString() + " was not shown");
                }
                act(modal);
            } catch (const std::exception& e) {
                failure = e.what();
                // Rejecting ends the failed modal so trigger can return and the wait can finish.
                // The error then surfaces from OnModal.
                modal.reject();
            }
        },
        &acted);
    // The watcher is registered before trigger runs, because trigger may open the modal and block
    // until it closes.
    trigger();
    // If no modal of type T is handled within 30000 ms, OnModal throws, even if trigger has
    // already returned.
    if (!kt::WaitFor([&] { return acted; }, 30000)) {
        throw std::runtime_error("a dialog did not open");
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

void MakeTree(const fs::path& root) {
    // Only folders and plain files are made. They serve as the listing shown in the connection
    // screenshot.
    for (const char* folder : {"backups", "backups/2026-12", "config"}) {
        fs::create_directories(root / folder);
    }
    // Each file gets a different size (1'200'000, 2'400, 900 and 1'300 bytes), so the listing
    // shows varied sizes.
    kt::WriteFile(root / "backups/2026-12/home.tar.zst", std::string(1'200'000, 'b'));
    kt::WriteFile(root / "config/nginx.conf", std::string(2'400, 'c'));
    kt::WriteFile(root / "README.txt", std::string(900, 'r'));
    kt::WriteFile(root / "restore.sh", std::string(1'300, 's'));
}

void SiteShot(MainFrame& frame, const fs::path& keys, const QString& folder) {
    // The statuses of InitKeyStore and GetExchangeKey are not checked. Only their values are used
    // to encrypt the stored site.
    const kovra::ExchangeKey key = kovra::GetExchangeKey(kovra::InitKeyStore(keys).value).value;
    kovra::SiteValues values;
    values.label = "Backup server";
    values.host = "backup.example.net";
    values.username = "alice";
    values.port = "22";
    values.protocol = kovra::Protocol::kSftp;
    values.keyFile = "/home/alice/.ssh/id_ed25519";
    values.defaultRemoteFolder = "/srv/backups";
    // The site is written to the data folder before the site manager loads its tree, so
    // LoadSiteTree finds it and SelectSite(0) picks it.
    if (const kovra::Status added = kovra::AppendSite(frame.DataFolder(), values, key);
        !added.Ok()) {
        throw std::runtime_error(added.FullText());
    }
    Widget<QAction>(&frame, "ToolButton8")->trigger();
    auto& sites = *Widget<SiteManager>(&frame, "SiteManager");
    sites.LoadSiteTree();
    sites.SelectSite(0);
    OnModal<SitePropertiesDialog>(
        [&] { sites.EditSelected(); },
        [&](SitePropertiesDialog& dialog) {
            // Tab index 1 is made current before the capture, so the picture shows that page
            // rather than the first one.
            Widget<QTabWidget>(&dialog, "PageControl1")->setCurrentIndex(1);
            kt::SaveSettled(&dialog, folder + "/site-type-sftp.png");
            // Rejecting leaves the stored site as it was written above.
            dialog.reject();
        });
}

void HostKeyShots(kt::FrameHarness& harness, const kt::SshServer& server, const QString& folder) {
    OnModal<HostKeyDialog>(
        [&] {
            // The data folder is fresh, so the loopback server's host key is unknown and the
            // connection raises the host-key question.
            harness.TypeQuickConnect("sftp://127.0.0.1:" + std::to_string(server.Port()),
                                     server.User(), server.Password(), "21");
        },
        [&](HostKeyDialog& dialog) {
            kt::SaveSettled(&dialog, folder + "/host-key.png");
            // Accepting lets the connection continue to its listing. The screenshot has already
            // been taken.
            dialog.accept();
        });
    ConnectionWindow* window = harness.LastWindow();
    // A missing window and a listing that does not arrive within 30000 ms both end the tour with
    // the same error.
    if (window == nullptr || !harness.WaitForListing(*window, 30000)) {
        throw std::runtime_error("the SFTP connection did not list its folder");
    }
    // The subwindow that holds this connection window is maximized so it fills the frame in the
    // last picture.
    for (QMdiSubWindow* sub : harness.Frame().findChildren<QMdiSubWindow*>()) {
        if (sub->widget() == window) {
            sub->showMaximized();
        }
    }
    kt::SaveSettled(&harness.Frame(), folder + "/sftp-connection.png");
}

void Tour(const QString& folder) {
    std::string whyNot;
    // On failure, Start leaves the server null and puts the reason in whyNot.
    std::unique_ptr<kt::SshServer> server = kt::SshServer::Start(&whyNot);
    if (!server) {
        throw std::runtime_error("sshd cannot run here: " + whyNot);
    }
    MakeTree(server->Root());
    kt::TempDir temp;
    const fs::path data = temp.Path() / "data";
    const fs::path keys = temp.Path() / "keys";
    // Quick connections made through this data folder start in the server's root, where MakeTree
    // put the files.
    kt::WriteDefaultRemoteFolder(data, server->Root());
    kt::FrameHarness harness(data, keys);
    harness.Frame().move(20, 20);
    harness.Frame().resize(1100, 750);
    // The site shot comes first, and the host-key shots, which need the live server, come last.
    SiteShot(harness.Frame(), keys, folder);
    HostKeyShots(harness, *server, folder);
}

}  // namespace

int main(int argc, char** argv) {
    return kt::RunScreenshotTour(argc, argv, "kovra-ftp-sftp-screenshots", Tour);
}
