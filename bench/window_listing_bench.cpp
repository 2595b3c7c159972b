// Times a connection window listing one folder of 100 000 entries against `kovra-ftp-cli ls` of
// the same folder, in one run, on pyftpdlib and vsftpd started on loopback as the tests start
// them. The window is timed from the refresh button's click to the moment its model holds every
// row and its worker is idle; the command line from its start to its end, with a `pwd` of the same
// account beside it so that its login can be taken out. Prints medians, minima, the ratio
// window/command line and the peak memory of both. See bench/README.md.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildLauncher.h"
#include "FolderBuilder.h"
#include "FrameHarness.h"
#include "Measures.h"
#include "connection/LogView.h"
#include "connection/RemoteListModel.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kovra::bench;  // Seconds, CpuSeconds, StatusKiB, MiB, MachineText, ...
using kovra::desktop::ConnectionWindow;
using kovra::desktop::LogView;
using kovra::test::Widget;

constexpr int kListTimeoutSeconds = 300;
constexpr char kFolderName[] = "listing";

struct BenchSettings {
    std::size_t entries = 100000;
    int rounds = 5;
    std::vector<std::string> servers{"pyftpdlib", "vsftpd"};
    fs::path cli = KOVRA_CLI_PATH;
};

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "window_listing_bench: %s\n", text.c_str());
    std::exit(1);
}

BenchSettings ReadSettings() {
    BenchSettings settings;
    auto number = [](const char* name, long low, long high, long fallback) {
        return EnvNumber("window_listing_bench", name, low, high, fallback);
    };
    settings.entries = static_cast<std::size_t>(number("KOVRA_BENCH_ENTRIES", 1, 999999, 100000));
    settings.rounds = static_cast<int>(number("KOVRA_BENCH_ROUNDS", 3, 100, 5));
    if (const char* servers = std::getenv("KOVRA_BENCH_SERVERS"); servers && *servers) {
        settings.servers.clear();
        std::istringstream words(servers);
        for (std::string word; words >> word;) {
            if (word != "pyftpdlib" && word != "vsftpd") {
                Die("KOVRA_BENCH_SERVERS names pyftpdlib and/or vsftpd, not " + word);
            }
            settings.servers.push_back(word);
        }
    }
    if (const char* cli = std::getenv("KOVRA_CLI"); cli && *cli) {
        settings.cli = fs::absolute(cli);
    }
    if (::access(settings.cli.c_str(), X_OK) != 0) {
        Die("kovra-ftp-cli not found or not executable: " + settings.cli.string());
    }
    return settings;
}

// ---------------------------------------------------------------------------------------------
// The listed folder (bench/FolderBuilder.h): empty files and a folder every hundredth entry.

// Counts the names that are distinct entries of the folder; a listing is whole when that count
// and its row count are both the folder's size.
class EntryTally {
  public:
    explicit EntryTally(std::size_t count) : seen_(count, false) {}
    void Add(const std::string& name) {
        ++names_;
        const auto index = EntryIndex(name);
        if (index && *index < seen_.size() && !seen_[*index]) {
            seen_[*index] = true;
            ++distinct_;
        }
    }
    bool Whole() const { return names_ == seen_.size() && distinct_ == seen_.size(); }
    std::string Text() const {
        return std::to_string(names_) + " names, " + std::to_string(distinct_) + " of the " +
               std::to_string(seen_.size()) + " entries";
    }

