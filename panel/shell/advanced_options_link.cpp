// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/advanced_options_link.h"

#include <QObject>

#include "panel/dialogs/advanced_options_dialog.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {

AdvancedOptionsDialog* AttachAdvancedOptions(EngineeringDialog& engineering, DebugOutput* debugOutput) {
  auto* advanced = new AdvancedOptionsDialog(debugOutput, AdvancedMemoryPath(), &engineering);
  QObject::connect(&engineering, &EngineeringDialog::advancedOptionsRequested, advanced, [&engineering, advanced] {
    if (advanced->isVisible()) return;
    if (engineering.hasDevice()) {
      advanced->Bind(&engineering.commands(), [&engineering] {
        if (engineering.busy()) return Status::Failure(StatusKind::Busy, "the card is busy with a job");
        if (!engineering.holdsCard()) return Status::Failure(StatusKind::NotFound, "the card has left the bus");
        return Status::Ok();
      });
    } else {
      advanced->Unbind();
    }
    advanced->show();
    advanced->raise();
    advanced->activateWindow();
  });
  QObject::connect(&engineering, &EngineeringDialog::closed, advanced, [advanced] {
    advanced->Unbind();
    advanced->hide();
  });
  return advanced;
}

}  // namespace torvel::panel
