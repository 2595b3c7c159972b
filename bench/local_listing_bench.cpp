// Times the main window's local list showing one folder of 50 000 entries against `ls -l` of the
// same folder, in one run, on the disk the tests use (TMPDIR, else /tmp). The local list is timed
// from the user's command (a double-click on the folder's row in its parent, and the refresh
// button while the folder is shown) to the moment its model holds every row, and to the first
// paint of the list after that; `ls -l` (and `ls -l -U`, unsorted) from its start to its end.
// Prints medians, minima, CPU seconds, the ratio local list / ls -l and the peak memory of both.
// See bench/README.md.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildLauncher.h"
#include "FolderBuilder.h"
#include "FrameHarness.h"
#include "LocalEntries.h"
#include "Measures.h"
#include "local/LocalExplorer.h"
#include "local/LocalListModel.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kovra::bench;  // Seconds, CpuSeconds, StatusKiB, MiB, MachineText, ...
using kovra::desktop::LocalExplorer;
using kovra::desktop::LocalListModel;
using kovra::test::Widget;

constexpr int kListTimeoutSeconds = 120;
constexpr char kFolderName[] = "big folder";
constexpr std::size_t kParentFiles =
    20;  // the small folder shown first holds these and the big one

struct BenchSettings {
    std::size_t entries = 50000;
    int rounds = 5;
    fs::path ls;
};

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "local_listing_bench: %s\n", text.c_str());
    std::exit(1);
}

BenchSettings ReadSettings() {
    BenchSettings settings;
    auto number = [](const char* name, long low, long high, long fallback) {
        return EnvNumber("local_listing_bench", name, low, high, fallback);
    };
    settings.entries = static_cast<std::size_t>(number("KOVRA_BENCH_ENTRIES", 1, 999999, 50000));
    settings.rounds = static_cast<int>(number("KOVRA_BENCH_ROUNDS", 3, 100, 5));
    for (const char* candidate : {"/usr/bin/ls", "/bin/ls"}) {
        if (::access(candidate, X_OK) == 0) {
            settings.ls = candidate;
            break;
        }
    }
    if (settings.ls.empty()) {
        Die("no ls in /usr/bin or /bin");
    }
    return settings;
}

// ---------------------------------------------------------------------------------------------
// The listed folder (bench/FolderBuilder.h): a folder every hundredth entry and files of varied
// small sizes.

// Counts the rows that are distinct entries of the folder with the right kind and size; a listing
// is whole when that count and the row count are both the folder's size.
class EntryTally {
  public:
    explicit EntryTally(std::size_t count) : seen_(count, false) {}
    void Add(const std::string& name, bool folder, std::int64_t size) {
        ++names_;
        const auto index = EntryIndex(name);
        if (!index || *index >= seen_.size() || seen_[*index]) {
            return;
        }
        seen_[*index] = true;
        ++distinct_;
        if (folder != EntryIsFolder(*index) || (!folder && size != EntrySize(*index))) {
            ++wrong_;
        }
    }
    bool Whole() const {
        return names_ == seen_.size() && distinct_ == seen_.size() && wrong_ == 0;
    }
    std::string Text() const {
        return std::to_string(names_) + " names, " + std::to_string(distinct_) + " of the " +
               std::to_string(seen_.size()) + " entries, " + std::to_string(wrong_) +
               " with the wrong kind or size";
    }

  private:
    std::vector<bool> seen_;
    std::size_t names_ = 0;
    std::size_t distinct_ = 0;
    std::size_t wrong_ = 0;
};

// The file system the folder lives on: the longest mount point of /proc/self/mounts above it.
std::string FileSystemOf(const fs::path& folder) {
    const std::string path = fs::canonical(folder).string();
    std::ifstream mounts("/proc/self/mounts");
    std::string best;
    std::string text = "unknown";
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point, type;
        fields >> device >> point >> type;
        const bool above = point == "/" || path == point || path.rfind(point + "/", 0) == 0;
        if (above && point.size() >= best.size()) {
            best = point;
            text = type + " (" + device + " on " + point + ")";
        }
    }
    return text;
}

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
// ls and find: started without a shell in the C locale, by the launcher forked at the start
// (ChildLauncher.h), so that their peak and times are their own and not the frame's.

using kovra::bench::ChildRun;

ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& outFile,
                  const fs::path& errFile) {
    static const std::vector<std::string> environment =
        kovra::bench::EnvironmentWith({"LC_ALL=C"}, {"LC_", "LANG", "LS_COLORS="});
    return kovra::bench::ChildLauncher::Instance().Run(
        {argv, environment, outFile, errFile, kListTimeoutSeconds});
}

