// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/engineering_hand_over.h"

#include <QAbstractButton>

#include "panel/engineering/engineering_dialog.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/polling_controller.h"
#include "panel/shell/advanced_options_link.h"

namespace torvel::panel {

EngineeringDialog* AttachEngineeringDialog(MainWindow& window, PollingController& controller, Platform& platform) {
  auto* dialog = new EngineeringDialog(platform, &window);
  AttachAdvancedOptions(*dialog, platform.debugOutput.get());
  auto* button = static_cast<QAbstractButton*>(window.Control(main_window::kUpdateFirmwareButton));
  QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog, &controller] {
    if (dialog->isVisible()) return;
    HandOverTarget target = controller.HandOver();
    dialog->PrepareForDevice(target);
    dialog->show();
    dialog->raise();
  });
  QObject::connect(dialog, &EngineeringDialog::closed, &controller, &PollingController::ResumeAfterEngineering);
  return dialog;
}

}  // namespace torvel::panel
