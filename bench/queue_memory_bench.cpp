// Heap growth of one client process over repeated cycles, after warm-up, in three loops: download
// a folder of 1000 files through the queue, "Clear All", close the window; open a connection
// window and close it again; list a folder of 100 000 entries and go back. Each loop's heap in
// use (mallinfo2 after malloc_trim), resident size, open descriptors and threads are read after
// every cycle once the event loop has settled. Prints the growth per cycle against the goal of
// 64 KiB. See bench/README.md.

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FolderBuilder.h"
#include "FrameHarness.h"
#include "Measures.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"

namespace {

namespace fs = std::filesystem;
namespace kt = kovra::test;
using kovra::desktop::ConnectionWindow;
using kovra::desktop::MainFrame;
using kovra::test::Widget;
using namespace kovra::bench;  // EnvNumber, StatusKiB, Say, Now, MachineText

// One name serves as the folder made on the server, the row clicked and the copy removed each
// cycle.
constexpr char kFolderName[] = "camera uploads 2024";
constexpr char kListingName[] = "listing";
// The goal compared against each loop's heap growth per counted cycle.
constexpr double kGoalKiB = 64;

// One reading after a settle; the heap is in KiB as a fraction, the RSS in whole KiB.
struct Sample {
    double heapKiB = 0;
    long rssKiB = 0;
    int descriptors = 0;
    long threads = 0;
};

// Each entry in /proc/self/fd is one open descriptor of this process, plus the three entries taken
// off at the end.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count - 3;  // ".", ".." and the folder's own descriptor
}

// What stays once the event loop has run out of work and freed memory went back.
Sample Settle() {
    // Five rounds of deferred deletes with 50 ms waits, at least 250 ms, so objects whose deletion
    // posts further deletions are gone too.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }
    ::malloc_trim(0);
    Sample s;
    // uordblks is the bytes in chunks currently allocated, so freed memory kept by malloc is not
    // counted.
    s.heapKiB = static_cast<double>(::mallinfo2().uordblks) / 1024.0;
    s.rssKiB = StatusKiB("VmRSS");
    s.descriptors = OpenDescriptors();
    // The same status reader takes the Threads field, which is a count rather than KiB.
    s.threads = StatusKiB("Threads");
    return s;
}

struct Loop {
    std::string name;
    // A loop that ends without failure holds cycles + 1 samples.
    std::vector<Sample> samples;  // before the first cycle, then after each
    std::string failure;
};

// Stops at the first failing cycle and keeps the samples taken so far; Report prints only the
// failure for such a loop.
void RunLoop(Loop& loop, int cycles, const std::function<bool(std::string*)>& cycle) {
    loop.samples.push_back(Settle());
    for (int i = 1; i <= cycles; ++i) {
        std::string failure;
        if (!cycle(&failure)) {
            loop.failure = "cycle " + std::to_string(i) + ": " + failure;
            return;
        }
        loop.samples.push_back(Settle());
        Say(loop.name + ": cycle " + std::to_string(i) + ", heap " +
            std::to_string(static_cast<long>(loop.samples.back().heapKiB)) + " KiB");
    }
}

// Runs the event loop as the program does until ready() (a harness wait sleeps between its
// looks, and the transfer worker waits for the GUI thread at every queue change).
bool Until(const std::function<bool()>& ready, int timeoutMs) {
    // Its own event loop lets queued signals from the worker reach the GUI thread while waiting,
    // which a harness wait that sleeps between its checks would hold up.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready()) {
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
    poll.start();
    limit.start(timeoutMs);
    // A condition already true returns without running the loop.
    if (!ready()) {
        loop.exec();
    }
    // Checked once more after the loop, so a quit by the limit returns false unless the condition
    // came true just then.
    return ready();
}

// Closes the sub-window that holds this window and waits until the frame has one connection window
// fewer.
bool CloseWindow(MainFrame& frame, ConnectionWindow* window) {
    const std::size_t before = frame.ConnectionWindows().size();
    for (QMdiSubWindow* sub : Widget<QMdiArea>(&frame, "mdiArea")->subWindowList()) {
        if (sub->widget() == window) {
            sub->close();
        }
    }
    return kt::WaitFor([&] { return frame.ConnectionWindows().size() + 1 == before; });
}

