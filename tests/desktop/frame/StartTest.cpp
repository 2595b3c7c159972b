// The program's start: kovra-ftp run as a user runs it (a second start brings the first forward
// and ends, a lock left by a killed run does not block), the start with a key store that cannot be
// used, and the first instance's answer to a show request.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrameHarness.h"
#include "common/Version.h"
#include "frame/AboutBox.h"
#include "frame/ClientStart.h"
#include "frame/SingleInstance.h"
#include "settings/KeyStore.h"
#include "support/ChildProcess.h"
#include "support/NamedPipe.h"
#include "support/SpawnSetup.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kLockName[] = "KovraFTP";
// Bounds for a loaded machine, not expectations of speed.
constexpr auto kStartDeadline = 60s;
constexpr auto kEndDeadline = 30s;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One user's world for the program: home, runtime, data and config folders of its own, and the
// program linked into a folder of its own. The program keeps its files next to itself when it
// can write there, so they land in this world instead of the build folder, and its processes are
// told apart from every other run by their executable's path.
class UserWorld {
  public:
    UserWorld() {
        for (const char* folder : {"bin", "home", "run", "data", "config", "cache"}) {
            fs::create_directories(temp_.Path() / folder);
        }
        // The runtime folder must be private, as the session's own is.
        fs::permissions(RuntimeFolder(), fs::perms::owner_all, fs::perm_options::replace);
        std::error_code error;
        fs::create_hard_link(KOVRA_DESKTOP_PATH, Program(), error);
        if (error) {
            fs::copy_file(KOVRA_DESKTOP_PATH, Program());
        }
    }

    // A session without XDG_RUNTIME_DIR: the lock then lives in the cache folder.
    void LeaveRuntimeFolderUnset() { runtimeFolderSet_ = false; }

    // Named like the real program: the lock file tells a running holder by its executable's name.
    fs::path Program() const { return temp_.Path() / "bin" / "kovra-ftp"; }
    fs::path RuntimeFolder() const { return temp_.Path() / "run"; }
    fs::path DataHome() const { return temp_.Path() / "data"; }
    fs::path TempFolder() const { return temp_.Path(); }
    fs::path LockFolder() const {
        return runtimeFolderSet_ ? RuntimeFolder() : temp_.Path() / "cache" / "kovra-ftp";
    }
    fs::path LockFile() const { return LockFolder() / (std::string(kLockName) + ".lock"); }
    fs::path SocketFile() const { return LockFolder() / (std::string(kLockName) + ".socket"); }
    fs::path LogFile(const std::string& name) const { return temp_.Path() / (name + ".log"); }

    std::vector<std::string> Environment() const {
        const char* path = std::getenv("PATH");
        std::vector<std::string> environment = {
            "HOME=" + (temp_.Path() / "home").string(),
            "XDG_DATA_HOME=" + DataHome().string(),
            "XDG_CONFIG_HOME=" + (temp_.Path() / "config").string(),
            "XDG_CACHE_HOME=" + (temp_.Path() / "cache").string(),
            "TMPDIR=" + temp_.Path().string(),
            "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
            "LANG=C.UTF-8",
            "QT_QPA_PLATFORM=offscreen"};
        if (runtimeFolderSet_) {
            environment.push_back("XDG_RUNTIME_DIR=" + RuntimeFolder().string());
        }
        return environment;
    }

    // The processes now running this world's program.
    std::vector<pid_t> RunningCopies() const {
        std::vector<pid_t> found;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::error_code error;
            // A process that has ended (a zombie included) has no executable any more.
            const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
            if (!error && exe == Program()) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
            }
        }
        return found;
    }

  private:
    kovra::test::TempDir temp_;
    bool runtimeFolderSet_ = true;
};

