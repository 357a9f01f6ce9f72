// The status panel of the main window: the ten label/value pairs, the device picture, its tool tip and
// the two level bars beside the preview.
//
// The reads run on the session thread (ReadStatusAtOpen, ReadStatusRefresh: they take the control
// object and touch no widget); the Show functions write the controls on the UI thread. The polling
// controller posts a read, and shows its answer if the card is still the same (HeldCard::generation).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "control/device_status.h"

class QWidget;

namespace torvel {
struct AudioLevels;
class MyUVCControl;
}  // namespace torvel

namespace torvel::panel {

class MainWindow;

// What the read right after an open gives, in the order the card is asked. A read that fails leaves
// its starting value (empty text, zeros).
struct StatusAtOpen {
  std::string manufacturer;
  std::string productName;
  std::uint32_t firmwareWord = 0;
  std::array<std::uint8_t, 8> versionBlock{};  // the DisplayPort converter's version block
  bool carriesXo3 = false;                      // only the one model that carries the MachXO3
  int xo3Version = 0;
  SignalStatus signal;
  int vendorId = 0;
  int productId = 0;
};

// Session thread: the identity, versions and signal of the card just opened. `afterName` runs right
// after the card's name is read, before its versions: the per-model reads take their turn there.
StatusAtOpen ReadStatusAtOpen(MyUVCControl& control, const std::function<void(MyUVCControl&)>& afterName = {});
// Session thread: the once-a-second signal poll (zeros when the card does not answer).
SignalStatus ReadStatusRefresh(MyUVCControl& control);

class StatusPanel {
 public:
  explicit StatusPanel(MainWindow& window);

  // Writes every field of a full read and shows the device picture again.
  void ShowAtOpen(const StatusAtOpen& read);
  // Writes the four fields the refresh repeats.
  void ShowRefresh(const SignalStatus& signal);
  // Every value back to its reset text, the device name's tool tip "Unknown"; the picture untouched.
  void Reset();
  // The level bars: from the levels while a card is open, full (100) when `levels` is null.
  void ShowLevels(const AudioLevels* levels);
  void SetPictureVisible(bool visible);

 private:
  void SetText(int id, const std::string& text);

  MainWindow& window_;
};

}  // namespace torvel::panel
