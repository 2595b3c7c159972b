// Times the main window downloading one folder of 10 000 files of 4 KiB, with the queue view
// shown, against `kovra-ftp-cli get` of the same folder, in one run, on vsftpd (pyftpdlib when
// vsftpd cannot run here) started on loopback as the tests start it. The window is timed from the
// connection window's popup "Download" to the request's entry done and its worker ended, with the
// program's own event loop running; meanwhile a 5 ms timer on the GUI thread records how long the
// thread was held up between its firings. Prints medians, the ratio window/command line, the
// GUI's longest stalls and the peak memory of both. See bench/README.md.

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildLauncher.h"
#include "FolderBuilder.h"
#include "FrameHarness.h"
#include "Measures.h"
#include "connection/LogView.h"
#include "queue/QueueModel.h"
#include "queue/QueueView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kovra::bench;  // Seconds, CpuSeconds, StatusKiB, MiB, MachineText, ...
using kovra::desktop::ConnectionWindow;
using kovra::desktop::QueueView;
using kovra::test::Widget;

// The same limit bounds both the window's wait and the child launcher's run of the command line,
// so neither side gets longer than the other before it counts as failed.
constexpr int kDownloadTimeoutSeconds = 600;
// The GUI-thread timer's interval; each recorded stall is the gap between two firings minus this
// value, so a thread that is never held up gives gaps near zero.
constexpr int kTickMs = 5;
// One name serves as the folder made on the server, the row clicked in the remote list, the
// command line's argument and the copy checked in both local folders.
constexpr char kFolderName[] = "camera uploads 2024";

// The defaults here match the fallbacks given to EnvNumber below, so an unset variable and a
// missing field give the same run.
struct BenchSettings {
    std::size_t files = 10000;
    std::size_t fileSize = 4096;
    int rounds = 3;
    std::string server = "vsftpd";
    // A path fixed at build time; ReadSettings replaces it when KOVRA_CLI is set and checks either
    // one for execute permission.
    fs::path cli = KOVRA_CLI_PATH;
};

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "queue_download_bench: %s\n", text.c_str());
    std::exit(1);
}

// Reads every setting from the environment and exits with status 1 on a bad server name or a
// command line that cannot be run, so a wrong setup stops before Qt, the server and the 10 000
// files are started or made.
BenchSettings ReadSettings() {
    BenchSettings settings;
    // The lambda only fixes the program name that EnvNumber puts in its messages; range and
    // fallback come from each call.
    auto number = [](const char* name, long low, long high, long fallback) {
        return EnvNumber("queue_download_bench", name, low, high, fallback);
    };
    settings.files = static_cast<std::size_t>(number("KOVRA_BENCH_FILES", 1, 999999, 10000));
    // The size may be 0, giving empty files, and goes up to 1 << 24 bytes, that is 16 MiB per
    // file.
    settings.fileSize = static_cast<std::size_t>(number("KOVRA_BENCH_FILE_SIZE", 0, 1 << 24, 4096));
    settings.rounds = static_cast<int>(number("KOVRA_BENCH_ROUNDS", 1, 100, 3));
    // An empty value counts as unset and keeps vsftpd.
    if (const char* server = std::getenv("KOVRA_BENCH_SERVER"); server && *server) {
        settings.server = server;
        if (settings.server != "vsftpd" && settings.server != "pyftpdlib") {
            Die("KOVRA_BENCH_SERVER is vsftpd or pyftpdlib, not " + settings.server);
        }
    }
    if (const char* cli = std::getenv("KOVRA_CLI"); cli && *cli) {
        // A relative path is made absolute against the working directory at start, so the command
        // stays valid whatever folder the child runs in.
        settings.cli = fs::absolute(cli);
    }
    // access() checks execute permission for the real user; a missing file fails here too.
    if (::access(settings.cli.c_str(), X_OK) != 0) {
        Die("kovra-ftp-cli not found or not executable: " + settings.cli.string());
    }
    return settings;
}

// ---------------------------------------------------------------------------------------------
// The served folder (bench/FolderBuilder.h): each file's bytes depend on its number, so a copy is
// checked against the name it has.

