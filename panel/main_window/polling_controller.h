// The main window's card logic: which card it holds and when it lets go of it.
//
// Four timers drive it: the scan (timer 0) looks for supported cards once a second until it can open
// the one at the selected position (UVC 1 … UVC 4); the refresh (timer 1) re-reads the open card's
// signal once a second; timer 2 fires once after the start; timer 3 feeds the level bars ten times a
// second. A USB arrival or removal, "Reset Device" and the UVC buttons all close the held card, reset
// the status panel and scan again.
//
// Every device call (enumeration, open, reads, close) runs on the window's DeviceSession, never on the
// UI thread; an answer that arrives after the card changed (HeldCard::generation) is dropped.
//
// Thread rules: UI thread only. Make the controller after the window; the window shuts it down when it
// closes or is destroyed, so the capture never outlives the preview it draws into.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "graph/sample_meters.h"
#include "panel/session/hand_over_target.h"
#include "panel/session/held_card.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/picture_commands.h"
#include "panel/main_window/status_panel.h"
#include "platform/platform.h"

class QSocketNotifier;

namespace torvel::panel {

class DeviceSession;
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
  // Teardown: timers stopped, card closed (after a running job), session joined, hotplug watch ended.
  // Nothing happens afterwards; a second call does nothing.
  void Shutdown();

  const HeldCard& card() const { return card_; }

  // Stop the scan and refresh, close the held card, scan again in a second.
  void Rescan();
  // "Reset Device": a brief wait cursor, then Rescan unless the card is handed over.
  void ResetDevice();
  // The UVC n button (position n − 1): selects, marks it, then as ResetDevice.
  void SelectPosition(int position);

  // "Update Firmware": stops scanning, disables the UVC buttons and closes the card, so the
  // engineering dialog can open it itself. Until ResumeAfterEngineering arrivals, removals and
  // "Reset Device" do nothing.
  HandOverTarget HandOver();
  // The engineering dialog has closed: scanning resumes, the first scan after 500 ms.
  void ResumeAfterEngineering();
  bool handedOver() const { return handedOver_; }

  // The context menu, the "OSD" and "SAVE SETTING" buttons, F2 and the colour dialog.
  PictureCommands& pictureCommands() { return pictureCommands_; }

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
  struct OpenAnswer;

  void WatchHotplug();
  void OnHotplugWake();
  void Scan();
  void OnScanned(const std::vector<std::string>& deviceIds);
  void ShowUvcButtons(int count);
  void OpenSelectedDevice(const std::string& deviceId);
  void OnOpened(const std::string& deviceId, OpenAnswer answer);
  void OpenFailed(const std::string& deviceId, const Status& reason);
  void CloseDevice();
  void Refresh();
  void ShowLevels();
  void ReportTimer2();
  void HoldWaitCursorUntilSessionIdle();
  void RestoreWaitCursors();

  // Runs work(control) on the session; done(result) on the UI thread unless the card changed
  // meanwhile or the controller shut down.
  template <typename Result, typename Work, typename Done>
  void Ask(Work work, Done done);

  MainWindow& window_;
  Platform& platform_;
  std::unique_ptr<DeviceSession> session_;
  HeldCard card_;
  StatusPanel statusPanel_;
  InputGroups inputGroups_;
  PictureCommands pictureCommands_;
  FrameCounter frameCounter_;
  AudioLevels audioLevels_;

  // Children named after their work ("scanTimer", …), so tests and tools can find them.
  QTimer scanTimer_;     // timer 0
  QTimer refreshTimer_;  // timer 1
  QTimer onceTimer_;     // timer 2
  QTimer levelTimer_;    // timer 3
  std::unique_ptr<UsbHotplugSubscription> hotplug_;  // from Start to Shutdown; null when it could not start
  QTimer hotplugPoll_;   // only when the hotplug seam has no descriptor
  QSocketNotifier* hotplugNotifier_ = nullptr;

  int selectedPosition_ = 0;
  std::string selectedDeviceId_;
  bool measuredModel_ = false;  // set by an open of a measured model; never cleared
  bool handedOver_ = false;
  bool refreshPending_ = false;
  bool sessionMayHoldCard_ = false;  // an open was posted since the last close
  bool shutDown_ = false;
  int waitCursors_ = 0;
};

}  // namespace torvel::panel