// `ls -l` in the C locale: "total N", then mode, links, owner, group, size, three date fields and
// the name as it is (no quoting when the output is not a terminal).
bool CheckLsListing(const fs::path& file, std::size_t entries, std::string* failure) {
    EntryTally tally(entries);
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("total ", 0) == 0) {
            continue;
        }
        std::istringstream fields(line);
        std::string mode, links, owner, group, size, month, day, time;
        fields >> mode >> links >> owner >> group >> size >> month >> day >> time;
        fields.get();  // the one blank before the name
        std::string name;
        std::getline(fields, name);
        tally.Add(name, !mode.empty() && mode[0] == 'd', std::strtoll(size.c_str(), nullptr, 10));
    }
    if (!tally.Whole()) {
        *failure = "the listing printed is not the folder's: " + tally.Text();
        return false;
    }
    return true;
}

// `find -printf '%y %s %T@ %p\n'`: the kind, the size, the time and the path, which ends the line.
bool CheckFindListing(const fs::path& file, const fs::path& folder, std::size_t entries,
                      std::string* failure) {
    EntryTally tally(entries);
    const std::string prefix = folder.string() + "/";
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, size, time;
        fields >> kind >> size >> time;
        fields.get();
        std::string path;
        std::getline(fields, path);
        const std::string name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
        tally.Add(name, kind == "d", std::strtoll(size.c_str(), nullptr, 10));
    }
    if (!tally.Whole()) {
        *failure = "the listing printed is not the folder's: " + tally.Text();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The local list: the command is given through the real widget; the event loop then runs as the
// program's does (no sleeps between events) until the list has been painted with the rows.

// The first paint of the list's viewport once the rows are in.
class PaintWatch : public QObject {
  public:
    std::function<void()> onPaint;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && onPaint) {
            onPaint();
        }
        return QObject::eventFilter(watched, event);
    }
};

struct ListRun {
    bool ok = false;
    double rowsSeconds = 0;     // the command to the last change of the model with every row
    double paintedSeconds = 0;  // the command to the list's first paint after that
    double cpuSeconds = 0;      // this process, all threads, the command to the paint
    std::string failure;
};

ListRun TimeLocalListing(LocalExplorer& explorer, const fs::path& folder, std::size_t entries,
                         const std::function<void()>& command) {
    LocalListModel& model = *explorer.Model();
    const int expected = static_cast<int>(entries);
    Clock::time_point rowsIn{};
    Clock::time_point painted{};
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
    // The rows come in a model reset and are put in order in a layout change; the later one of
    // them that leaves every row in the model is the moment the list holds the folder.
    const auto whole = [&] {
        if (model.RowCount() == expected && explorer.CurrentFolder() == folder.string()) {
            rowsIn = Clock::now();
        }
    };
    const auto reset = QObject::connect(&model, &QAbstractItemModel::modelReset, &loop, whole);
    const auto sorted = QObject::connect(&model, &QAbstractItemModel::layoutChanged, &loop, whole);
    PaintWatch watch;
    watch.onPaint = [&] {
        if (rowsIn != Clock::time_point{} && painted == Clock::time_point{}) {
            painted = Clock::now();
            loop.quit();
        }
    };
    QWidget* viewport = explorer.ShownView()->viewport();
    viewport->installEventFilter(&watch);

    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    command();
    if (painted == Clock::time_point{}) {
        limit.start(kListTimeoutSeconds * 1000);
        loop.exec();
    }
    const double cpuAfter = ProcessCpuSeconds();
    viewport->removeEventFilter(&watch);
    QObject::disconnect(reset);
    QObject::disconnect(sorted);

    ListRun run;
    if (rowsIn == Clock::time_point{} || painted == Clock::time_point{}) {
        run.failure = std::string(rowsIn == Clock::time_point{} ? "the rows never came"
                                                                : "the list was never painted") +
                      " within " + std::to_string(kListTimeoutSeconds) + " s; the list shows " +
                      explorer.CurrentFolder() + " with " + std::to_string(model.RowCount()) +
                      " rows";
        return run;
    }
    run.rowsSeconds = Seconds(rowsIn - start);
    run.paintedSeconds = Seconds(painted - start);
    run.cpuSeconds = cpuAfter - cpuBefore;
    EntryTally tally(entries);
    for (int i = 0; i < model.RowCount(); ++i) {
        const kovra::desktop::LocalEntry& entry = model.Entry(i);
        tally.Add(entry.name, entry.folder, entry.size);
        if (entry.path != (folder / entry.name).string()) {
            run.failure = "a row's path is " + entry.path;
            return run;
        }
    }
    run.ok = tally.Whole();
    if (!run.ok) {
        run.failure = "the rows are not the folder's: " + tally.Text();
    }
    return run;
}