// Every file arrived with its size, nothing else is there, and one file in 500 has its bytes.
bool CheckCopy(const fs::path& folder, const BenchSettings& settings, std::string* failure) {
    // Every entry in the folder is counted, whatever its name, so extra files make the check fail
    // even when all expected files are right.
    std::size_t entries = 0;
    std::error_code error;
    // With the error_code form a missing or unreadable folder yields no entries and sets error
    // instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        (void)entry;
        ++entries;
    }
    if (error) {
        *failure = "cannot read " + folder.string() + ": " + error.message();
        return false;
    }
    std::size_t right = 0;
    std::string firstWrong;
    // Each expected name is looked up in turn; file_size resets error on success, so a failure for
    // one file does not carry over to the next.
    for (std::size_t i = 0; i < settings.files; ++i) {
        const fs::path path = folder / FileName(i);
        const auto size = fs::file_size(path, error);
        bool ok = !error && size == settings.fileSize;
        // Reading every file would make the check slow, so only files 0, 500, 1000 and so on are
        // compared byte for byte: 20 of them for 10 000 files. All other files are checked by size
        // alone.
        if (ok && i % 500 == 0) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            ok = bytes == FileBytes(i, settings.fileSize);
        }
        if (ok) {
            ++right;
        } else if (firstWrong.empty()) {
            firstWrong = path.filename().string();
        }
    }
    // Both counts must match: one missing file plus one stray extra gives entries 10000 but right
    // 9999, and still fails.
    if (entries != settings.files || right != settings.files) {
        *failure = std::to_string(entries) + " entries, " + std::to_string(right) + " of the " +
                   std::to_string(settings.files) + " files right" +
                   (firstWrong.empty() ? "" : ", first wrong: " + firstWrong);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Measures

double ThreadCpuSeconds() {
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so called on the GUI thread it
    // leaves out the transfer worker's time.
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Holds one value per round, in round order, for the medians and the per-round lists in the
// report.
struct Figures {
    std::vector<double> values;
    // Sorts a copy so that values keeps round order for All; an empty set gives 0.
    double Median() const {
        if (values.empty()) {
            return 0;
        }
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        // With an even count the two middle values are averaged: {3, 1, 2, 4} sorts to 1 2 3 4 and
        // gives (2 + 3) / 2 = 2.5.
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    double Max() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
    // Each value is printed with the caller's format into a 32-byte buffer; snprintf cuts longer
    // text.
    std::string All(const char* format = "%.3f ") const {
        std::string text;
        char buf[32];
        for (double v : values) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format is not a literal here, so the warning about non-literal formats is
            // silenced just for this call.
            std::snprintf(buf, sizeof buf, format, v);
#pragma GCC diagnostic pop
            text += buf;
        }
        return text;
    }
};

// The value below which that share of the samples lie (nearest rank).
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Adding 0.999 before truncating rounds the rank up in nearly all cases: 1000 samples at 0.99
    // give rank 990, index 989; 150 samples give 148.5 + 0.999, rank 149, index 148.
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size()) + 0.999);
    // The rank is clamped to 1..n, so a tiny share picks the smallest value and share 1 the
    // largest.
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// ---------------------------------------------------------------------------------------------
// The command line, started by the launcher forked before Qt loaded (ChildLauncher.h).

using kovra::bench::ChildRun;

// Runs the command line with the same timeout as the window and with HOME set to the scratch
// folder; the output and error files are reused each round.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& home,
                  const fs::path& outFile, const fs::path& errFile) {
    return kovra::bench::ChildLauncher::Instance().Run(
        {argv, kovra::bench::EnvironmentWith({"HOME=" + home.string()}, {"HOME="}), outFile,
         errFile, kDownloadTimeoutSeconds});
}

// ---------------------------------------------------------------------------------------------
// The window: the folder's row clicked, then the connection window's popup "Download" chosen as
// a user does; the event loop runs as the program's does until the request's entry is done and
// its worker has ended.

