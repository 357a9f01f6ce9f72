// SPDX-License-Identifier: LGPL-2.1-or-later
// What the engineering dialog's panes share: its card commands, its one job runner, the file choosers,
// the notice line, its controls by id, and whether its card may be used now.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>

#include "panel/kit/dialog_template.h"
#include "panel/kit/prompter.h"
#include "panel/session/hand_over_target.h"

namespace torvel::panel {

class CardCommands;
class FileChoosers;
class JobRunner;
class NoticeLine;

struct PaneContext {
  QWidget& dialog;
  const DialogItems& items;
  CardCommands& commands;
  JobRunner& jobs;
  FileChoosers& files;
  NoticeLine& notice;
  // The card handed over; the recovery sets the ids it gives the card.
  HandOverTarget& target;
  // The card handed over is open and on the bus: what needs the card may send to it.
  std::function<bool()> holdsCard;

  QWidget* Control(int id) const { return items.at(id); }
  QLineEdit* Field(int id) const { return static_cast<QLineEdit*>(items.at(id)); }
  // A message box over the dialog, titled as it is.
  void Message(const QString& text) const {
    CurrentPrompter().Message(&dialog, MessageRequest{text, dialog.windowTitle(), QMessageBox::Ok});
  }
};

}  // namespace torvel::panel
