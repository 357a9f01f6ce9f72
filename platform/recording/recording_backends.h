// SPDX-License-Identifier: LGPL-2.1-or-later
// Recording backends: decorators over the HID, device database, USB control and media-device seams
// that pass every call through to the backend they wrap and note it, with its answer, in a
// recording (recording_format.h). They work over any backend, Linux or simulated.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace torvel {

struct RecordingRequest {
  std::string path;     // where the recording goes; empty: no recording
  std::string tool;     // "torvelctl", "uvc-torvel"
  std::string version;  // the tool's version
  // Hears, once, why the recording could not be written; the program goes on regardless.
  std::function<void(const std::string& reason)> report;
};

// Wraps the seams of `platform` in recording backends; each line goes into the file as it happens
// (from the first card seen on), and the file is closed when the last of them (and of the devices
// they opened) is destroyed.
void RecordPlatform(Platform& platform, const RecordingRequest& request);

}  // namespace torvel