struct WindowRun {
    bool ok = false;
    // Ends when the worker has stopped as well as the entry being done, so this is the later of
    // the two times.
    double seconds = 0;      // the command to the worker's end (QUIT and ReportFinished)
    double doneSeconds = 0;  // the command to the request's entry done
    double cpuSeconds = 0;   // this process, all threads
    // The GUI thread alone, from ThreadCpuSeconds; cpuSeconds above covers the worker too.
    double guiCpuSeconds = 0;
    double stallMaxMs = 0;  // longest gap between two 5 ms ticks, less the 5 ms
    // From Percentile over all of this run's gaps at share 0.99.
    double stallP99Ms = 0;
    // The number of gaps recorded, one less than the number of tick firings.
    std::size_t ticks = 0;
    // Counts all descendants of the request, not the request itself.
    std::size_t queueRows = 0;  // rows below the request in the queue model at its end
    std::string failure;
};

// Any state other than waiting, connecting or running counts as ended, so a failed request also
// ends the wait; whether it is done is checked afterwards.
bool Ended(kovra::EntryState state) {
    return state != kovra::EntryState::kWaiting && state != kovra::EntryState::kConnecting &&
           state != kovra::EntryState::kRunning;
}

// Opens the connection window's popup as far as its entries go and chooses "Download".
bool ChooseDownload(ConnectionWindow& window) {
    // aboutToShow is emitted without opening the menu, so whatever listens to it updates its
    // entries before they are read.
    emit Widget<QMenu>(&window, "RemoteFolderPopupMenu1")->aboutToShow();
    for (QAction* entry : Widget<QMenu>(&window, "RemoteFolderPopupMenu1")->actions()) {
        // Only an enabled "Download" is triggered; if none is there, false is returned and the
        // caller reports the popup.
        if (entry->text() == "Download" && entry->isEnabled()) {
            entry->trigger();
            return true;
        }
    }
    return false;
}

// Recurses over every row under parent in column 0: a parent with two children, one of which has
// three, gives 2 + 3 = 5.
std::size_t CountRows(const QAbstractItemModel& model, const QModelIndex& parent) {
    std::size_t rows = 0;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        rows += 1 + CountRows(model, model.index(r, 0, parent));
    }
    return rows;
}

