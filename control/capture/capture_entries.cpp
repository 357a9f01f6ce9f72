// SPDX-License-Identifier: LGPL-2.1-or-later
// The media module's own entries: the hand-over from the loading program, and CreateCardCapture and
// FindCaptureDevices (capture_module.cpp). The module's other entries live beside the code they serve
// (TORVEL_MEDIA_ENTRY).
#include "base/trace.h"
#include "control/capture/graph_capture.h"
#include "platform/media_module.h"

// Called once, right after loading: the module's trace lines go to the program's trace, so that they
// land where the program's own go (TORVEL_TRACE, or a sink a test installed).
TORVEL_MEDIA_ENTRY void torvel_media_attach(void (*writeTraceLine)(std::string_view line)) {
  torvel::SetTraceSink([writeTraceLine](std::string_view line) { writeTraceLine(line); });
}

TORVEL_MEDIA_ENTRY torvel::CardCapture* torvel_media_card_capture(torvel::Platform& platform) {
  return new torvel::GraphCapture(platform);
}

TORVEL_MEDIA_ENTRY void torvel_media_find_capture_devices(torvel::Platform& platform, const torvel::CapturedCard& card,
                                                          int instanceIndex, torvel::FoundCaptureDevices& found) {
  found = torvel::FindGraphCaptureDevices(platform, card, instanceIndex);
}