bool ChooseDownload(ConnectionWindow& window) {
    emit Widget<QMenu>(&window, "RemoteFolderPopupMenu1")->aboutToShow();
    for (QAction* entry : Widget<QMenu>(&window, "RemoteFolderPopupMenu1")->actions()) {
        if (entry->text() == "Download" && entry->isEnabled()) {
            entry->trigger();
            return true;
        }
    }
    return false;
}

bool GoTo(ConnectionWindow& window, const std::string& folder, int timeoutMs) {
    QLineEdit* box = Widget<QLineEdit>(&window, "remote_dir");
    box->setFocus();
    // Select-all and Backspace clear the box before the new path is typed, and Return asks for the
    // listing.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QString::fromStdString(folder));
    QTest::keyClick(box, Qt::Key_Return);
    // Done when the window is idle and the box shows the path asked for.
    return Until(
        [&] {
            return window.Idle() && Widget<QLineEdit>(&window, "remote_dir")->text() ==
                                        QString::fromStdString(folder);
        },
        timeoutMs);
}

void Report(const Loop& loop, int warmup) {
    if (!loop.failure.empty()) {
        std::printf("  %-44s FAILED: %s\n", loop.name.c_str(), loop.failure.c_str());
        return;
    }
    const Sample& first = loop.samples.front();
    // The sample after the warm-up cycles is the baseline: with 10 cycles there are 11 samples,
    // warm-up 2 takes samples[2], and 8 cycles are counted.
    const Sample& warm = loop.samples[static_cast<std::size_t>(warmup)];
    const Sample& last = loop.samples.back();
    const double cycles = static_cast<double>(loop.samples.size() - 1 - warmup);
    // For example, 8 counted cycles going from 1000 to 1400 KiB give 50 KiB per cycle, below the
    // 64 KiB goal.
    const double perCycle = (last.heapKiB - warm.heapKiB) / cycles;
    std::printf("  %-44s %9.1f %9.1f %9.1f %7ld/%-5ld %4d/%-4d %3ld/%-3ld %s\n", loop.name.c_str(),
                perCycle, warm.heapKiB, last.heapKiB, first.rssKiB / 1024, last.rssKiB / 1024,
                first.descriptors, last.descriptors, first.threads, last.threads,
                perCycle < kGoalKiB ? "" : "ABOVE THE GOAL");
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Unlike the download benchmark, tmpfs is used here without checking its free space.
    if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm")) {
        ::setenv("TMPDIR", "/dev/shm", 1);
    }
    const auto number = [](const char* name, long low, long high, long fallback) {
        return EnvNumber("queue_memory_bench", name, low, high, fallback);
    };
    // At least 3 cycles, so there is a cycle left to count after warm-up.
    const int cycles = static_cast<int>(number("KOVRA_BENCH_CYCLES", 3, 1000, 10));
    const int warmup = static_cast<int>(number("KOVRA_BENCH_WARMUP", 1, 100, 2));
    const auto files = static_cast<std::size_t>(number("KOVRA_BENCH_FILES", 1, 100000, 1000));
    const auto entries =
        static_cast<std::size_t>(number("KOVRA_BENCH_ENTRIES", 1, 1000000, 100000));
    const int windows = static_cast<int>(number("KOVRA_BENCH_WINDOWS", 3, 1000, 40));
    const int listings = static_cast<int>(number("KOVRA_BENCH_LISTINGS", 3, 100, 5));
    QApplication app(argc, argv);
    const std::string started = Now();

    // vsftpd (as root) answers a file in about a millisecond; pyftpdlib is the fallback.
    std::string whyNot;
    std::string serverName = "vsftpd";
    if (const char* named = std::getenv("KOVRA_BENCH_SERVER"); named && *named) {
        serverName = named;
    }
    std::unique_ptr<kt::FtpServer> server = kt::StartNamed(serverName, &whyNot);
    if (!server && serverName == "vsftpd") {
        Say("vsftpd cannot run here (" + whyNot + "): pyftpdlib serves instead");
        serverName = "pyftpdlib";
        server = kt::StartNamed(serverName, &whyNot);
    }
    if (!server) {
        std::fprintf(stderr, "queue_memory_bench: no server: %s\n", whyNot.c_str());
        return 1;
    }
    MakeFiles("queue_memory_bench", server->Root() / kFolderName, files, 4096);
    MakeFiles("queue_memory_bench", server->Root() / kListingName, entries, 0);
    kt::TempDir scratch;
    const fs::path local = scratch.Path() / "local";
    fs::create_directories(local);
    kt::WriteDefaultLocalFolder(scratch.Path() / "data", local);
    kt::FrameHarness harness(scratch.Path() / "data");
    MainFrame& frame = harness.Frame();

    Loop download{"download " + std::to_string(files) + " files, Clear All, close", {}, {}};
    RunLoop(download, cycles, [&](std::string* failure) {
        fs::remove_all(local / kFolderName);
        ConnectionWindow* window = harness.QuickConnectTo(*server, failure);
        if (window == nullptr) {
            return false;
        }
        kt::ClickRow(*window, kFolderName);
        // The count before the click lets ended wait for exactly one new request.
        const std::size_t before = frame.Queue().Children(kovra::kNoEntry).size();
        const kovra::TransferQueue& queue = frame.Queue();
        const auto ended = [&] {
            const auto& all = queue.Children(kovra::kNoEntry);
            return all.size() == before + 1 && kt::RequestEnded(queue, all.back());
        };
        // 300 000 ms, five minutes, for the whole download.
        if (!ChooseDownload(*window) || !Until(ended, 300000)) {
            *failure = "the download did not end";
            return false;
        }
        emit Widget<QMenu>(&frame, "PopupMenu1")->aboutToShow();
        // Clear All is triggered without checking whether it is enabled; the check below catches
        // requests it left.
        Widget<QAction>(&frame, "ClearAll1")->trigger();
        if (!frame.Queue().Children(kovra::kNoEntry).empty()) {
            *failure = "Clear All left requests";
            return false;
        }
        return CloseWindow(frame, window);
    });

    Loop browse{"open a connection window, close it (x" + std::to_string(windows) + ")", {}, {}};
    RunLoop(browse, windows, [&](std::string* failure) {
        ConnectionWindow* window = harness.QuickConnectTo(*server, failure);
        return window != nullptr && CloseWindow(frame, window);
    });

    Loop listing{
        "list " + std::to_string(entries) + " entries, back (x" + std::to_string(listings) + ")",
        {},
        {}};
    // The window for the listing loop is opened outside RunLoop, so its first sample is taken with
    // the window already open.
    ConnectionWindow* window = harness.QuickConnectTo(*server, &whyNot);
    if (window == nullptr) {
        listing.failure = whyNot;
    } else {
        // The login folder is the server's to choose (a system user's home for vsftpd).
        const std::string home = Widget<QLineEdit>(window, "remote_dir")->text().toStdString();
        // A login folder of "/" gives "/listing"; "/home/ftp" gives "/home/ftp/listing".
        const std::string into = (home == "/" ? "" : home) + "/" + kListingName;
        RunLoop(listing, listings, [&](std::string* failure) {
            if (!GoTo(*window, into, 300000)) {
                *failure = "the folder was not listed";
                return false;
            }
            // Going back to the login folder gets 60 s, less than the 300 s allowed for the large
            // listing.
            if (!GoTo(*window, home, 60000)) {
                *failure = "the way back was not listed";
                return false;
            }
            return true;
        });
        // Closed after the last sample, so the close itself is in no reading.
        CloseWindow(frame, window);
    }

    std::printf(
        "\nKovra FTP memory per cycle: one client process, %s on 127.0.0.1, heap in use"
        " (mallinfo2 after malloc_trim) read once the event loop settled after each cycle\n",
        serverName.c_str());
    std::printf("date:    %s\nmachine: %s\n", started.c_str(), MachineText().c_str());
    std::printf("warm-up: %d cycles not counted; goal below %.0f KiB per cycle\n\n", warmup,
                kGoalKiB);
    std::printf("  %-44s %9s %9s %9s %13s %9s %7s\n", "loop", "KiB/cyc", "heap KiB", "end KiB",
                "RSS MiB", "fds", "threads");
    int status = 0;
    for (const Loop* loop : {&download, &browse, &listing}) {
        // The warm-up is capped at two fewer than the samples taken: with cycles at 3 and warm-up
        // at 5, it becomes 2, leaving one counted cycle; a loop with fewer than 2 samples gets 0.
        const int loopWarmup = std::min<int>(warmup, static_cast<int>(loop->samples.size()) - 2);
        Report(*loop, std::max(loopWarmup, 0));
        // Any loop's failure makes the exit status 1, while the other loops are still reported.
        status |= loop->failure.empty() ? 0 : 1;
    }
    std::printf(
        "\nKiB/cyc: heap growth from after the warm-up to the end over the cycles counted; RSS,"
        " descriptors and threads: before the first cycle / after the last.\n");
    harness.Close();
    return status;
}
