// SPDX-License-Identifier: LGPL-2.1-or-later
// The firmware side of the engineering dialog: the device image or FPGA bitstream (1062), the XO3
// update of its one model (1102) and the DisplayPort converter's image (1068), each a job of the
// dialog's job runner.
#pragma once

#include <QObject>

#include "panel/engineering/pane_context.h"

namespace torvel::panel {

class FirmwarePane : public QObject {
  Q_OBJECT

 public:
  explicit FirmwarePane(const PaneContext& context);

  // Timer 1's share: the buttons follow `usable` and their files; the image field is blank while the
  // card cannot be used and shows the chosen image otherwise (written only when it changes, so its
  // text can be selected and copied).
  void UpdateEnabling(bool usable);

 private:
  void BurnImageFile();
  void BurnXo3();
  void BurnDisplayPortImage();

  PaneContext context_;
};

}  // namespace torvel::panel