// Back to the small folder with the up button, untimed: the next round starts where the first
// did.
bool BackToParent(LocalExplorer& explorer, const fs::path& parent) {
    QTest::mouseClick(Widget<QToolButton>(&explorer, "ToolButton12"), Qt::LeftButton);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { loop.quit(); });
    loop.exec();
    return explorer.CurrentFolder() == parent.string() &&
           explorer.Model()->RowCount() == static_cast<int>(kParentFiles + 1);
}

// ---------------------------------------------------------------------------------------------
// The run: the local list and ls against the same folder, rounds interleaved.

struct Result {
    std::string failure;
    std::string fileSystem;
    Figures openRows, openPainted, openCpu;
    Figures refreshRows, refreshPainted, refreshCpu;
    Figures readPhase, sortPhase;  // the listing's steps timed apart from the window
    Figures ls, lsCpu, lsUnsorted, lsUnsortedCpu, find, findCpu;
    long frameBeforeKiB = 0;
    long listPeakKiB = 0;
    bool peakReset = false;
    long lsPeakKiB = 0;
    long lsUnsortedPeakKiB = 0;
    long findPeakKiB = 0;
};

void Run(const BenchSettings& settings, Result& result) {
    kovra::test::TempDir scratch;
    const fs::path parent = scratch.Path() / "local";
    const fs::path folder = parent / kFolderName;
    result.fileSystem = FileSystemOf(scratch.Path());
    Say("making " + std::to_string(settings.entries) + " entries in " + folder.string() + " on " +
        result.fileSystem);
    const Clock::time_point making = Clock::now();
    MakeEntries("local_listing_bench", folder, settings.entries, EntrySizes::kVaried);
    for (std::size_t i = 0; i < kParentFiles; ++i) {
        std::ofstream(parent / ("notes " + std::to_string(i) + ".txt")) << "a small file\n";
    }
    Say("made in " + std::to_string(Seconds(Clock::now() - making)) + " s");

    const fs::path out = scratch.Path() / "out";
    const fs::path err = scratch.Path() / "err";
    const std::vector<std::string> lsCommand{settings.ls.string(), "-l", folder.string()};
    const std::vector<std::string> lsUnsortedCommand{settings.ls.string(), "-l", "--color=never",
                                                     "-U", folder.string()};
    // One stat per entry and nothing else (ls -l also reads two extended attributes of each
    // entry, for its ACL and security marks): the floor of any listing with sizes and times.
    const std::vector<std::string> findCommand{
        ::access("/usr/bin/find", X_OK) == 0 ? "/usr/bin/find" : "/bin/find",
        folder.string(),
        "-mindepth",
        "1",
        "-maxdepth",
        "1",
        "-printf",
        "%y %s %T@ %p\n"};

    // The frame starts in the small folder, as the data folder's options say.
    const fs::path data = scratch.Path() / "data";
    kovra::test::WriteDefaultLocalFolder(data, parent);
    kovra::test::FrameHarness frame(data);
    LocalExplorer& explorer = *Widget<LocalExplorer>(&frame.Frame(), "LocalDrives");
    if (explorer.CurrentFolder() != parent.string() ||
        explorer.Model()->RowCount() != static_cast<int>(kParentFiles + 1)) {
        result.failure = "the frame shows " + explorer.CurrentFolder() + " with " +
                         std::to_string(explorer.Model()->RowCount()) + " rows, not " +
                         parent.string();
        return;
    }
    result.frameBeforeKiB = StatusKiB("VmRSS");
    result.peakReset = ResetPeak();

    const auto open = [&] {
        kovra::test::DoubleClickLocalRow(frame.Frame(), QString::fromUtf8(kFolderName));
    };
    const auto refresh = [&] {
        QTest::mouseClick(Widget<QToolButton>(&explorer, "ToolButton10"), Qt::LeftButton);
    };

    // One untimed run of each: the caches warm, the outputs checked once before the rounds.
    {
        ListRun first = TimeLocalListing(explorer, folder, settings.entries, open);
        if (!first.ok) {
            result.failure = "the local list, untimed: " + first.failure;
            return;
        }
        Say("untimed: local list " + std::to_string(first.paintedSeconds) + " s");
        if (!BackToParent(explorer, parent)) {
            result.failure = "the up button did not show the small folder again";
            return;
        }
        std::string failure;
        for (const auto* command : {&lsCommand, &lsUnsortedCommand, &findCommand}) {
            ChildRun run = RunChild(*command, out, err);
            const bool whole = command == &findCommand
                                   ? CheckFindListing(out, folder, settings.entries, &failure)
                                   : CheckLsListing(out, settings.entries, &failure);
            if (!run.ok || !whole) {
                result.failure = (*command)[0] + " untimed: " + (run.ok ? failure : run.failure);
                return;
            }
        }
    }

    for (int round = 1; round <= settings.rounds; ++round) {
        ListRun opened = TimeLocalListing(explorer, folder, settings.entries, open);
        if (!opened.ok) {
            result.failure = "double-click, round " + std::to_string(round) + ": " + opened.failure;
            return;
        }
        result.openRows.values.push_back(opened.rowsSeconds);
        result.openPainted.values.push_back(opened.paintedSeconds);
        result.openCpu.values.push_back(opened.cpuSeconds);

        ListRun refreshed = TimeLocalListing(explorer, folder, settings.entries, refresh);
        if (!refreshed.ok) {
            result.failure = "refresh, round " + std::to_string(round) + ": " + refreshed.failure;
            return;
        }
        result.refreshRows.values.push_back(refreshed.rowsSeconds);
        result.refreshPainted.values.push_back(refreshed.paintedSeconds);
        result.refreshCpu.values.push_back(refreshed.cpuSeconds);
        if (round == 1) {
            // The list's peak: the untimed listing and this round's two, before the steps timed
            // apart below allocate as much again in this process.
            result.listPeakKiB = StatusKiB("VmHWM");
        }

        // To /dev/null: the untimed runs checked what they print.
        ChildRun ls = RunChild(lsCommand, "/dev/null", err);
        ChildRun unsorted = RunChild(lsUnsortedCommand, "/dev/null", err);
        ChildRun find = RunChild(findCommand, "/dev/null", err);
        if (!ls.ok || !unsorted.ok || !find.ok) {
            result.failure = "ls or find, round " + std::to_string(round) + ": " +
                             (!ls.ok         ? ls
                              : !unsorted.ok ? unsorted
                                             : find)
                                 .failure;
            return;
        }
        result.find.values.push_back(find.seconds);
        result.findCpu.values.push_back(find.cpuSeconds);
        result.findPeakKiB = std::max(result.findPeakKiB, find.maxRssKiB);
        result.ls.values.push_back(ls.seconds);
        result.lsCpu.values.push_back(ls.cpuSeconds);
        result.lsPeakKiB = std::max(result.lsPeakKiB, ls.maxRssKiB);
        result.lsUnsorted.values.push_back(unsorted.seconds);
        result.lsUnsortedCpu.values.push_back(unsorted.cpuSeconds);
        result.lsUnsortedPeakKiB = std::max(result.lsUnsortedPeakKiB, unsorted.maxRssKiB);

        char line[200];
        std::snprintf(line, sizeof line,
                      "  round %d  double-click %.3f s (painted %.3f)  refresh %.3f s (painted"
                      " %.3f)  ls -l %.3f s  ls -l -U %.3f s  find %.3f s",
                      round, opened.rowsSeconds, opened.paintedSeconds, refreshed.rowsSeconds,
                      refreshed.paintedSeconds, ls.seconds, unsorted.seconds, find.seconds);
        Say(line);
        if (!BackToParent(explorer, parent)) {
            result.failure = "the up button did not show the small folder again";
            return;
        }

        // Where the list's time goes, measured apart from the window in the same round, while
        // the list shows the small folder: reading the folder (readdir and one lstat per entry)
        // and putting the rows in the order of the view preferences (by name).
        {
            Clock::time_point start = Clock::now();
            kovra::desktop::LocalListing listing = kovra::desktop::ReadLocalFolder(folder);
            result.readPhase.values.push_back(Seconds(Clock::now() - start));
            if (listing.entries.size() != settings.entries) {
                result.failure =
                    "ReadLocalFolder read " + std::to_string(listing.entries.size()) + " entries";
                return;
            }
            LocalListModel apart;
            apart.SetEntries(std::move(listing.entries));
            start = Clock::now();
            apart.Sort(0, 0);
            result.sortPhase.values.push_back(Seconds(Clock::now() - start));
        }
    }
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
    std::printf("  %-46s %9.3f %9.3f %9s %9s\n", what, f.Median(), f.Min(), cpuText, peak);
}