WindowRun TimeWindowDownload(kovra::desktop::MainFrame& frame, ConnectionWindow& window) {
    kovra::TransferQueue& queue = frame.Queue();
    kovra::desktop::QueueModel& model =
        *Widget<kovra::desktop::QueueView>(&frame, "TreeView1")->Model();
    // The top-level count before the click shows below whether "Download" added exactly one
    // request.
    const std::size_t requestsBefore = queue.Children(kovra::kNoEntry).size();
    kovra::EntryId request = kovra::kNoEntry;
    // A zero time_point means "not yet"; the timers' lambdas and the timeout check below test
    // against it.
    Clock::time_point doneAt{};
    Clock::time_point endAt{};
    QEventLoop loop;

    // The GUI thread's stalls: the gaps between the firings of a 5 ms timer.
    std::vector<double> gaps;
    // Room for 65 536 gaps, over five minutes of 5 ms ticks, so push_back does not reallocate
    // during most runs.
    gaps.reserve(1 << 16);
    Clock::time_point lastTick{};
    QTimer tick;
    // A precise timer keeps millisecond accuracy; Qt's default coarse timer may shift firings by
    // up to 5 % of the interval.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        // The first firing only records its time, since a gap needs two firings.
        if (lastTick != Clock::time_point{}) {
            // A timer can fire a little early, which would make the gap less 5 ms negative, so it
            // is clamped at 0.
            gaps.push_back(std::max(0.0, Seconds(now - lastTick) * 1000.0 - kTickMs));
        }
        lastTick = now;
    });

    // The worker's end comes just after the entry's last change; it is looked for every
    // millisecond once the entry is done, and checked at every tick before that (a request that
    // fails early still ends the wait).
    QTimer endPoll;
    endPoll.setTimerType(Qt::PreciseTimer);
    endPoll.setInterval(1);
    // The loop ends only when the worker has stopped and the entry has ended; if the entry's end
    // was not seen through dataChanged, as with a request that fails early, doneAt takes the same
    // time as endAt.
    const auto checkEnd = [&] {
        if (request != kovra::kNoEntry && !queue.WorkerRunning(request) &&
            Ended(queue.Find(request)->state)) {
            endAt = Clock::now();
            if (doneAt == Clock::time_point{}) {
                doneAt = endAt;
            }
            loop.quit();
        }
    };
    QObject::connect(&endPoll, &QTimer::timeout, &loop, checkEnd);
    QObject::connect(&tick, &QTimer::timeout, &loop, checkEnd);
    // A new state is told to the view at once, so the entry's end is seen as it is shown.
    const auto changed = QObject::connect(&model, &QAbstractItemModel::dataChanged, &loop, [&] {
        if (request != kovra::kNoEntry && doneAt == Clock::time_point{} &&
            Ended(queue.Find(request)->state)) {
            doneAt = Clock::now();
            // The 1 ms poll starts only once the entry is done, so it costs nothing while the
            // download runs.
            endPoll.start();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    // The limit quits without setting endAt, which the check after the loop reads as a timeout.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });

    WindowRun run;
    // The CPU counters are read before the timer starts and the click, so all the download's work
    // falls between the two readings.
    const double cpuBefore = ProcessCpuSeconds();
    const double guiCpuBefore = ThreadCpuSeconds();
    tick.start();
    // The clock starts just before the popup's action, so the work done by the click itself is
    // counted.
    const Clock::time_point start = Clock::now();
    if (!ChooseDownload(window)) {
        run.failure = "the popup's \"Download\" is missing or disabled";
        return run;
    }
    const auto& requests = queue.Children(kovra::kNoEntry);
    if (requests.size() != requestsBefore + 1) {
        run.failure = "\"Download\" added no request";
        return run;
    }
    // The new request is the last top-level entry.
    request = requests.back();
    // The limit starts only once a request exists, so the early returns above never wait.
    limit.start(kDownloadTimeoutSeconds * 1000);
    loop.exec();
    const double cpuAfter = ProcessCpuSeconds();
    const double guiCpuAfter = ThreadCpuSeconds();
    // The tick stops after the CPU readings, so its own firings during the run are counted in
    // both.
    tick.stop();
    QObject::disconnect(changed);

    if (endAt == Clock::time_point{}) {
        run.failure =
            "the request had not ended after " + std::to_string(kDownloadTimeoutSeconds) + " s";
        return run;
    }
    const kovra::QueueEntry* entry = queue.Find(request);
    // Any ended state other than done fails the run; the state is printed as its number beside the
    // entry's reason.
    if (entry->state != kovra::EntryState::kDone) {
        run.failure = "the request ended " + std::to_string(static_cast<int>(entry->state)) + ": " +
                      entry->reason;
        return run;
    }
    run.seconds = Seconds(endAt - start);
    run.doneSeconds = Seconds(doneAt - start);
    run.cpuSeconds = cpuAfter - cpuBefore;
    run.guiCpuSeconds = guiCpuAfter - guiCpuBefore;
    run.ticks = gaps.size();
    run.stallMaxMs = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    run.stallP99Ms = Percentile(gaps, 0.99);
    // Read after the loop, so it counts the rows the model holds under the request at its end.
    run.queueRows = CountRows(model, model.IndexOf(request));
    run.ok = true;
    return run;
}

// The queue view's popup "Clear All", as a user empties the queue between two downloads.
void ClearQueue(kovra::desktop::QueueView& view) {
    emit Widget<QMenu>(&view, "PopupMenu1")->aboutToShow();
    // The action is triggered only when enabled after the popup's update; otherwise nothing is
    // cleared.
    if (Widget<QAction>(&view, "ClearAll1")->isEnabled()) {
        Widget<QAction>(&view, "ClearAll1")->trigger();
    }
}

// ---------------------------------------------------------------------------------------------

struct Result {
    std::string server;
    std::string note;
    std::string failure;
    // Each Figures gets one value per round; stallMax and stallP99 are reported by their worst
    // round.
    Figures window, windowDone, windowCpu, windowGuiCpu, stallMax, stallP99, ticks;
    Figures cli, cliCpu;
    // VmRSS once connected and before any round.
    long frameBeforeKiB = 0;
    long windowPeakKiB = 0;
    // The largest ru_maxrss over all rounds' children.
    long cliPeakKiB = 0;
    // Taken from the last round only.
    std::size_t queueRows = 0;
};

// Any failure is left in result.failure and returns at once, so Report prints what was reached and
// main's exit status follows.
void Run(const BenchSettings& settings, Result& result) {
    std::string whyNot;
    std::unique_ptr<kovra::test::FtpServer> server =
        kovra::test::StartNamed(settings.server, &whyNot);
    result.server = settings.server;
    // Falls back to pyftpdlib only when vsftpd was the server asked for; a failing pyftpdlib fails
    // the run.
    if (!server && settings.server == "vsftpd") {
        result.note = "vsftpd cannot run here (" + whyNot +
                      "); pyftpdlib serves instead, run as root for vsftpd";
        Say("NOTE: " + result.note);
        server = kovra::test::StartNamed("pyftpdlib", &whyNot);
        result.server = "pyftpdlib";
    }
    if (!server) {
        result.failure = "no server: " + whyNot;
        return;
    }
    // The folder is made under the server's root, so the same bytes are served to both clients.
    const fs::path folder = server->Root() / kFolderName;
    Say(result.server + ": making " + std::to_string(settings.files) + " files of " +
        std::to_string(settings.fileSize) + " bytes in " + folder.string());
    MakeFiles("queue_download_bench", folder, settings.files, settings.fileSize);

    kovra::test::TempDir scratch;
    const fs::path windowLocal = scratch.Path() / "window";
    const fs::path cliLocal = scratch.Path() / "cli";
    fs::create_directories(windowLocal);
    fs::create_directories(cliLocal);
    const fs::path passwordFile = scratch.Path() / "password";
    {
        // The inner scope closes the file before its permissions are set and before the command
        // line reads it.
        std::ofstream password(passwordFile);
        password << server->Password() << "\n";
    }
    // Owner read and write only, 0600, before any child reads it.
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path home = scratch.Path() / "home";
    fs::create_directories(home);
    const fs::path out = scratch.Path() / "out";
    const fs::path err = scratch.Path() / "err";
    const std::vector<std::string> getCommand{settings.cli.string(),
                                              "--passive",
                                              "-u",
                                              server->User(),
                                              "--password-file",
                                              passwordFile.string(),
                                              server->Host(),
                                              "-P",
                                              std::to_string(server->Port()),
                                              "get",
                                              kFolderName,
                                              "-o",
                                              cliLocal.string(),
                                              "--on-exists",
                                              "overwrite"};

    // The frame starts its local folder in windowLocal (gc.dat), where "Download" puts the copy.
    const fs::path data = scratch.Path() / "data";
    // The frame's data folder names windowLocal as its local folder, so the window's copy lands
    // beside the command line's.
    kovra::test::WriteDefaultLocalFolder(data, windowLocal);
    kovra::test::FrameHarness harness(data);
    kovra::desktop::MainFrame& frame = harness.Frame();
    // The bottom pane shows its "Queue" page, chosen on its tab as a user does.
    QTabBar* tabs = Widget<QTabWidget>(&frame, "Panel2")->tabBar();
    // Every tab is looked at, and the "Queue" tab is clicked only when it is not already current.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == "Queue" &&
            Widget<QTabWidget>(&frame, "Panel2")->currentIndex() != i) {
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
        }
    }
    std::string failure;
    ConnectionWindow* window = harness.QuickConnectTo(*server, &failure);
    if (window == nullptr) {
        result.failure = "the window did not connect: " + failure;
        return;
    }
    // The benchmark times the download with the queue view shown, so a hidden view fails the run
    // rather than measuring something else.
    if (!Widget<QueueView>(&frame, "TreeView1")->isVisible()) {
        result.failure = "the queue view is not shown";
        return;
    }
    if (kovra::test::RowOf(*window, kFolderName) < 0) {
        result.failure = "the folder's row is not in the remote list";
        return;
    }
    // Read once connected, after the remote list is loaded, and before the first download.
    result.frameBeforeKiB = StatusKiB("VmRSS");
    // If the peak cannot be restarted, the reported peak also covers start-up and login, and the
    // note says so.
    const bool peakReset = ResetPeak();
    if (!peakReset) {
        result.note +=
            (result.note.empty() ? "" : "; ") +
            std::string("VmHWM could not be restarted: the window's peak is since start");
    }

    // Each round runs the window first and then the command line, so any drift over the run falls
    // on both alike.
    for (int round = 1; round <= settings.rounds; ++round) {
        // Both copies removed, the queue emptied: every round starts alike.
        fs::remove_all(windowLocal / kFolderName);
        fs::remove_all(cliLocal / kFolderName);
        ClearQueue(*Widget<QueueView>(&frame, "TreeView1"));
        // The folder's row is clicked again each round, since the popup's "Download" acts on the
        // row chosen.
        kovra::test::ClickRow(*window, kFolderName);
        WindowRun win = TimeWindowDownload(frame, *window);
        // The copy is checked only after the measured time, and only when the run itself
        // succeeded.
        if (win.ok && !CheckCopy(windowLocal / kFolderName, settings, &failure)) {
            win.ok = false;
            win.failure = "the copy is not the folder: " + failure;
        }
        if (!win.ok) {
            result.failure = "window, round " + std::to_string(round) + ": " + win.failure;
            return;
        }
        result.window.values.push_back(win.seconds);
        result.windowDone.values.push_back(win.doneSeconds);
        result.windowCpu.values.push_back(win.cpuSeconds);
        result.windowGuiCpu.values.push_back(win.guiCpuSeconds);
        result.stallMax.values.push_back(win.stallMaxMs);
        result.stallP99.values.push_back(win.stallP99Ms);
        result.ticks.values.push_back(static_cast<double>(win.ticks));
        result.queueRows = win.queueRows;

        // The window has ended its worker before the command line starts, so the two never share
        // the server.
        ChildRun get = RunChild(getCommand, home, out, err);
        if (get.ok && !CheckCopy(cliLocal / kFolderName, settings, &failure)) {
            get.ok = false;
            get.failure = "the copy is not the folder: " + failure;
        }
        if (!get.ok) {
            result.failure =
                "kovra-ftp-cli get, round " + std::to_string(round) + ": " + get.failure;
            return;
        }
        result.cli.values.push_back(get.seconds);
        result.cliCpu.values.push_back(get.cpuSeconds);
        // ru_maxrss is a child's own peak, so the largest over the rounds is kept.
        result.cliPeakKiB = std::max(result.cliPeakKiB, get.maxRssKiB);

        // The 200-byte buffer holds the round line; snprintf cuts anything longer.
        char line[200];
        std::snprintf(line, sizeof line,
                      "  round %d  window %.3f s (stall max %.1f ms, p99 %.1f ms)  cli get %.3f s",
                      round, win.seconds, win.stallMaxMs, win.stallP99Ms, get.seconds);
        Say(line);
    }
    // Read after all rounds, so the peak covers every window download since the reset.
    result.windowPeakKiB = StatusKiB("VmHWM");
    fs::remove_all(windowLocal / kFolderName);
    fs::remove_all(cliLocal / kFolderName);
    // The copies are removed and the window closed before the server and scratch folder go out of
    // scope.
    harness.Close();
}

