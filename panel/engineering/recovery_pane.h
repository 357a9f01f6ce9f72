// SPDX-License-Identifier: LGPL-2.1-or-later
// The recovery side of the engineering dialog: a card waiting in its FX3 boot loader gets the chosen
// image (1086, 1069) under the ids typed in the Vender ID and Product ID fields. A card that must be
// replugged is asked for through a message box; while the recovery then waits for it, the notice line
// counts down the time it has left.
#pragma once

#include <QObject>
#include <QTimer>

#include "panel/engineering/pane_context.h"

namespace torvel::panel {

enum class JobKind;

class RecoveryPane : public QObject {
  Q_OBJECT

 public:
  explicit RecoveryPane(const PaneContext& context);

 private:
  void Recover();
  void AskForReplug();
  void ShowCountdown();
  void StopCountdown();

  PaneContext context_;
  QTimer countdown_;
  int secondsLeft_ = 0;
};

}  // namespace torvel::panel
