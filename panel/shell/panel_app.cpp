// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/panel_app.h"

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <string>
#include <vector>

#include "base/trace.h"
#include "control/jobs/service_history.h"
#include "panel/kit/accessible_groups.h"
#include "panel/kit/translations.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_stats.h"
#include "panel/shell/advanced_options_link.h"
#include "panel/shell/command_line.h"
#include "panel/shell/engineering_hand_over.h"
#include "panel/shell/raise_request.h"
#include "panel/shell/restart_lock.h"
#include "panel/shell/resume_watcher.h"
#include "panel/shell/termination_closer.h"
#include "panel/shell/termination_watcher.h"
#include "platform/registry.h"
#include "torvel_version.h"

namespace torvel::panel {
namespace {

// A resume restarts the panel; when no successor could be started the window stays, as closing it
// would leave no panel at all.
void RestartOnResume(MainWindow& window, RestartLock& restart) {
  if (restart.RestartSelf() == RestartOutcome::Failed) {
    Trace("resume: no successor could be started, the panel stays open\n");
    return;
  }
  window.StopTimers();
  window.close();
}

// What --record asks for: the panel's exchanges with the cards, written into the file as they happen; a
// file that cannot be written is said once on standard error, and the panel goes on.
RecordingRequest RecordingOf(const PanelOptions& options) {
  return {options.recordPath, "uvc-torvel", TORVEL_VERSION,
          [](const std::string& reason) { std::fprintf(stderr, "uvc-torvel: --record: %s\n", reason.c_str()); }};
}

int RunWindow(int argc, char** argv, ProcessServices& services, RestartLock& restart, const PanelOptions& options,
              const std::function<void(const PanelWindows&)>& started) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("uvc-torvel"));
  QApplication::setDesktopFileName(QStringLiteral("uvc-torvel"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  InstallTranslations();
  InstallAccessibleGroups();

  std::unique_ptr<Platform> platform = CreatePlatform({}, RecordingOf(options));  // --sim is in TORVEL_SIM by now
  if (std::string problem = SimulatorProblem(*platform); !problem.empty()) {
    std::fprintf(stderr, "uvc-torvel: %s\n", problem.c_str());
  }
  MainWindow window;
  std::unique_ptr<PreviewStats> stats = PreviewStats::FromEnvironment(window);  // benchmarks only
  PollingController controller(window, *platform);
  controller.Start();
  EngineeringDialog* engineering = AttachEngineeringDialog(window, controller, *platform);
  ResumeWatcher resume;
  QObject::connect(&resume, &ResumeWatcher::resumed, &window, [&] { RestartOnResume(window, restart); });
  resume.Start();
  TerminationCloser closer(*engineering);
  TerminationWatcher termination(services);
  QObject::connect(&termination, &TerminationWatcher::terminationRequested, &closer, &TerminationCloser::Close);
  termination.Start();
  RaiseListener raise;
  QObject::connect(&raise, &RaiseListener::raiseRequested, &window,
                   [&window](const QByteArray& token) { RaiseWindow(window, token); });
  raise.Start();

  window.show();
  if (started) started(PanelWindows{window, controller, *engineering});
  return QApplication::exec();
}

}  // namespace

int RunPanel(int argc, char** argv, const std::function<void(const PanelWindows&)>& started) {
  std::vector<std::string> words(argv, argv + argc);
  PanelOptions options;
  std::string error;
  if (!ParsePanelOptions(words, &options, &error)) {
    std::fprintf(stderr, "uvc-torvel: %s\n%s", error.c_str(), kPanelUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kPanelUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("uvc-torvel %s\n", TORVEL_VERSION);
    return 0;
  }
  SetHistoryFrontEnd("uvc-torvel", [](const std::string& warning) {
    Trace("%s\n", warning.c_str());
    std::fprintf(stderr, "uvc-torvel: warning: %s\n", warning.c_str());
  });
  // The whole process, the flat API included, then works on the same simulated cards.
  if (!options.simulatorDirectory.empty()) qputenv("TORVEL_SIM", QByteArray::fromStdString(options.simulatorDirectory));

  std::unique_ptr<ProcessServices> services = CreateProcessServices();
  if (options.restart) WaitForRestartLock(*services);
  // From here on SIGTERM and SIGINT wait in their pipe until the window can close on them.
  Status why;
  if (services->TerminationSignalDescriptor(&why) < 0) Trace("termination signals: %s\n", why.reason().c_str());
  InstanceMarker marker(*services);
  if (marker.Take() == InstanceCheck::AlreadyRunning) {
    QCoreApplication app(argc, argv);  // for the local socket; no window of its own
    AskRunningPanelToRaise();
    return 0;
  }
  RestartLock restart(*services);
  int status = RunWindow(argc, argv, *services, restart, options, started);
  // The marker goes first, so a waiting successor finds it free once it has the restart lock.
  marker.Release();
  restart.Release();
  return status;
}

}  // namespace torvel::panel
