// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window: a fixed-size, borderless window whose skin paints the title band and the framed
// areas, whose outline follows the skin, and which drags by any point that no control covers. Its
// controls are placed from the dialog template through the font scaler. The card logic (scan, status,
// inputs, preview) is the PollingController's, which attaches itself; without one the controls keep
// their template texts and states.
#pragma once

#include <QButtonGroup>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

#include "panel/kit/dialog_template.h"
#include "panel/kit/skinned_window.h"

class QAbstractButton;
class QProgressBar;

namespace torvel::panel {
class NoticeLine;
class PollingController;
class PreviewView;
}  // namespace torvel::panel

namespace torvel::panel {

class MainWindow : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  // Shuts the card logic down first, while the preview it draws into still exists.
  ~MainWindow() override;

  // The card logic that drives this window's timers; it attaches itself when it is made.
  void AttachController(PollingController* controller);
  // Stops every timer of the window; a resume does this before the window restarts the program.
  void StopTimers();

  // The control with the id (main_window_ids.h); null when there is none.
  QWidget* Control(int id) const;
  // The radio group named by its first button (kAudioGroup, kVideoGroup, kTransferGroup, kUvcGroup);
  // null when there is none.
  QButtonGroup* Group(int firstId) const;
  // The preview panel.
  PreviewView* Preview() const;
  // The window's notice line: in the card selector's row, from right of the last UVC button shown (or
  // of "OSD" with none shown) to "SAVE SETTING".
  NoticeLine* Notice() const { return notice_; }
  // Places the notice line again after UVC buttons were shown or hidden.
  void LayOutNoticeLine();
  // Places the audio input buttons again after their labels changed: each as wide as its label, at
  // its template place or pushed right by the one before it.
  void LayOutAudioRow();

 protected:
  // The first show puts the keyboard focus on the video input's marked button, the first control a
  // person reads.
  void showEvent(QShowEvent* event) override;

 private:
  void NameForReaders();
  void SetTabOrder();
  void SetColours();
  void PlaceDevicePicture();
  void SetInitialMarks();
  void PlaceIconButtons();
  void PlaceLevelBars();
  void CreateNoticeLine();
  void PrepareAudioRow();
  std::vector<QAbstractButton*> AudioRow() const;
  void FitTexts();
  void BuildSkin();
  void RenderPictures();
  QRect OccupiedRect(int id) const;

  DialogFontScaler scaler_;
  DialogItems items_;
  std::map<QWidget*, QRect> audioRowPlaces_;  // template places of the audio buttons
  int widestAudioRowRight_ = 0;
  QPointer<PollingController> controller_;
  NoticeLine* notice_ = nullptr;
  bool focusedOnce_ = false;
};

}  // namespace torvel::panel
