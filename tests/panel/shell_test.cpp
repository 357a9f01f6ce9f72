// SPDX-License-Identifier: LGPL-2.1-or-later
// The process shell with real uvc-torvel processes: one instance per user (a second start brings the
// first forward), a restarted panel that waits for its predecessor, a resume that restarts the panel
// (or keeps it when it cannot), and SIGTERM closing it as a user does, after a running flash.
// Every process gets a private runtime directory, so the locks are the test's own.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "base/product_ids.h"
#include "panel/shell/command_line.h"
#include "panel/shell/raise_request.h"
#include "panel/shell/restart_lock.h"
#include "platform/linux/linux_backends.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"
#include "tests/firmware/fx3_test_images.h"

using namespace torvel;
using namespace torvel::panel;

namespace {

// A file as /proc/locks names it: "major:minor:inode", the device numbers in hex.
using FileKey = QByteArray;

struct LockEntry {
  qint64 pid;
  FileKey file;
  bool waiting;
};

// The flocks of the system as the kernel lists them: held ones and waiters ("->").
QList<LockEntry> FlockEntries() {
  QFile file(QStringLiteral("/proc/locks"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<LockEntry> entries;
  for (const QByteArray& line : file.readAll().split('\n')) {
    QList<QByteArray> words = line.simplified().split(' ');
    bool waiting = words.size() > 1 && words[1] == "->";
    if (waiting) words.removeAt(1);
    if (words.size() < 6 || words[1] != "FLOCK") continue;
    entries.push_back({words[4].toLongLong(), words[5], waiting});
  }
  return entries;
}

FileKey KeyOf(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return QString::asprintf("%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                           static_cast<unsigned long long>(info.st_ino))
      .toLatin1();
}

class Runtime {
 public:
  Runtime() : services_(linux_backend::CreateProcessServices(directory_.path().toStdString())) {}
  // A panel left behind by a failed test (a successor is not the test's child) is ended here.
  ~Runtime() {
    for (const char* name : {kInstanceMarker, kRestartLockName}) {
      FileKey file = KeyOf(directory_.filePath(QLatin1String(name)));
      for (const LockEntry& entry : FlockEntries()) {
        if (!file.isEmpty() && entry.file == file && entry.pid != QCoreApplication::applicationPid()) {
          ::kill(static_cast<pid_t>(entry.pid), SIGKILL);
        }
      }
    }
  }

  ProcessServices& services() { return *services_; }

  // The holder of a lock (its pid), 0 when nobody holds it.
  qint64 Holder(const char* name) const {
    FileKey file = KeyOf(directory_.filePath(QLatin1String(name)));
    for (const LockEntry& entry : FlockEntries()) {
      if (!file.isEmpty() && entry.file == file && !entry.waiting) return entry.pid;
    }
    return 0;
  }

  bool Waits(qint64 pid, const char* name) const {
    FileKey file = KeyOf(directory_.filePath(QLatin1String(name)));
    for (const LockEntry& entry : FlockEntries()) {
      if (!file.isEmpty() && entry.file == file && entry.waiting && entry.pid == pid) return true;
    }
    return false;
  }

  // The panel's home: its documents folder is the Documents folder in it.
  QString Home() const { return directory_.filePath(QStringLiteral("home")); }

  // A file or folder of the runtime directory.
  QString Path(const char* name) const { return directory_.filePath(QLatin1String(name)); }

  // A panel without a display, on this runtime directory and home, with `systemBus` as its system bus;
  // its traces on its standard error.
  std::unique_ptr<QProcess> Panel(const QStringList& arguments, const QString& systemBus = {},
                                  const QString& program = QStringLiteral(PANEL_BINARY),
                                  const QProcessEnvironment& extra = {}, const std::function<void()>& inTheChild = {}) {
    auto process = std::make_unique<QProcess>();
    if (inTheChild) process->setChildProcessModifier(inTheChild);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORVEL_TRACE"), QStringLiteral("stderr"));
    environment.insert(extra);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory_.path());
    environment.insert(QStringLiteral("HOME"), Home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       systemBus.isEmpty() ? QStringLiteral("unix:path=") + directory_.filePath("no-bus") : systemBus);
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    return process;
  }

 private:
  QTemporaryDir directory_;
  std::unique_ptr<ProcessServices> services_;
};

// Process services whose restart lock is free or held elsewhere, recording what the panel asks.
class RecordingServices final : public ProcessServices {
 public:
  bool heldElsewhere = false;
  int starts = 0;
  int waits = 0;
  std::vector<std::string> startedArguments;
  Status lockFailure = Status::Failure(StatusKind::Busy, "held");
  Status startResult = Status::Ok();

  std::unique_ptr<ProcessLockHold> TryLock(std::string_view, Status* why) override {
    if (heldElsewhere) {
      *why = lockFailure;
      return nullptr;
    }
    return std::make_unique<ProcessLockHold>();
  }
  std::unique_ptr<ProcessLockHold> Lock(std::string_view, Status*) override {
    ++waits;
    return std::make_unique<ProcessLockHold>();
  }
  Status StartProcess(const std::string&, const std::vector<std::string>& arguments) override {
    ++starts;
    startedArguments = arguments;
    return startResult;
  }
  std::string SelfExecutable() override { return "/proc/self/exe"; }
  int TerminationSignalDescriptor(Status*) override { return -1; }
  void DrainTerminationSignals() override {}
};

bool EndsWithStatusZero(QProcess& process) {
  return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A process's standard error as it comes in, kept whole.
class ErrorText {
 public:
  explicit ErrorText(QProcess& process) : process_(process) {}
  bool Contains(const char* text) {
    seen_ += process_.readAllStandardError();
    return seen_.contains(text);
  }
  int Count(const char* text) {
    Contains(text);
    return static_cast<int>(seen_.count(text));
  }

 private:
  QProcess& process_;
  QByteArray seen_;
};

// A private bus that stands in for the system bus, with logind's name taken, to send its resume on.
class FakeLogind {
 public:
  FakeLogind() = default;
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;
  ~FakeLogind() {
    QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }

  // False when no bus could be started (dbus-daemon missing) or logind's name not taken on it.
  bool Start() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000) || !QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000)) return false;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("login1"));
    return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.login1"));
  }
  QString address() const { return address_; }

  // PrepareForSleep(false): the computer has resumed.
  void SendResume() {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << false;
    QDBusConnection(QStringLiteral("login1")).send(signal);
  }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void restartSwitchAnywhereInTheCommandLine_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("restart");
    QTest::newRow("absent") << QStringList{"uvc-torvel"} << false;
    QTest::newRow("alone") << QStringList{"uvc-torvel", "--Restart"} << true;
    QTest::newRow("inside a word") << QStringList{"uvc-torvel", "x--Restartx"} << true;
    QTest::newRow("in the program path") << QStringList{"/opt/a--Restart/uvc-torvel"} << true;
    QTest::newRow("other case") << QStringList{"uvc-torvel", "--restart"} << false;
    QTest::newRow("after --sim") << QStringList{"uvc-torvel", "--sim", "/tmp/s", "--Restart"} << true;
  }
  void restartSwitchAnywhereInTheCommandLine() {
    QFETCH(QStringList, words);
    QFETCH(bool, restart);
    std::vector<std::string> argv;
    for (const QString& word : words) argv.push_back(word.toStdString());
    PanelOptions options;
    std::string error;
    QVERIFY(ParsePanelOptions(argv, &options, &error));
    QCOMPARE(options.restart, restart);
  }

  void simOptionNeedsADirectory() {
    PanelOptions options;
    std::string error;
    QVERIFY(ParsePanelOptions({"uvc-torvel", "--sim", "/tmp/bus"}, &options, &error));
    QCOMPARE(options.simulatorDirectory, std::string("/tmp/bus"));
    QVERIFY(!ParsePanelOptions({"uvc-torvel", "--sim"}, &options, &error));
    QCOMPARE(error, std::string("--sim needs a directory"));
  }

  // Two resumes before the window has closed start one successor; a restart under way elsewhere is
  // waited for and starts none.
  void restartSelfStartsOneSuccessor() {
    RecordingServices services;
    RestartLock restart(services);
    QCOMPARE(restart.RestartSelf(), RestartOutcome::Started);
    QCOMPARE(restart.RestartSelf(), RestartOutcome::UnderWay);
    QCOMPARE(services.starts, 1);
    QCOMPARE(services.startedArguments, std::vector<std::string>{"--Restart"});

    RecordingServices busy;
    busy.heldElsewhere = true;
    RestartLock waiting(busy);
    QCOMPARE(waiting.RestartSelf(), RestartOutcome::UnderWay);
    QCOMPARE(busy.starts, 0);
    QCOMPARE(busy.waits, 1);
  }

  // No successor: the lock cannot be made, or the program cannot be started. The panel is told so
  // (it then stays open), and the next resume tries again.
  void restartSelfThatStartsNoSuccessorFails() {
    RecordingServices broken;
    broken.heldElsewhere = true;
    broken.lockFailure = Status::Failure("open /run/user/1/YOUR_RESTART-MUTEX_NAME: Is a directory");
    RestartLock unlockable(broken);
    QCOMPARE(unlockable.RestartSelf(), RestartOutcome::Failed);
    QCOMPARE(broken.starts, 0);
    QCOMPARE(broken.waits, 0);

    RecordingServices unstartable;
    unstartable.startResult = Status::Failure("fork: Resource temporarily unavailable");
    RestartLock restart(unstartable);
    QCOMPARE(restart.RestartSelf(), RestartOutcome::Failed);
    QCOMPARE(restart.RestartSelf(), RestartOutcome::Failed);
    QCOMPARE(unstartable.starts, 2);
  }

  void secondInstanceLeavesAndTheFirstRunsOn() {
    Runtime runtime;
    auto first = runtime.Panel({});
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == first->processId(), 20000);

    ErrorText firstSays(*first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime.Path(kInstanceMarker) + QStringLiteral(".raise")), 20000);
    auto second = runtime.Panel({});
    QVERIFY(EndsWithStatusZero(*second));
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    // The first brings its window forward.
    QTRY_VERIFY_WITH_TIMEOUT(firstSays.Contains("another start of the panel: bringing the window forward"), 20000);

    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(runtime.Holder(kInstanceMarker), first->processId());
    first->terminate();  // SIGTERM: closes as a user close does
    QVERIFY(EndsWithStatusZero(*first));
    QCOMPARE(runtime.Holder(kInstanceMarker), 0);
  }

  // A later start hands its launcher's activation token to the running panel (xdg-activation's
  // first, the X11 startup id's else), whole, and asks with nothing when it has none.
  void secondStartHandsOverItsActivationToken() {
    QTemporaryDir runtime;
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    RaiseListener listener;
    QVERIFY(listener.Start());
    QSignalSpy asked(&listener, &RaiseListener::raiseRequested);
    const struct {
      const char* activation;
      const char* startup;
      QByteArray handed;
    } cases[] = {
        {"wl-token-1", "x11-id", "wl-token-1"},
        {"", "x11-id_TIME0", "x11-id_TIME0"},
        {"", "", ""},
    };
    for (const auto& test : cases) {
      qputenv("XDG_ACTIVATION_TOKEN", test.activation);
      qputenv("DESKTOP_STARTUP_ID", test.startup);
      bool answered = false;
      std::jthread later([&answered] { answered = AskRunningPanelToRaise(); });
      QTRY_COMPARE(asked.count(), 1);
      later.join();
      QVERIFY(answered);
      QCOMPARE(asked.takeFirst().at(0).toByteArray(), test.handed);
    }
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    qputenv("XDG_RUNTIME_DIR", ownRuntime);
  }

  // SIGTERM ends the panel through its windows' destruction: the Advanced Options dialog leaves its
  // memory file, whole, in the documents folder.
  void terminationLeavesTheAdvancedOptionsMemory() {
    Runtime runtime;
    auto panel = runtime.Panel({});
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == panel->processId(), 20000);
    panel->terminate();
    QVERIFY(EndsWithStatusZero(*panel));
    QFile memory(runtime.Home() + QStringLiteral("/Documents/UVC/UVC_TORVEL_ADVANCED.TXT"));
    QVERIFY(memory.open(QIODevice::ReadOnly));
    QCOMPARE(memory.readAll(), QByteArray("\r\n\r\n\r\n"));
  }

  // A panel whose standard error nobody reads any more (a successor started on resume keeps its
  // predecessor's, whose reader has gone; a closed terminal): its trace lines are lost, not the panel,
  // which closes on SIGTERM as it always does, its memory file written.
  void aPanelWhoseStandardErrorIsGoneClosesCleanly() {
    Runtime runtime;
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);
    auto panel = runtime.Panel({}, {}, QStringLiteral(PANEL_BINARY), {},
                               [writeEnd = ends[1]] { ::dup2(writeEnd, STDERR_FILENO); });
    ::close(ends[1]);
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == panel->processId(), 20000);
    panel->terminate();
    QVERIFY(panel->waitForFinished(20000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), 0);
    QVERIFY(QFile::exists(runtime.Home() + QStringLiteral("/Documents/UVC/UVC_TORVEL_ADVANCED.TXT")));
  }

  // --record: what the panel sent its card and what came back, in the recording torvelctl makes, written
  // as it happens: a panel killed after the open's firmware-version read leaves that read with its
  // answer in the file.
  void recordWritesThePanelsExchangesAsTheyHappen() {
    Runtime runtime;
    QTemporaryDir cards;
    std::string directory = cards.path().toStdString();
    sim::InitOptions options;
    options.model = {ids::VID_F, ids::PID_F01};
    Status error = sim::SimBench::Init(directory, options);
    QVERIFY2(error.ok(), error.reason().c_str());
    QString recording = cards.filePath(QStringLiteral("panel.jsonl"));
    auto panel = runtime.Panel({QStringLiteral("--sim"), cards.path(), QStringLiteral("--record"), recording});
    auto lines = [&] {
      QFile file(recording);
      return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    };
    auto readOfVersion = [](const QList<QByteArray>& all) {
      return std::find_if(all.begin(), all.end(), [](const QByteArray& line) {
        return line.contains(R"("kind":"hid-out")") && line.contains(R"("sent":"09 55 02 04")");
      });
    };
    auto answered = [&] {
      QList<QByteArray> all = lines();
      auto read = readOfVersion(all);
      return read != all.cend() && std::any_of(std::next(read), all.cend(), [](const QByteArray& line) {
               return line.contains(R"("kind":"hid-in")") && line.contains(R"("id":"0a")");
             });
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 20000);
    panel->kill();
    QVERIFY(panel->waitForFinished(20000));
    QCOMPARE(panel->exitStatus(), QProcess::CrashExit);
    QList<QByteArray> all = lines();
    QVERIFY(all.first().contains(R"("tool":"uvc-torvel")"));
    QVERIFY(all.first().contains(R"("serial":"TV000001")"));
    QVERIFY(answered());
  }

  // SIGTERM while a flash is held mid-way, then SIGINT and SIGTERM again: the panel keeps the job to
  // its end and says it will close, then closes by itself with status 0, its memory file written and
  // the whole image in the card's flash. A later start runs.
  void terminationDuringAFlashClosesAfterIt() {
    Runtime runtime;
    QTemporaryDir cards;
    std::string directory = cards.path().toStdString();
    Status error;
    sim::InitOptions options;
    options.model = {ids::VID_F, ids::PID_F01};
    QVERIFY2((error = sim::SimBench::Init(directory, options)).ok(), error.reason().c_str());
    sim::VirtualClock clock;
    std::unique_ptr<sim::SimBench> bus = sim::SimBench::Open(directory, clock, &error);
    QVERIFY2(bus != nullptr, error.reason().c_str());
    QVERIFY(bus->HoldPage(1, 4));
    std::vector<std::uint8_t> image = testing::RecoveryImage((10 * 256 - 24) / 4);  // a loadable image of ten pages
    QString imagePath = cards.filePath(QStringLiteral("fw.img"));
    std::ofstream(imagePath.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TORVEL_DRIVER_IMAGE"), imagePath);
    // Under AddressSanitizer: this panel ends while its session still reads the flashed card's version
    // after the reset, and Qt's D-Bus connection to the missing system bus is then sometimes left
    // unfreed at exit (252 bytes inside libQt6DBus, about one run in forty under load). Those leaks are
    // suppressed by library, with full stacks so that they reach it; every other leak still fails.
    if (QString asan = qEnvironmentVariable("ASAN_OPTIONS"); !asan.isEmpty()) {
      extra.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":fast_unwind_on_malloc=0"));
      extra.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" QT_DBUS_LEAKS));
    }
    auto panel = runtime.Panel({QStringLiteral("--sim"), cards.path()}, {}, QStringLiteral(FLASH_DRIVER_BINARY), extra);
    ErrorText says(*panel);
    QTRY_VERIFY_WITH_TIMEOUT(bus->WaitsAtHeldPage(1), 20000);
    panel->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(says.Contains("termination: the panel closes when the running job has ended"), 20000);
    const auto pid = static_cast<pid_t>(panel->processId());
    QCOMPARE(::kill(pid, SIGINT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(says.Count("termination: still waiting for the running job"), 1, 20000);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(says.Count("termination: still waiting for the running job"), 2, 20000);
    QCOMPARE(panel->state(), QProcess::Running);
    QVERIFY(bus->WaitsAtHeldPage(1));

    QVERIFY(bus->ClearFaults(1));
    QVERIFY(EndsWithStatusZero(*panel));
    QVERIFY(says.Contains("termination: closing the panel"));
    QVERIFY(bus->ReadFlash(1, 0, image.size()) == image);
    QFile memory(runtime.Home() + QStringLiteral("/Documents/UVC/UVC_TORVEL_ADVANCED.TXT"));
    QVERIFY(memory.open(QIODevice::ReadOnly));
    QCOMPARE(memory.readAll(), QByteArray("\r\n\r\n\r\n"));
    QCOMPARE(runtime.Holder(kInstanceMarker), 0);

    auto later = runtime.Panel({QStringLiteral("--sim"), cards.path()});
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == later->processId(), 20000);
    later->terminate();
    QVERIFY(EndsWithStatusZero(*later));
  }

  // The test plays the predecessor: it holds the restart lock while the successor starts.
  void restartedPanelWaitsForItsPredecessor() {
    Runtime runtime;
    Status why;
    auto predecessor = runtime.services().TryLock(kRestartLockName, &why);
    QVERIFY2(predecessor != nullptr, why.reason().c_str());

    auto successor = runtime.Panel({QStringLiteral("--Restart")});
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Waits(successor->processId(), kRestartLockName), 20000);
    QCOMPARE(runtime.Holder(kInstanceMarker), 0);  // not past the wait: no marker, no window

    predecessor.reset();
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == successor->processId(), 20000);
    QCOMPARE(runtime.Holder(kRestartLockName), 0);  // it let go of the lock once it had it
    successor->terminate();
    QVERIFY(EndsWithStatusZero(*successor));
  }

  // A resume when the restart lock cannot be made (a folder stands where its file should be): no
  // successor can be started safely, so the window stays and the panel runs on.
  void resumeWithoutARestartLockKeepsThePanel() {
    FakeLogind logind;
    if (!logind.Start()) QSKIP("dbus-daemon is not installed");
    QString address = logind.address();

    Runtime runtime;
    QVERIFY(QDir().mkpath(runtime.Path(kRestartLockName)));
    auto panel = runtime.Panel({}, address);
    ErrorText says(*panel);
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == panel->processId(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT((logind.SendResume(), says.Contains("resume: no successor could be started")), 20000);
    QCOMPARE(panel->state(), QProcess::Running);
    QCOMPARE(runtime.Holder(kInstanceMarker), panel->processId());
    panel->terminate();
    QVERIFY(EndsWithStatusZero(*panel));
  }

  // logind's PrepareForSleep(false), sent on a private bus that stands in for the system bus: the panel
  // starts its successor and closes; the successor takes over once the old process has ended.
  void resumeRestartsThePanel() {
    FakeLogind logind;
    if (!logind.Start()) QSKIP("dbus-daemon is not installed");
    QString address = logind.address();

    Runtime runtime;
    auto first = runtime.Panel({}, address);
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kInstanceMarker) == first->processId(), 20000);
    // Sent until the panel has subscribed and acted on it (it holds the restart lock from then until it
    // has ended), and not once more: logind says it once, and a successor that heard another would
    // rightly start a successor of its own.
    QTRY_VERIFY_WITH_TIMEOUT(runtime.Holder(kRestartLockName) == first->processId() ||
                                 first->state() == QProcess::NotRunning || (logind.SendResume(), false),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning, 20000);
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);

    qint64 successor = 0;
    QTRY_VERIFY_WITH_TIMEOUT((successor = runtime.Holder(kInstanceMarker)) != 0, 20000);
    QVERIFY(successor != first->processId());
    QCOMPARE(runtime.Holder(kRestartLockName), 0);
    QCOMPARE(::kill(static_cast<pid_t>(successor), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(runtime.Holder(kInstanceMarker), 0, 20000);
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
