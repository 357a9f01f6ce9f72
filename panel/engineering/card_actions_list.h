// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's list of the last service actions done to its card, newest first: one row
// each with the time (local), the action, the file sent and the outcome with its reason. Read-only;
// a row's whole text is its tool tip. An empty history, or no card to look up, says so in one row.
#pragma once

#include <QTreeWidget>

#include <vector>

#include "panel/session/card_commands.h"

namespace torvel::panel {

class CardActionsList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CardActionsList(QWidget* parent = nullptr);

  void Show(const std::vector<CardAction>& actions);
  // One row of text in place of the actions ("No card is open").
  void ShowNote(const QString& text);

  // The rows as shown, each as its columns joined by "  ·  ", for tests and screen readers.
  QStringList rowTexts() const;
};

}  // namespace torvel::panel
