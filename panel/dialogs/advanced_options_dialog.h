// SPDX-License-Identifier: LGPL-2.1-or-later
// The Advanced Options dialog: the technician renames the capture filters a card announces, sets its
// serial number, and writes the new names to the card's flash (the card then resets and comes back
// under them). Each button is one call on the card of the engineering dialog that shows it, answered
// by a message box; without a card the buttons do nothing at all.
//
// The dialog is modeless and made hidden with the engineering dialog, which binds it to its card each
// time it shows it (Ctrl+D). The binding lasts until the next one; the engineering dialog unbinds and
// hides it when it closes its card. While a job of that dialog runs (a flash, an EDID write), nothing
// is sent: the button's failure message shows instead.
//
// The three boxes are remembered in a file (panel/dialogs/advanced_memory_file.h): read into the boxes
// when the dialog is made, written whenever it hides and when it is destroyed.
//
// A line at the dialog's foot says why a call failed or was not sent.
//
// UI thread only; device calls go through the bound card commands.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "base/status.h"
#include "panel/dialogs/advanced_memory_file.h"
#include "panel/kit/dialog_template.h"
#include "panel/kit/dialog_units.h"

class QLineEdit;
class QAbstractButton;

namespace torvel {
class DebugOutput;
}  // namespace torvel

namespace torvel::panel {

class CardCommands;
class NoticeLine;
struct AdvancedAction;

class AdvancedOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Remembers its boxes in the file at `memoryPath`; a folder or file that cannot be made is reported
  // to `debugOutput` (when given), which must outlive the dialog.
  explicit AdvancedOptionsDialog(DebugOutput* debugOutput, const QString& memoryPath = AdvancedMemoryPath(),
                                 QWidget* parent = nullptr);
  ~AdvancedOptionsDialog() override;

  // Binds the dialog to the card open in `commands` (null: none). `ready`, when given, says whether a
  // call may go to that card now (Ok), or why not (a job holds it, it left the bus). The commands must
  // outlive the binding (Unbind before they go).
  void Bind(CardCommands* commands, std::function<Status()> ready = {});
  void Unbind() { Bind(nullptr); }
  bool bound() const { return commands_ != nullptr; }

  // The box or button with the id (panel/dialogs/advanced_options_ids.h).
  QLineEdit* Box(int id) const;
  QAbstractButton* Button(int id) const;
  QString memoryPath() const { return memoryPath_; }
  NoticeLine& notice() const { return *notice_; }

  // Writes the three boxes to the memory file; false (after a line to the debug output) when it cannot.
  bool SaveMemory();

 signals:
  // A button's call has been answered and its message shown.
  void answered(const QString& message);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void StyleControls();
  void Run(const AdvancedAction& action);
  void Report(const std::string& text);

  DebugOutput* debugOutput_;
  QString memoryPath_;
  DialogFontScaler scaler_;
  DialogItems items_;
  NoticeLine* notice_ = nullptr;
  CardCommands* commands_ = nullptr;
  std::function<Status()> ready_;
  bool centred_ = false;
};

}  // namespace torvel::panel
