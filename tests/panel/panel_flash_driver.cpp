// SPDX-License-Identifier: LGPL-2.1-or-later
// uvc-torvel with one scripted start, for the shell tests: once the main window has opened a card,
// "Update Firmware", then a flash of the image named by TORVEL_DRIVER_IMAGE from the engineering
// dialog. Everything else is the program as shipped (RunPanel): its locks, signals and teardown.
#include <QAbstractButton>

#include "panel/engineering/engineering_dialog.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/kit/prompter.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/polling_controller.h"
#include "panel/shell/panel_app.h"

using namespace torvel::panel;
using namespace torvel::panel::engineering;

namespace {

constexpr int kUpdateFirmware = 1053;

void Click(QWidget* button) { static_cast<QAbstractButton*>(button)->click(); }

}  // namespace

int main(int argc, char** argv) {
  ScriptedPrompter prompter;  // the image for the chooser; every message answered with its first button
  prompter.QueueFile(qEnvironmentVariable("TORVEL_DRIVER_IMAGE"));
  SetCurrentPrompter(&prompter);
  return RunPanel(argc, argv, [](const PanelWindows& windows) {
    MainWindow* window = &windows.window;
    EngineeringDialog* dialog = &windows.engineering;
    QObject::connect(
        dialog, &EngineeringDialog::prepared, dialog,
        [dialog](bool opened) {
          if (!opened) return;
          Click(dialog->Control(kFpgaChooser));
          Click(dialog->Control(kBurnButton));
        },
        Qt::SingleShotConnection);
    QObject::connect(
        &windows.controller, &PollingController::cardOpened, window,
        [window] { Click(window->Control(kUpdateFirmware)); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  });
}
