// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog: the technician's service window. It opens exactly the card the main window
// hands over (by its device id) through CardCommands of its own, names it in its title band, and
// offers the register tool, the firmware, EDID and recovery panes over one job runner, the card's last
// service actions from its history (read again after each job the dialog ran), and a notice line that
// says what happened to the card and why something failed.
//
// When the card it holds leaves the bus the band and the notice line say so and every button that
// would reach a card is off; nothing is sent until that same card is back (it is opened again by its
// device id) or another is handed over.
//
// Keys: Ctrl+D (Advanced Options) and Ctrl+I (show Read and Write) are shortcuts of the whole program
// that act only while the dialog is shown. Esc runs the close button's steps (so the card is closed
// and the main window scans again); Enter does nothing. Closing through the window manager does the
// same as the close button. While a job runs, none of them close the dialog. A close while the card is
// still being opened closes it too: the dialog never stays hidden with a card open.
#pragma once

#include <QString>
#include <QTimer>

#include <memory>
#include <string>

#include "base/status.h"
#include "panel/kit/dialog_template.h"
#include "panel/kit/dialog_units.h"
#include "panel/kit/skinned_window.h"
#include "panel/session/hand_over_target.h"
#include "platform/platform.h"

class QLabel;

namespace torvel::panel {

class CardActionsList;
class CardCommands;
class EdidPane;
class FileChoosers;
class FirmwarePane;
class JobRunner;
class NoticeLine;
class PresenceWatch;
class RecoveryPane;
class RegisterPane;
class TextProgressBar;

class EngineeringDialog : public SkinnedWindow {
  Q_OBJECT

 public:
  // `platform` must outlive the dialog. The dialog starts hidden.
  explicit EngineeringDialog(Platform& platform, QWidget* parent = nullptr);
  ~EngineeringDialog() override;

  // Opens the card of `target` (by its device id) and fills the fields; call it just before showing.
  void PrepareForDevice(const HandOverTarget& target);

  // The control with the template id; null when there is none.
  QWidget* Control(int id) const;
  // True while the dialog's card is open.
  bool hasDevice() const { return hasDevice_; }
  // True while the card is open and on the bus: what needs the card may be sent.
  bool holdsCard() const { return hasDevice_ && cardPresent_; }
  // True while a job runs.
  bool busy() const;
  // The dialog's card commands, for the whole life of the dialog; its card is open while hasDevice().
  CardCommands& commands() const { return *commands_; }
  // The path a chooser (its button id) holds; "" before a choice.
  QString ChosenPath(int chooserId) const;
  NoticeLine& notice() const { return *notice_; }
  // The program closes once the running job has ended: the progress text and the notice line say so.
  void CloseWhenIdle();
  // The title band's text: which card the dialog holds.
  QString cardBandText() const;

 signals:
  // The dialog closed its card and hid itself: the main window may scan again.
  void closed();
  // The card the dialog held (or was opening) is closed on its session.
  void released();
  // The card was opened (or not) by PrepareForDevice, and its first read is shown.
  void prepared(bool opened);
  // Ctrl+D while the dialog is shown: the Advanced Options dialog should open on this dialog's card.
  void advancedOptionsRequested();
  // A register or EDID read is shown, or a register write went out (whatever its result).
  void registerDone();
  // A job ended; its completion message has been shown.
  void jobEnded(const torvel::Status& outcome);
  // The list of the card's last actions shows the history as read now (after the open, after a job).
  void actionsShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void PlaceIconButtons();
  void SetColours();
  void RenderIcons();
  void CreatePanes();
  void CreateShortcuts();

  void OnOpened(bool opened);
  void OnCardLeft();
  void OnCardReturned();
  void ShowCardBand();
  void ShowLastActions();
  void CloseDialog();
  void UpdateEnabling();

  // Declared first, so it goes last: it waits for a running job before the panes and widgets go.
  std::unique_ptr<CardCommands> commands_;
  DialogFontScaler scaler_;
  DialogItems items_;
  QTimer enablingTimer_;  // every 100 ms for the dialog's whole life
  TextProgressBar* progress_ = nullptr;
  QLabel* band_ = nullptr;
  NoticeLine* notice_ = nullptr;
  CardActionsList* actions_ = nullptr;
  JobRunner* jobs_ = nullptr;
  FileChoosers* files_ = nullptr;
  RegisterPane* registers_ = nullptr;
  FirmwarePane* firmware_ = nullptr;
  EdidPane* edid_ = nullptr;
  RecoveryPane* recovery_ = nullptr;
  PresenceWatch* presence_ = nullptr;

  HandOverTarget target_;
  bool hasDevice_ = false;
  bool cardPresent_ = true;
  QString cardName_;
};

}  // namespace torvel::panel