// One run of the program in the world: a process group of its own, stdin from /dev/null, stdout
// and stderr in a log file. Whatever still runs of it is killed and reaped when the object goes.
class ProgramRun {
  public:
    ProgramRun(const UserWorld& world, const std::string& name) : log_(world.LogFile(name)) {
        kovra::test::SpawnSetup setup;
        setup.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
        setup.Open(STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        setup.Dup(STDOUT_FILENO, STDERR_FILENO);
        setup.OwnGroup();
        pid_ = setup.Spawn({world.Program().string()}, world.Environment());
    }
    ~ProgramRun() {
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const {
        if (!status_) {
            ::kill(pid_, signal);
        }
    }
    // Waits up to the deadline for the run to end; its wait status, or nothing while it runs.
    std::optional<int> WaitForEnd(Clock::duration deadline) {
        const auto until = Clock::now() + deadline;
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            } else if (Clock::now() >= until) {
                break;
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        return status_;
    }
    bool Running() { return !WaitForEnd(0ms); }
    std::string Describe() {
        const std::string state =
            status_ ? kovra::test::DescribeWaitStatus(*status_) : std::string("still running");
        return state + "; its output:\n" + ReadText(log_);
    }
    std::string Log() const { return ReadText(log_); }

  private:
    fs::path log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Asks the world's running program, as a second start does, to show its frame; true when it
// answered that it did.
bool AsksForFrame(const UserWorld& world, int timeoutMs) {
    kovra::desktop::SingleInstance asker(kLockName,
                                         QString::fromStdString(world.LockFolder().string()));
    return asker.AskFirstToShow(timeoutMs);
}

// Waits until the run holds the lock and answers on its socket with its frame shown.
bool WaitUntilAnswering(const UserWorld& world, ProgramRun& run) {
    const auto until = Clock::now() + kStartDeadline;
    while (Clock::now() < until && run.Running()) {
        if (fs::exists(world.LockFile()) && fs::is_socket(world.SocketFile()) &&
            AsksForFrame(world, 2000)) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Waits until the run's output holds the text.
bool WaitForOutput(ProgramRun& run, const std::string& text) {
    const auto until = Clock::now() + kStartDeadline;
    while (Clock::now() < until && run.Running()) {
        if (run.Log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A key store for the world's user whose exchange key others could read: the program must refuse
// it rather than use or replace it.
fs::path MakeExposedKeyStore(const fs::path& keyStoreFolder) {
    kovra::Result<kovra::KeyStore> store = kovra::InitKeyStore(keyStoreFolder);
    if (!store.Ok()) {
        throw std::runtime_error(store.status.FullText());
    }
    const fs::path key = store.value.ContainerFolder() / kovra::kExchangeKeyFile;
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
    return key;
}

bool HasMainFrame() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<kovra::desktop::MainFrame*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

class StartTest : public QObject {
    Q_OBJECT

  private slots:
    void secondStartBringsTheFirstForwardAndEnds() {
        UserWorld world;
        ProgramRun first(world, "first");
        QVERIFY2(WaitUntilAnswering(world, first), first.Describe().c_str());
        QVERIFY(fs::exists(world.LockFile()));

        ProgramRun second(world, "second");
        const std::optional<int> status = second.WaitForEnd(kEndDeadline);
        // Exit code 0 only when the first answered that its frame came forward.
        QVERIFY2(ExitedWith(status, 0), second.Describe().c_str());
        QVERIFY2(first.Running(), first.Describe().c_str());
        QCOMPARE(world.RunningCopies(), std::vector<pid_t>{first.Pid()});
        // The second left the first's lock and socket alone: it still answers.
        QVERIFY(AsksForFrame(world, 5000));

        first.Signal(SIGTERM);
        const std::optional<int> end = first.WaitForEnd(kEndDeadline);
        QVERIFY2(end, "the first start did not end on SIGTERM");
        // SIGTERM closes the frame as a user would, and the program ends normally.
        QVERIFY2(ExitedWith(end, 0), first.Describe().c_str());
        QVERIFY(!fs::exists(world.LockFile()));
        QVERIFY(world.RunningCopies().empty());
    }

    void lockOfAKilledRunDoesNotBlock() {
        UserWorld world;
        {
            ProgramRun crashed(world, "crashed");
            QVERIFY2(WaitUntilAnswering(world, crashed), crashed.Describe().c_str());
            crashed.Signal(SIGKILL);
            const std::optional<int> end = crashed.WaitForEnd(kEndDeadline);
            QVERIFY2(end && WIFSIGNALED(*end) && WTERMSIG(*end) == SIGKILL,
                     crashed.Describe().c_str());
        }
        QVERIFY2(fs::exists(world.LockFile()), "the killed run should leave its lock behind");
        QVERIFY2(fs::is_socket(world.SocketFile()), "the killed run should leave its socket");

        ProgramRun first(world, "first");
        QVERIFY2(WaitUntilAnswering(world, first), first.Describe().c_str());
        QCOMPARE(world.RunningCopies(), std::vector<pid_t>{first.Pid()});

        ProgramRun second(world, "second");
        QVERIFY2(ExitedWith(second.WaitForEnd(kEndDeadline), 0), second.Describe().c_str());
        QVERIFY2(first.Running(), first.Describe().c_str());
        QCOMPARE(world.RunningCopies(), std::vector<pid_t>{first.Pid()});
    }

    // The first start stays on its modal "Failed to initialize RSA encryption" box, which nothing
    // outside the process can answer; its frame does not exist, so a second start must not be told
    // that it came forward.
    void secondStartWhileTheFirstHasNoFrameExitsOne() {
        UserWorld world;
        const fs::path key = MakeExposedKeyStore(world.DataHome() / "kovra-ftp");
        ProgramRun first(world, "first");
        QVERIFY2(WaitForOutput(first, "can be read or written by other users"),
                 first.Describe().c_str());
        QVERIFY(fs::is_socket(world.SocketFile()));

        ProgramRun second(world, "second");
        QVERIFY2(ExitedWith(second.WaitForEnd(kEndDeadline), 1), second.Describe().c_str());
        QVERIFY2(second.Log().find("already running") != std::string::npos,
                 second.Describe().c_str());
        QVERIFY2(first.Running(), first.Describe().c_str());
        QCOMPARE(fs::status(key).permissions() & fs::perms::mask,
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                     fs::perms::others_read);
    }

    // --version is answered before Qt starts: no display, and a platform Qt does not have. The
    // About box shows the same text.
    void versionNeedsNoDisplayAndMatchesTheAboutBox() {
        std::string output;
        const int status = kovra::test::RunTool(
            {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
             "QT_QPA_PLATFORM=no-such-platform", KOVRA_DESKTOP_PATH, "--version"},
            "", &output);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, output.c_str());
        QCOMPARE(QString::fromStdString(output),
                 "kovra-ftp " + QString::fromUtf8(kovra::kVersionText) + "\n");
        kovra::desktop::AboutBox box;
        auto* version = box.findChild<QLabel*>("Version");
        QVERIFY(version != nullptr);
        QCOMPARE(version->text(), "Version " + QString::fromUtf8(kovra::kVersionText));
    }

    // The program with an unusable key store ends with exit code 1 once its error box is
    // answered; SIGTERM answers it as a session's end would.
    void unusableKeyStoreEndsTheProgramWithCodeOne() {
        UserWorld world;
        MakeExposedKeyStore(world.DataHome() / "kovra-ftp");
        ProgramRun run(world, "refused");
        QVERIFY2(WaitForOutput(run, "can be read or written by other users"),
                 run.Describe().c_str());
        QVERIFY2(run.Running(), run.Describe().c_str());
        QVERIFY(!fs::exists(world.Program().parent_path() / "gen.dat"));
        run.Signal(SIGTERM);
        QVERIFY2(ExitedWith(run.WaitForEnd(kEndDeadline), 1), run.Describe().c_str());
        QVERIFY(world.RunningCopies().empty());
    }

    void unusableKeyStoreShowsTheErrorAndStartsNothing_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("exchange key readable by others") << "exposed";
        QTest::newRow("exchange key file holds no key") << "garbage";
        QTest::newRow("key container writable by others") << "open-folder";
    }
    void unusableKeyStoreShowsTheErrorAndStartsNothing() {
        QFETCH(QString, damage);
        kovra::test::TempDir temp;
        kovra::desktop::StartPaths paths{temp.Path() / "data", temp.Path() / "keys"};
        fs::create_directories(paths.dataFolder);
        const fs::path container = paths.keyStoreFolder / kovra::kKeyContainerName;
        const fs::path key = container / kovra::kExchangeKeyFile;
        if (damage == "exposed") {
            MakeExposedKeyStore(paths.keyStoreFolder);
        } else if (damage == "garbage") {
            fs::create_directories(container);
            fs::permissions(paths.keyStoreFolder, fs::perms::owner_all, fs::perm_options::replace);
            fs::permissions(container, fs::perms::owner_all, fs::perm_options::replace);
            std::ofstream(key) << "not a key\n";
            fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace);
        } else {
            QVERIFY(kovra::InitKeyStore(paths.keyStoreFolder).Ok());
            fs::permissions(container, fs::perms::all, fs::perm_options::replace);
        }
        const std::string keyBefore = ReadText(key);

        kovra::test::MessageBoxCatcher catcher;
        std::unique_ptr<kovra::desktop::MainFrame> frame = kovra::desktop::StartFrame(paths, false);
        QVERIFY2(catcher.Wait(), "no message box showed");
        QCOMPARE(catcher.Caption(), QString("Error"));
        QCOMPARE(catcher.Text(), QString("Failed to initialize RSA encryption"));
        QVERIFY(frame == nullptr);
        QVERIFY(!HasMainFrame());
        // The refused key is kept, so that secrets stored with it are not lost to a new one.
        QCOMPARE(ReadText(key), keyBefore);
    }

    void usableKeyStoreStartsTheFrame() {
        kovra::test::TempDir temp;
        kovra::desktop::StartPaths paths{temp.Path() / "data", temp.Path() / "keys"};
        fs::create_directories(paths.dataFolder);
        kovra::test::MessageBoxCatcher catcher(2000);
        std::unique_ptr<kovra::desktop::MainFrame> frame = kovra::desktop::StartFrame(paths, false);
        QVERIFY(frame != nullptr);
        QVERIFY(!catcher.Wait(500));
        QCOMPARE(frame->windowTitle(), QString("Kovra FTP"));
        const fs::path key =
            paths.keyStoreFolder / kovra::kKeyContainerName / kovra::kExchangeKeyFile;
        QCOMPARE(fs::status(key).permissions() & fs::perms::mask,
                 fs::perms::owner_read | fs::perms::owner_write);
    }

    // Without XDG_RUNTIME_DIR another user used to be able to take the lock's place in the shared
    // temporary folder first: here files where Qt's runtime folder and the lock's folder would go
    // there. The lock now lives in the user's own cache folder, private to the user, and the
    // program starts as usual.
    void startsWithoutARuntimeFolderWhateverTheTemporaryFolderHolds() {
        UserWorld world;
        world.LeaveRuntimeFolderUnset();
        const passwd* user = ::getpwuid(::getuid());
        QVERIFY(user != nullptr);
        const std::vector<fs::path> taken = {
            world.TempFolder() / ("runtime-" + std::string(user->pw_name)),
            world.TempFolder() / ("kovra-ftp-" + std::to_string(::getuid()))};
        for (const fs::path& file : taken) {
            std::ofstream(file) << "planted\n";
        }
        ProgramRun first(world, "first");
        QVERIFY2(WaitUntilAnswering(world, first), first.Describe().c_str());
        QCOMPARE(fs::status(world.LockFolder()).permissions() & fs::perms::mask,
                 fs::perms::owner_all);
        for (const fs::path& file : taken) {
            QCOMPARE(ReadText(file), std::string("planted\n"));
        }

        ProgramRun second(world, "second");
        QVERIFY2(ExitedWith(second.WaitForEnd(kEndDeadline), 0), second.Describe().c_str());
        QCOMPARE(world.RunningCopies(), std::vector<pid_t>{first.Pid()});
        first.Signal(SIGTERM);
        QVERIFY2(ExitedWith(first.WaitForEnd(kEndDeadline), 0), first.Describe().c_str());
    }

    // A lock folder that is not private (here another user made it first) is not used: the
    // program says so and starts on its own, without a lock, rather than not at all.
    void lockFolderOfAnotherUserIsNamedAndTheProgramStartsAnyway() {
        UserWorld world;
        world.LeaveRuntimeFolderUnset();
        fs::create_directories(world.LockFolder());
        QCOMPARE(::chown(world.LockFolder().c_str(), 65534, gid_t(-1)), 0);
        ProgramRun run(world, "unlocked");
        const std::string said =
            "Kovra FTP cannot check whether it is already running: The "
            "folder for the lock is not private: " +
            world.LockFolder().string() + " belongs to another user (uid 65534)";
        QVERIFY2(WaitForOutput(run, said), run.Describe().c_str());
        QVERIFY(fs::is_empty(world.LockFolder()));
        QVERIFY2(run.Running(), run.Describe().c_str());
        // Without a socket nothing tells when the frame is up, and a SIGTERM before it is, is
        // not one for the frame: it is sent again until the frame takes it.
        const auto until = Clock::now() + kEndDeadline;
        while (Clock::now() < until && run.Running()) {
            run.Signal(SIGTERM);
            run.WaitForEnd(500ms);
        }
        QVERIFY2(ExitedWith(run.WaitForEnd(0ms), 0), run.Describe().c_str());
    }

    // The program's folder is its data folder while it can write there; one that others can
    // change might hold their trust.dat, so nothing in it is read: the reason shows, and once
    // answered the program ends with exit code 1.
    void dataFolderOthersCanChangeEndsTheProgramWithCodeOne() {
        UserWorld world;
        const fs::path bin = world.Program().parent_path();
        fs::permissions(bin, fs::perms::all, fs::perm_options::replace);
        ProgramRun run(world, "refused");
        const std::string reason = "The settings folder cannot be used: " + bin.string() +
                                   " can be changed by other users (mode 0777)";
        QVERIFY2(WaitForOutput(run, reason), run.Describe().c_str());
        QVERIFY2(run.Running(), run.Describe().c_str());
        run.Signal(SIGTERM);
        QVERIFY2(ExitedWith(run.WaitForEnd(kEndDeadline), 1), run.Describe().c_str());
        QCOMPARE(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1);
    }

    void dataFolderThatIsNotPrivateIsRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("reason");
        QTest::newRow("writable by all")
            << 0777 << int(::geteuid()) << "can be changed by other users (mode 0777)";
        QTest::newRow("writable by the group")
            << 0775 << int(::geteuid()) << "can be changed by other users (mode 0775)";
        QTest::newRow("another user's") << 0700 << 65534 << "belongs to another user (uid 65534)";
    }
    void dataFolderThatIsNotPrivateIsRefused() {
        QFETCH(int, mode);
        QFETCH(int, owner);
        QFETCH(QString, reason);
        kovra::test::TempDir temp;
        kovra::desktop::StartPaths paths{temp.Path() / "data", temp.Path() / "keys"};
        fs::create_directories(paths.dataFolder);
        QCOMPARE(::chmod(paths.dataFolder.c_str(), static_cast<mode_t>(mode)), 0);
        QCOMPARE(::chown(paths.dataFolder.c_str(), static_cast<uid_t>(owner), gid_t(-1)), 0);

        kovra::test::MessageBoxCatcher catcher;
        std::unique_ptr<kovra::desktop::MainFrame> frame = kovra::desktop::StartFrame(paths, false);
        QVERIFY2(catcher.Wait(), "no message box showed");
        QCOMPARE(catcher.Caption(), QString("Error"));
        const QString expected = "The settings folder cannot be used: " +
                                 QString::fromStdString(paths.dataFolder.string()) + " " + reason;
        QVERIFY2(catcher.Text().startsWith(expected), qPrintable(catcher.Text()));
        QVERIFY(frame == nullptr);
        QVERIFY(!HasMainFrame());
        QVERIFY(fs::is_empty(paths.dataFolder));
    }

    // Named pipes where the settings files read at the start belong (and trust.dat, read on a
    // TLS connection): the program reads none of them (it would wait for a writer forever),
    // starts with its defaults, and leaves every pipe in place. qc.dat and sites.dat are read
    // once the frame shows and each reports its damage in a box; the settings tests cover them.
    void namedPipesForSettingsFilesDoNotHoldTheProgramUp() {
        UserWorld world;
        const fs::path bin = world.Program().parent_path();
        const char* files[] = {"gc.dat", "gen.dat", "window.ini", "trust.dat"};
        for (const char* file : files) {
            kovra::test::MakeNamedPipe(bin / file);
        }
        ProgramRun run(world, "pipes");
        QVERIFY2(WaitUntilAnswering(world, run), run.Describe().c_str());
        for (const char* file : {"gc.dat", "gen.dat", "window.ini"}) {
            const std::string reported =
                (bin / file).string() + ": not a regular file (a named pipe)";
            QVERIFY2(WaitForOutput(run, reported), run.Describe().c_str());
        }
        run.Signal(SIGTERM);
        QVERIFY2(ExitedWith(run.WaitForEnd(kEndDeadline), 0), run.Describe().c_str());
        for (const char* file : files) {
            QVERIFY2(kovra::test::IsNamedPipe(bin / file), file);
        }
    }

    // The first instance, asked over its socket, brings a minimised frame back in front; before a
    // frame listens it answers nothing, and the asker reports that.
    void showRequestBringsTheFrameForward_data() {
        QTest::addColumn<bool>("frameListens");
        QTest::newRow("frame listens") << true;
        QTest::newRow("no frame yet") << false;
    }
    void showRequestBringsTheFrameForward() {
        QFETCH(bool, frameListens);
        kovra::test::TempDir temp;
        const QString folder = QString::fromStdString(temp.Path().string());
        kovra::test::FrameHarness harness;
        kovra::desktop::MainFrame& frame = harness.Frame();
        kovra::desktop::SingleInstance first(kLockName, folder);
        QVERIFY(first.BecomeFirst());
        if (frameListens) {
            connect(&first, &kovra::desktop::SingleInstance::showRequested, &frame,
                    &kovra::desktop::MainFrame::ShowInFront);
        }
        frame.showMinimized();
        QTRY_VERIFY(frame.isMinimized());

        // The asker blocks on its socket the way a second process does, so it runs on a thread of
        // its own while this one serves the first instance's socket.
        std::atomic<bool> done = false;
        std::atomic<bool> lockTaken = false;
        std::atomic<bool> shown = false;
        std::thread asker([&] {
            kovra::desktop::SingleInstance second(kLockName, folder);
            lockTaken = second.BecomeFirst();
            shown = second.AskFirstToShow(3000);
            done = true;
        });
        const bool finished = kovra::test::WaitFor([&] { return done.load(); }, 30000);
        asker.join();
        QVERIFY(finished);
        QVERIFY2(!lockTaken, "a second instance took the lock the first holds");
        QCOMPARE(shown.load(), frameListens);
        QCOMPARE(frame.isMinimized(), !frameListens);
        if (frameListens) {
            QVERIFY(frame.isVisible());
            QTRY_VERIFY(frame.isActiveWindow());
        }
    }
};

QTEST_MAIN(StartTest)
#include "StartTest.moc"
