// SPDX-License-Identifier: LGPL-2.1-or-later
// The three input groups of the main window: video input, audio input and USB transfer mode. A click
// is sent to the held card at once through its CardCommands (nothing is sent with no card open); the
// audio group's labels follow the video input; the audio and transfer marks are read back at every open.
//
// The transfer mode resets the card, so it is never changed by accident: choosing the mode the card
// already has sends nothing, the arrow keys only move the focus between the two buttons (Space and
// Enter choose), and a mode the card refused puts the mark back on the card's mode.
#pragma once

#include <QObject>
#include <QStringList>

#include "panel/session/card_reads.h"

namespace torvel::panel {

class CardCommands;
class MainWindow;

// Every label the audio button `buttonId` can show as the video input changes, the one shown at open
// first, then one per labelling video input in a fixed order (so the k-th labels of the three buttons
// belong together); empty for a button whose label never changes.
QStringList AudioLabelsOf(int buttonId);

// The input index the video button `buttonId` sends to a card of these ids; -1 for a button that is
// not one of the video group's.
int VideoInputIndex(int buttonId, int vendorId, int productId);

class InputGroups : public QObject {
  Q_OBJECT

 public:
  // Connects to the window's three groups. `commands` must outlive this object.
  InputGroups(MainWindow& window, CardCommands& commands);

  // Resets the audio labels and sets the audio and transfer marks from the read at open.
  void ShowAtOpen(const InputStates& states);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnAudioInput(int buttonId);
  void OnVideoInput(int buttonId);
  void OnTransferMode(int buttonId);
  void SetAudioLabels(const char* const* labels);
  void Mark(int buttonId);

  MainWindow& window_;
  CardCommands& commands_;
  bool cardIsochronous_ = false;  // the mode the open card reported at its open
};

}  // namespace torvel::panel