void Report(const BenchSettings& settings, const std::string& started, const Result& r) {
    std::printf(
        "\nKovra FTP local list benchmark: the local list against ls -l, %zu entries in one"
        " folder\n",
        settings.entries);
    std::printf("date:    %s\n", started.c_str());
    std::printf("machine: %s\n", MachineText().c_str());
    std::printf("folder:  %s\n", r.fileSystem.c_str());
    std::printf("window:  Qt %s, platform %s, details view\n", qVersion(),
                QGuiApplication::platformName().toUtf8().constData());
    std::printf("ls:      %s, LC_ALL=C, output to /dev/null\n", settings.ls.c_str());
    std::printf(
        "rounds:  %d timed, interleaved (double-click, refresh, ls -l, ls -l -U, find, then"
        " up one level untimed), after one untimed run of each\n",
        settings.rounds);
    if (!r.failure.empty()) {
        std::printf("\nFAILED: %s\n", r.failure.c_str());
        return;
    }
    std::printf("\n  %-46s %9s %9s %9s %9s\n", "", "median s", "min s", "cpu s", "peak MiB");
    Row("local list: double-click to every row in", r.openRows, nullptr, 0);
    Row("local list: double-click to the list painted", r.openPainted, &r.openCpu,
        MiB(r.listPeakKiB));
    Row("local list: refresh to every row in", r.refreshRows, nullptr, 0);
    Row("local list: refresh to the list painted", r.refreshPainted, &r.refreshCpu, 0);
    Row("  of which ReadLocalFolder (apart)", r.readPhase, nullptr, 0);
    Row("  of which LocalListModel::Sort by name (apart)", r.sortPhase, nullptr, 0);
    Row("ls -l (start to end)", r.ls, &r.lsCpu, MiB(r.lsPeakKiB));
    Row("ls -l --color=never -U (unsorted)", r.lsUnsorted, &r.lsUnsortedCpu,
        MiB(r.lsUnsortedPeakKiB));
    Row("find -printf (one stat per entry, unsorted)", r.find, &r.findCpu, MiB(r.findPeakKiB));
    const double ls = r.ls.Median();
    const double ratio = r.openRows.Median() / ls;
    std::printf(
        "  ratio local list / ls -l (median): %.2f double-click to rows, %.2f to painted,"
        " %.2f refresh to rows (goal <= 3)%s\n",
        ratio, r.openPainted.Median() / ls, r.refreshRows.Median() / ls,
        ratio <= 3 ? "" : "  ABOVE THE GOAL");
    std::printf(
        "  ratio local list / find (median): %.2f double-click to rows, %.2f refresh to"
        " rows (the floor of one stat per entry)\n",
        r.openRows.Median() / r.find.Median(), r.refreshRows.Median() / r.find.Median());
    std::printf("  cpu local list / ls -l (median): %.2f double-click, %.2f refresh\n",
                r.openCpu.Median() / r.lsCpu.Median(), r.refreshCpu.Median() / r.lsCpu.Median());
    std::printf("  frame: %.1f MiB resident showing the small folder, peak %.1f MiB%s\n",
                MiB(r.frameBeforeKiB), MiB(r.listPeakKiB),
                r.peakReset ? " (VmHWM restarted before the first listing, read after round 1)"
                            : " (VmHWM since the start: could not restart it)");
    std::printf("  all times (s): double-click %s| refresh %s| ls -l %s| ls -l -U %s| find %s\n",
                r.openRows.All().c_str(), r.refreshRows.All().c_str(), r.ls.All().c_str(),
                r.lsUnsorted.All().c_str(), r.find.All().c_str());
    std::printf(
        "\nWall seconds with the monotonic clock; cpu s: this whole process from the command to"
        " the paint for the local list, the child process for ls and find; peak: VmHWM of this"
        " process, ru_maxrss of the child for ls and find.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The window is never on a screen here; a caller may still name another platform.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const BenchSettings settings = ReadSettings();
    kovra::bench::ChildLauncher::Instance().Start();
    QApplication app(argc, argv);
    const std::string started = Now();
    Result result;
    try {
        Run(settings, result);
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    if (!result.failure.empty()) {
        Say("FAILED: " + result.failure);
    }
    Report(settings, started, result);
    return result.failure.empty() ? 0 : 1;
}
