// SPDX-License-Identifier: LGPL-2.1-or-later
// What a card's signal poll says of the input it sees, with the interlace mark of the capture format:
// a plain value, so that a display can hold it without the control object.
#pragma once

namespace torvel {

struct SignalStatus {
  bool locked = false;
  bool hdcp = false;
  bool interlaced = false;
  bool fractionalRate = false;
  int width = 0;
  int height = 0;     // frame lines: twice the polled field lines when interlaced
  int frameRate = 0;  // nominal, whole frames per second
  double exactFrameRate() const { return fractionalRate ? frameRate * 1000.0 / 1001.0 : frameRate; }
};

}  // namespace torvel
