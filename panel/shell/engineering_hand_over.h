// SPDX-License-Identifier: LGPL-2.1-or-later
// The hand-over between the main window and the engineering dialog, wired as the program runs it:
// "Update Firmware" makes the window let go of its card and stop scanning, and the dialog open the
// card itself; closing the dialog closes its card and the window scans again, the first time after
// 500 ms. Its Ctrl+D shows Advanced Options, which goes with it when the window does (also after
// SIGTERM) and then writes its memory file.
#pragma once

#include "platform/platform.h"

namespace torvel::panel {

class EngineeringDialog;
class MainWindow;
class PollingController;

// Makes the engineering dialog (hidden, owned by `window`) and connects it. `controller` and
// `platform` must outlive the window.
EngineeringDialog* AttachEngineeringDialog(MainWindow& window, PollingController& controller, Platform& platform);

}  // namespace torvel::panel
