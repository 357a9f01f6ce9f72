// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/recording/recording_backends.h"

#include "platform/recording/recording_decorators.h"

namespace torvel {

// Puts a recording decorator around each backend the platform has, all sharing one recorder, and
// does nothing for an empty path.
void RecordPlatform(Platform& platform, const RecordingRequest& request) {
  if (request.path.empty()) return;
  // Only the decorators keep the recorder after this returns, and its destructor finishes the
  // file; with no backend to wrap, that happens here and leaves just a header.
  auto recorder = std::make_shared<recording::Recorder>(request.path, request.tool, request.version, request.report);
  if (platform.hid) platform.hid = recording::RecordingHid(std::move(platform.hid), recorder);
  if (platform.devices) platform.devices = recording::RecordingDeviceDatabase(std::move(platform.devices), recorder);
  if (platform.usbControl)
    platform.usbControl = recording::RecordingUsbControl(std::move(platform.usbControl), recorder);
  if (platform.hotplug) platform.hotplug = recording::RecordingUsbHotplug(std::move(platform.hotplug), recorder);
  if (platform.mediaDevices) {
    platform.mediaDevices = recording::RecordingMediaDevices(std::move(platform.mediaDevices), recorder);
  }
}

}  // namespace torvel
