// SPDX-License-Identifier: LGPL-2.1-or-later
// The capture calls of the control layer, answered by the media module (graph_capture.h), which is
// loaded the first time one of them is made.
#include "control/capture/card_capture.h"
#include "platform/media_module.h"

namespace torvel {

std::unique_ptr<CardCapture> CreateCardCapture(Platform& platform) {
  return std::unique_ptr<CardCapture>(
      MediaModuleFunction<CardCapture*(Platform&)>("torvel_media_card_capture")(platform));
}

FoundCaptureDevices FindCaptureDevices(Platform& platform, const CapturedCard& card, int instanceIndex) {
  FoundCaptureDevices found;
  MediaModuleFunction<void(Platform&, const CapturedCard&, int, FoundCaptureDevices&)>(
      "torvel_media_find_capture_devices")(platform, card, instanceIndex, found);
  return found;
}

}  // namespace torvel