// ---------------------------------------------------------------------------------------------
// Report

void Row(const char* what, const Figures& f, const Figures* cpu, double peakMiB) {
    // A peak of 0 or less and a missing cpu both leave their column blank rather than printing 0.
    char peak[16] = "";
    if (peakMiB > 0) {
        std::snprintf(peak, sizeof peak, "%.1f", peakMiB);
    }
    char cpuText[16] = "";
    if (cpu != nullptr) {
        std::snprintf(cpuText, sizeof cpuText, "%.3f", cpu->Median());
    }
    std::printf("  %-48s %9.3f %9.3f %9s %9s\n", what, f.Median(), f.Min(), cpuText, peak);
}

void Report(const BenchSettings& settings, const std::string& started, const Result& r) {
    std::printf(
        "\nKovra FTP queue download benchmark: the main window with the queue view shown against"
        " kovra-ftp-cli get, a folder of %zu files of %zu bytes on 127.0.0.1\n",
        settings.files, settings.fileSize);
    std::printf("date:    %s\n", started.c_str());
    std::printf("machine: %s\n", MachineText().c_str());
    std::printf("window:  Qt %s, platform %s\n", qVersion(),
                QGuiApplication::platformName().toUtf8().constData());
    std::printf("a11y:    %s\n", QAccessible::isActive()
                                     ? "accessibility active (a bridge such as AT-SPI listens)"
                                     : "accessibility off");
    std::printf("cli:     %s\n", settings.cli.c_str());
    std::printf("server:  %s\n", r.server.c_str());
    if (!r.note.empty()) {
        std::printf("note:    %s\n", r.note.c_str());
    }
    std::printf("rounds:  %d, interleaved (window download, cli get), both copies removed before\n",
                settings.rounds);
    if (!r.failure.empty()) {
        std::printf("\n  FAILED: %s\n", r.failure.c_str());
        return;
    }
    std::printf("\n  %-48s %9s %9s %9s %9s\n", "", "median s", "min s", "cpu s", "peak MiB");
    Row("window: Download to the worker's end", r.window, &r.windowCpu, MiB(r.windowPeakKiB));
    Row("window: Download to the request entry done", r.windowDone, nullptr, 0);
    Row("window: GUI thread's cpu during the download", r.windowGuiCpu, nullptr, 0);
    Row("cli: get FOLDER (start to end)", r.cli, &r.cliCpu, MiB(r.cliPeakKiB));
    // A window median of 6.0 s against a command-line median of 5.0 s gives 1.20, just within the
    // goal.
    const double ratio = r.window.Median() / r.cli.Median();
    std::printf("  ratio window/cli (median): %.2f (goal <= 1.20)%s\n", ratio,
                ratio <= 1.2 ? "" : "  ABOVE THE GOAL");
    std::printf("  cpu window/cli (median): %.2f\n", r.windowCpu.Median() / r.cliCpu.Median());
    std::printf(
        "  GUI stall (gap between 5 ms ticks, less 5 ms): max %.1f ms (worst round), p99 %.1f ms"
        " (worst round) (goal max <= 50 ms)%s\n",
        r.stallMax.Max(), r.stallP99.Max(), r.stallMax.Max() <= 50 ? "" : "  ABOVE THE GOAL");
    std::printf("  queue model rows below the request at its end: %zu\n", r.queueRows);
    std::printf("  window process: %.1f MiB resident before the first download, peak %.1f MiB\n",
                MiB(r.frameBeforeKiB), MiB(r.windowPeakKiB));
    std::printf("  all rounds: window %s| done %s| cli %s\n", r.window.All().c_str(),
                r.windowDone.All().c_str(), r.cli.All().c_str());
    std::printf("  stall max ms %s| p99 ms %s| ticks %s\n", r.stallMax.All("%.1f ").c_str(),
                r.stallP99.All("%.1f ").c_str(), r.ticks.All("%.0f ").c_str());
    std::printf(
        "\nWall seconds with the monotonic clock; cpu s: the window's whole process (GUI and"
        " worker threads), the cli's child process; peak: VmHWM of this process for the window"
        " (restarted once logged in), ru_maxrss of the child for the cli (started by a launcher"
        " forked before Qt was loaded).\n");
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const BenchSettings settings = ReadSettings();
    // Started before QApplication, so the launcher process is forked before Qt is loaded.
    kovra::bench::ChildLauncher::Instance().Start();
    // Served folder and copies on tmpfs when it has room: the FTP path and the window are
    // measured, not the disk.
    if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm")) {
        std::error_code error;
        const fs::space_info space = fs::space("/dev/shm", error);
        // tmpfs is used only with more than 512 MiB free and only when TMPDIR is not already set.
        if (!error && space.available > 512ull * 1024 * 1024) {
            ::setenv("TMPDIR", "/dev/shm", 1);
        }
    }
    QApplication app(argc, argv);
    const std::string started = Now();
    Result result;
    try {
        // An exception, such as a filesystem error from the folder setup, becomes the run's
        // failure, so the report is still printed.
        Run(settings, result);
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    if (!result.failure.empty()) {
        Say("FAILED: " + result.failure);
    }
    Report(settings, started, result);
    // The exit status is 1 for any failure, including a timeout or a wrong copy.
    return result.failure.empty() ? 0 : 1;
}