  private:
    std::vector<bool> seen_;
    std::size_t names_ = 0;
    std::size_t distinct_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Measures

struct Figures {
    std::vector<double> values;
    double Median() const {
        if (values.empty()) {
            return 0;
        }
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    std::string All() const {
        std::string text;
        char buf[32];
        for (double v : values) {
            std::snprintf(buf, sizeof buf, "%.3f ", v);
            text += buf;
        }
        return text;
    }
};

// ---------------------------------------------------------------------------------------------
// The command line: started without a shell by the launcher forked at the start (ChildLauncher.h),
// which times exactly its process with the monotonic clock and takes its CPU time and peak RSS
// from wait4; forked from this process, its peak would be the window's.

using kovra::bench::ChildRun;

ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& home,
                  const fs::path& outFile, const fs::path& errFile) {
    // HOME in a private folder: no personal ~/.netrc changes what is measured.
    return kovra::bench::ChildLauncher::Instance().Run(
        {argv, kovra::bench::EnvironmentWith({"HOME=" + home.string()}, {"HOME="}), outFile,
         errFile, kListTimeoutSeconds});
}

// `ls` prints one row a line, its columns separated by tabs, the name first.
bool CheckCliListing(const fs::path& file, std::size_t entries, std::string* failure) {
    EntryTally tally(entries);
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        tally.Add(line.substr(0, line.find('\t')));
    }
    if (!tally.Whole()) {
        *failure = "the listing printed is not the folder's: " + tally.Text();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The window: the gesture is made through the real widget; the event loop then runs as the
// program's does (no sleeps between events, so the worker's sends are taken at once) until the
// model has been reset by the new listing, holds every row, and the worker is idle.

struct WindowRun {
    bool ok = false;
    double seconds = 0;         // the gesture to the last row in the model with the worker idle
    double lastRowSeconds = 0;  // the gesture to the insert that made the last row
    double cpuSeconds = 0;      // this process, all threads
    std::string failure;
};

WindowRun TimeWindowListing(ConnectionWindow& window, std::size_t entries,
                            const std::function<void()>& gesture) {
    kovra::desktop::RemoteListModel& model = *window.Model();
    const int expected = static_cast<int>(entries);
    bool reset = false;
    Clock::time_point lastRow{};
    Clock::time_point done{};
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    // Slow while rows come (a listing that fails still ends the wait), every millisecond once the
    // last row is in: the end is then seen within 1 ms without waking the loop 1000 times a second
    // all along.
    poll.setInterval(20);
    QTimer limit;
    limit.setSingleShot(true);
    // Every report of the worker is a blocking send, so once it is idle the window has handled
    // them all: whether the listing is whole is decided then.
    const auto check = [&] {
        if (window.Idle()) {
            done = Clock::now();
            loop.quit();
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
    const auto resetSeen =
        QObject::connect(&model, &QAbstractItemModel::modelReset, &loop, [&] { reset = true; });
    const auto inserted = QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, [&] {
        if (reset && model.RowCount() == expected) {
            lastRow = Clock::now();
            poll.setInterval(1);
        }
    });

    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    gesture();
    poll.start();
    limit.start(kListTimeoutSeconds * 1000);
    loop.exec();
    const double cpuAfter = ProcessCpuSeconds();
    QObject::disconnect(resetSeen);
    QObject::disconnect(inserted);

    WindowRun run;
    if (done == Clock::time_point{}) {
        run.failure = "the worker was still busy after " + std::to_string(kListTimeoutSeconds) +
                      " s, with " + std::to_string(model.RowCount()) + " rows";
        return run;
    }
    if (!reset || model.RowCount() != expected) {
        run.failure = std::string(reset ? "a listing" : "no listing") + " came, " +
                      std::to_string(model.RowCount()) + " rows: " +
                      Widget<LogView>(&window, "logs")->toPlainText().right(300).toStdString();
        return run;
    }
    run.seconds = Seconds(done - start);
    run.lastRowSeconds = Seconds(lastRow - start);
    run.cpuSeconds = cpuAfter - cpuBefore;
    EntryTally tally(entries);
    for (int i = 0; i < model.RowCount(); ++i) {
        tally.Add(model.Row(i).name);
    }
    run.ok = tally.Whole();
    if (!run.ok) {
        run.failure = "the rows are not the folder's: " + tally.Text();
    }
    return run;
}

// ---------------------------------------------------------------------------------------------
// One server: the window and the command line against the same folder, rounds interleaved.

struct CaseResult {
    std::string server;
    std::string skipped;  // why the case did not run
    std::string failure;
    double intoFolderSeconds = 0;
    Figures window, windowLastRow, windowCpu;
    Figures cliLs, cliLsCpu, cliPwd, cliPwdCpu, cliListOnly;
    long frameBeforeKiB = 0;
    long windowPeakKiB = 0;
    bool peakReset = false;
    long cliLsPeakKiB = 0;
    long cliPwdPeakKiB = 0;
};

void RunCase(const BenchSettings& settings, CaseResult& result) {
    std::string whyNot;
    std::unique_ptr<kovra::test::FtpServer> server =
        kovra::test::StartNamed(result.server, &whyNot);
    if (!server) {
        result.skipped = whyNot;
        return;
    }
    const fs::path folder = server->Root() / kFolderName;
    // Relative to the login folder: vsftpd without a chroot shows the account's real path.
    const std::string remoteFolder = kFolderName;
    Say(result.server + ": making " + std::to_string(settings.entries) + " entries in " +
        folder.string());
    MakeEntries("window_listing_bench", folder, settings.entries, EntrySizes::kEmpty);

    // The command line's files: password file 0600, never on the command line.
    kovra::test::TempDir scratch;
    const fs::path passwordFile = scratch.Path() / "password";
    {
        std::ofstream password(passwordFile);
        password << server->Password() << "\n";
    }
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path home = scratch.Path() / "home";
    fs::create_directories(home);
    const fs::path out = scratch.Path() / "out";
    const fs::path err = scratch.Path() / "err";
    auto cliCommand = [&](std::vector<std::string> command) {
        std::vector<std::string> argv{settings.cli.string(),
                                      "--passive",
                                      "-u",
                                      server->User(),
                                      "--password-file",
                                      passwordFile.string(),
                                      server->Host(),
                                      "-P",
                                      std::to_string(server->Port())};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    };
    const auto lsCommand = cliCommand({"ls", remoteFolder});
    const auto pwdCommand = cliCommand({"pwd"});

    kovra::test::FrameHarness frame;
    std::string failure;
    ConnectionWindow* window = frame.QuickConnectTo(*server, &failure);
    if (window == nullptr) {
        result.failure = "the window did not connect: " + failure;
        return;
    }
    result.frameBeforeKiB = StatusKiB("VmRSS");
    result.peakReset = ResetPeak();

    // Into the folder as a user does: its name typed into the remote folder box, then Enter.
    QLineEdit* box = Widget<QLineEdit>(window, "remote_dir");
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QString::fromStdString(remoteFolder));
    WindowRun into = TimeWindowListing(*window, settings.entries,
                                       [box] { QTest::keyClick(box, Qt::Key_Return); });
    if (!into.ok || !box->text().endsWith(QString("/") + kFolderName)) {
        result.failure =
            "into the folder: " +
            (into.ok ? "the folder box shows " + box->text().toStdString() : into.failure);
        return;
    }
    result.intoFolderSeconds = into.seconds;
    Say(result.server + ": window into the folder " + std::to_string(into.seconds) + " s");

    // One untimed run of each command: the output checked once before the rounds.
    for (const auto* command : {&lsCommand, &pwdCommand}) {
        ChildRun run = RunChild(*command, home, out, err);
        if (!run.ok) {
            result.failure = std::string("kovra-ftp-cli ") +
                             (command == &lsCommand ? "ls" : "pwd") + " failed: " + run.failure;
            return;
        }
        if (command == &lsCommand && !CheckCliListing(out, settings.entries, &failure)) {
            result.failure = "kovra-ftp-cli ls: " + failure;
            return;
        }
    }

    for (int round = 1; round <= settings.rounds; ++round) {
        WindowRun win = TimeWindowListing(*window, settings.entries, [window] {
            QTest::mouseClick(Widget<QToolButton>(window, "refresh_btn"), Qt::LeftButton);
        });
        if (!win.ok) {
            result.failure = "window, round " + std::to_string(round) + ": " + win.failure;
            return;
        }
        result.window.values.push_back(win.seconds);
        result.windowLastRow.values.push_back(win.lastRowSeconds);
        result.windowCpu.values.push_back(win.cpuSeconds);

        ChildRun ls = RunChild(lsCommand, home, out, err);
        if (!ls.ok || !CheckCliListing(out, settings.entries, &failure)) {
            result.failure = "kovra-ftp-cli ls, round " + std::to_string(round) + ": " +
                             (ls.ok ? failure : ls.failure);
            return;
        }
        result.cliLs.values.push_back(ls.seconds);
        result.cliLsCpu.values.push_back(ls.cpuSeconds);
        result.cliLsPeakKiB = std::max(result.cliLsPeakKiB, ls.maxRssKiB);

        ChildRun pwd = RunChild(pwdCommand, home, out, err);
        if (!pwd.ok) {
            result.failure =
                "kovra-ftp-cli pwd, round " + std::to_string(round) + ": " + pwd.failure;
            return;
        }
        result.cliPwd.values.push_back(pwd.seconds);
        result.cliPwdCpu.values.push_back(pwd.cpuSeconds);
        result.cliPwdPeakKiB = std::max(result.cliPwdPeakKiB, pwd.maxRssKiB);
        // Paired in the round: what the listing itself took in the command line.
        result.cliListOnly.values.push_back(ls.seconds - pwd.seconds);

        char line[160];
        std::snprintf(line, sizeof line,
                      "  %s round %d  window %.3f s  cli ls %.3f s  cli pwd %.3f s",
                      result.server.c_str(), round, win.seconds, ls.seconds, pwd.seconds);
        Say(line);
    }
    result.windowPeakKiB = StatusKiB("VmHWM");
    frame.Close();
}

// ---------------------------------------------------------------------------------------------
// Report

void Row(const char* what, const Figures& f, const Figures* cpu, double peakMiB) {
    char peak[16] = "";
    if (peakMiB > 0) {
        std::snprintf(peak, sizeof peak, "%.1f", peakMiB);
    }
    char cpuText[16] = "";
    if (cpu != nullptr) {
        std::snprintf(cpuText, sizeof cpuText, "%.3f", cpu->Median());
    }
    std::printf("  %-44s %9.3f %9.3f %9s %9s\n", what, f.Median(), f.Min(), cpuText, peak);
}

void Report(const BenchSettings& settings, const std::string& started,
            const std::vector<CaseResult>& results) {
    std::printf(
        "\nKovra FTP window listing benchmark: a connection window against kovra-ftp-cli ls,"
        " %zu entries in one folder on 127.0.0.1\n",
        settings.entries);
    std::printf("date:    %s\n", started.c_str());
    std::printf("machine: %s\n", MachineText().c_str());
    std::printf("window:  Qt %s, platform %s\n", qVersion(),
                QGuiApplication::platformName().toUtf8().constData());
    std::printf("cli:     %s\n", settings.cli.c_str());
    std::printf(
        "rounds:  %d timed, interleaved (window refresh, cli ls, cli pwd), after one"
        " untimed run of each\n",
        settings.rounds);
    for (const CaseResult& r : results) {
        std::printf("\n%s\n", r.server.c_str());
        if (!r.skipped.empty()) {
            std::printf("  skipped: %s\n", r.skipped.c_str());
            continue;
        }
        if (!r.failure.empty()) {
            std::printf("  FAILED: %s\n", r.failure.c_str());
            continue;
        }
        std::printf("  %-44s %9s %9s %9s %9s\n", "", "median s", "min s", "cpu s", "peak MiB");
        Row("window: refresh_btn to last row, worker idle", r.window, &r.windowCpu,
            MiB(r.windowPeakKiB));
        Row("window: refresh_btn to the last row's insert", r.windowLastRow, nullptr, 0);
        Row("cli: ls FOLDER (start to end)", r.cliLs, &r.cliLsCpu, MiB(r.cliLsPeakKiB));
        Row("cli: pwd (start, login, PWD, end)", r.cliPwd, &r.cliPwdCpu, MiB(r.cliPwdPeakKiB));
        Row("cli: ls - pwd, paired per round", r.cliListOnly, nullptr, 0);
        const double raw = r.window.Median() / r.cliLs.Median();
        const double listOnly = r.cliListOnly.Median();
        if (listOnly > 0) {
            const double net = r.window.Median() / listOnly;
            std::printf(
                "  ratio window/cli (median): %.2f raw, %.2f with the login taken out"
                " (goal <= 1.50)%s\n",
                raw, net, net <= 1.5 ? "" : "  ABOVE THE GOAL");
        } else {
            // A small folder on a server whose login is slow (vsftpd through PAM): the spread of
            // the login is larger than the listing, so only the raw ratio means anything.
            std::printf(
                "  ratio window/cli (median): %.2f raw; the login varies more than the"
                " listing takes, so none without it\n",
                raw);
        }
        std::printf(
            "  cpu window/cli ls (median): %.2f, less dependent on the load than the wall times\n",
            r.windowCpu.Median() / r.cliLsCpu.Median());
        std::printf("  window into the folder (CWD, PWD, LIST, typed name + Enter), once: %.3f s\n",
                    r.intoFolderSeconds);
        std::printf("  window process: %.1f MiB resident before the listing, peak %.1f MiB%s\n",
                    MiB(r.frameBeforeKiB), MiB(r.windowPeakKiB),
                    r.peakReset ? " (VmHWM restarted before the listing)"
                                : " (VmHWM since the start: could not restart it)");
        std::printf("  all times (s): window %s| cli ls %s| cli pwd %s\n", r.window.All().c_str(),
                    r.cliLs.All().c_str(), r.cliPwd.All().c_str());
    }
    std::printf(
        "\nWall seconds with the monotonic clock; cpu s: the window's whole process (GUI"
        " and worker threads), the cli's child process; peak: VmHWM of this process for the"
        " window, ru_maxrss of the child for the cli (started by a launcher forked before Qt"
        " was loaded, so the figure is the cli's own).\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The window is never on a screen here; a caller may still name another platform.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const BenchSettings settings = ReadSettings();
    kovra::bench::ChildLauncher::Instance().Start();
    // The served folders on tmpfs when it has room, so the figures measure the FTP path and the
    // window, not the disk.
    if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm")) {
        std::error_code error;
        const fs::space_info space = fs::space("/dev/shm", error);
        if (!error && space.available > 512ull * 1024 * 1024) {
            ::setenv("TMPDIR", "/dev/shm", 1);
        }
    }
    QApplication app(argc, argv);
    const std::string started = Now();
    std::vector<CaseResult> results;
    for (const std::string& server : settings.servers) {
        CaseResult& result = results.emplace_back();
        result.server = server;
        try {
            RunCase(settings, result);
        } catch (const std::exception& e) {
            result.failure = e.what();
        }
        if (!result.failure.empty()) {
            Say(server + ": FAILED: " + result.failure);
        }
    }
    Report(settings, started, results);
    for (const CaseResult& r : results) {
        if (!r.failure.empty()) {
            return 1;
        }
    }
    return 0;
}
