// The three input groups of the main window: video input, audio input and USB transfer mode. A click
// is sent to the held card at once through its session (nothing is sent with no card open); the audio
// group's labels follow the video input; the audio and transfer marks are read back at every open.
#pragma once

#include <QObject>

namespace torvel {
class MyUVCControl;
}

namespace torvel::panel {

class MainWindow;
struct HeldCard;

// What the read at open gives back of the inputs; a failed read leaves the starting value.
struct InputStates {
  int audioInput = 0;        // the card's audio input code
  bool isochronous = false;  // the transfer mode the card reports
};

// Session thread: the audio input and the transfer mode of the card just opened, in that order.
// A card that answers an audio input outside the five gives kUnknownAudioInput, which leaves the marks.
InputStates ReadInputStates(MyUVCControl& control);
inline constexpr int kUnknownAudioInput = -1;

// The input index the video button `buttonId` sends to a card of these ids; -1 for a button that is
// not one of the video group's.
int VideoInputIndex(int buttonId, int vendorId, int productId);

class InputGroups : public QObject {
  Q_OBJECT

 public:
  // Connects to the window's three groups. `card` must outlive this object.
  InputGroups(MainWindow& window, const HeldCard& card);

  // Resets the audio labels and sets the audio and transfer marks from the read at open.
  void ShowAtOpen(const InputStates& states);

 private:
  void OnAudioInput(int buttonId);
  void OnVideoInput(int buttonId);
  void OnTransferMode(int buttonId);
  void SetAudioLabels(const char* const* labels);
  void Mark(int buttonId);

  MainWindow& window_;
  const HeldCard& card_;
};

}  // namespace torvel::panel
