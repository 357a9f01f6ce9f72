// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel program from start to end: waits for a predecessor after a restart, keeps to one instance
// (a later start brings the running window forward and leaves), shows the main window, restarts itself
// after a resume and closes on SIGTERM or SIGINT once a running job has ended. Returns the process's
// exit status.
#pragma once

#include <functional>

namespace torvel::panel {

class EngineeringDialog;
class MainWindow;
class PollingController;

struct PanelWindows {
  MainWindow& window;
  PollingController& controller;
  EngineeringDialog& engineering;
};

// `started` runs once the windows are up, before the event loop; the program passes none (test drivers
// script clicks there).
int RunPanel(int argc, char** argv, const std::function<void(const PanelWindows&)>& started = {});

}  // namespace torvel::panel
