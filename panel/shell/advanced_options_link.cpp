#include "panel/shell/advanced_options_link.h"

#include <QObject>

#include "panel/dialogs/advanced_options_dialog.h"
#include "panel/engineering/engineering_dialog.h"

namespace torvel::panel {

AdvancedOptionsDialog* AttachAdvancedOptions(EngineeringDialog& engineering, DebugOutput* debugOutput) {
  auto* advanced = new AdvancedOptionsDialog(debugOutput, AdvancedMemoryPath(), &engineering);
  QObject::connect(&engineering, &EngineeringDialog::advancedOptionsRequested, advanced, [&engineering, advanced] {
    if (advanced->isVisible()) return;
    if (engineering.hasDevice()) {
      advanced->Bind(engineering.session(), [&engineering] { return engineering.busy(); });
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
