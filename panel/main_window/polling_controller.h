// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's card logic: which card it holds and when it lets go of it.
//
// Four timers drive it: the scan (timer 0) looks for supported cards once a second until it can open
// the one at the selected position (UVC 1 … UVC 4); the refresh (timer 1) re-reads the open card's
// signal once a second; timer 2 fires once after the start; timer 3 feeds the level bars ten times a
// second. A USB arrival or removal, "Reset Device" and the UVC buttons all close the held card, reset
// the status panel and scan again.
//
// Every device call (enumeration, open, reads, close) is a typed call of the window's CardCommands,
// which runs it off the UI thread; an answer that arrives after the card changed is dropped. Every
// failure the commands report reaches the window's notice line, which also says when there is no card
// ("No card — waiting for one to be plugged in") and when cards wait in their boot loader for a
// recovery image. When the open card's signal changes format, the card is opened again at once, so the
// preview runs in the new format and the status shows it.
//
// Thread rules: UI thread only. Make the controller after the window; the window shuts it down when it
// closes or is destroyed, so the capture never outlives the preview it draws into.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/sample_meters.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/picture_commands.h"
#include "panel/main_window/status_panel.h"
#include "panel/session/card_commands.h"
#include "panel/session/hand_over_target.h"
#include "panel/session/held_card.h"
#include "platform/platform.h"

class QSocketNotifier;

namespace torvel::panel {

class MainWindow;

class PollingController : public QObject {
  Q_OBJECT

 public:
  // `platform` must outlive the controller.
  PollingController(MainWindow& window, Platform& platform, QObject* parent = nullptr);
  ~PollingController() override;
  PollingController(const PollingController&) = delete;
  PollingController& operator=(const PollingController&) = delete;

  // Window start: the hotplug watch, then the scan, the one-shot timer and the level bars.
  void Start();
  // Stops every timer (a resume does this before the program restarts itself).
  void StopTimers();
  // Teardown: timers stopped, card closed (after a running job), the commands and the widgets that
  // use them gone, hotplug watch ended. Nothing happens afterwards; a second call does nothing.
  void Shutdown();

  // The card the window holds; after the teardown, none.
  const HeldCard& card() const;
  // The window's card calls; null after the teardown.
  CardCommands* commands() const { return commands_.get(); }

  // Stop the scan and refresh, close the held card, scan again in a second.
  void Rescan();
  // "Reset Device": Rescan unless the card is handed over, with a wait cursor until the close has run.
  void ResetDevice();
  // The UVC n button (position n − 1): selects, marks it, then as ResetDevice.
  void SelectPosition(int position);

  // "Update Firmware": stops scanning, disables the UVC buttons and closes the card, so the
  // engineering dialog can open it itself: exactly the card the window held (or, holding none, the
  // one last found at the selected position), with the cards the last scan found waiting for a
  // recovery. Until ResumeAfterEngineering arrivals, removals and "Reset Device" do nothing.
  HandOverTarget HandOver();
  // The engineering dialog has closed: scanning resumes, the first scan after 500 ms.
  void ResumeAfterEngineering();
  bool handedOver() const { return handedOver_; }

  // The context menu, the "OSD" and "SAVE SETTING" buttons, F2 and the colour dialog.
  PictureCommands& pictureCommands() { return *pictureCommands_; }

  int selectedPosition() const { return selectedPosition_; }
  const std::string& selectedDeviceId() const { return selectedDeviceId_; }
  // Counting only for the models the window measures; reset at every open.
  const FrameCounter& frameCounter() const { return frameCounter_; }
  bool measuresFrameRate() const { return measuredModel_; }
  // The window's hotplug subscription (tests wait on its descriptor); null before Start or without a watch.
  const UsbHotplugSubscription* hotplugSubscription() const { return hotplug_.get(); }

 signals:
  // A card was opened and the panel filled from it.
  void cardOpened();
  // The open card was let go of and the panel reset.
  void cardClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WatchHotplug();
  void OnHotplugWake();
  void Scan();
  void OnScanned(const FoundCards& found);
  void ShowUvcButtons(int count);
  void OpenSelectedDevice(const std::string& deviceId);
  void OnOpened(const CardAtOpen& read);
  void OpenFailed(const std::string& deviceId, const Status& reason);
  void CloseDevice();
  void Refresh();
  void OnRefreshed(const SignalStatus& signal);
  void RestartPreview(const SignalStatus& signal);
  void ShowCardState(const QString& text);
  QString NoCardState() const;
  void ShowLevels();
  void ReportTimer2();
  void ShowReplayDivergence();
  void HoldWaitCursorUntilSessionIdle();
  void RestoreWaitCursors();

  MainWindow& window_;
  Platform& platform_;
  std::unique_ptr<CardCommands> commands_;
  StatusPanel statusPanel_;
  std::unique_ptr<InputGroups> inputGroups_;
  std::unique_ptr<PictureCommands> pictureCommands_;
  FrameCounter frameCounter_;
  AudioLevels audioLevels_;

  // Children named after their work ("scanTimer", …), so tests and tools can find them.
  QTimer scanTimer_;                                 // timer 0
  QTimer refreshTimer_;                              // timer 1
  QTimer onceTimer_;                                 // timer 2
  QTimer levelTimer_;                                // timer 3
  std::unique_ptr<UsbHotplugSubscription> hotplug_;  // from Start to Shutdown; null when it could not start
  QTimer hotplugPoll_;                               // only when the hotplug seam has no descriptor
  QSocketNotifier* hotplugNotifier_ = nullptr;

  int selectedPosition_ = 0;
  std::string selectedDeviceId_;
  int waitingForRecovery_ = 0;  // cards in their boot loader, as the last scan found them
  // The signal the preview was started for (a locked one); none when the card opened without a lock.
  std::optional<SignalStatus> previewSignal_;
  QString cardState_;           // the lasting state the notice line was last given ("No card", …); empty: a card
  bool measuredModel_ = false;  // set by an open of a measured model; never cleared
  bool handedOver_ = false;
  bool refreshPending_ = false;
  bool divergenceShown_ = false;  // a replayed bus refused a request and the notice line said so
  bool shutDown_ = false;
  int waitCursors_ = 0;
};

}  // namespace torvel::panel
