// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording decorators of each seam, made by RecordPlatform (recording_backends.h).
#pragma once

#include <memory>

#include "platform/device_database.h"
#include "platform/hid.h"
#include "platform/media_devices.h"
#include "platform/recording/recorder.h"
#include "platform/usb_control.h"
#include "platform/usb_hotplug.h"

namespace torvel::recording {

// Declares the factories that put a recorder between the program and each platform backend. Each
// takes ownership of the backend it wraps and returns the same interface, so callers need not know
// that a recording is made. The recorder is shared, not owned by one seam: passing the same one to
// all of them puts their lines into a single file under one run of numbers.
std::unique_ptr<Hid> RecordingHid(std::unique_ptr<Hid> wrapped, std::shared_ptr<Recorder> recorder);
std::unique_ptr<UsbControl> RecordingUsbControl(std::unique_ptr<UsbControl> wrapped,
                                                std::shared_ptr<Recorder> recorder);
std::unique_ptr<DeviceDatabase> RecordingDeviceDatabase(std::unique_ptr<DeviceDatabase> wrapped,
                                                        std::shared_ptr<Recorder> recorder);
std::unique_ptr<MediaDevices> RecordingMediaDevices(std::unique_ptr<MediaDevices> wrapped,
                                                    std::shared_ptr<Recorder> recorder);
std::unique_ptr<UsbHotplug> RecordingUsbHotplug(std::unique_ptr<UsbHotplug> wrapped,
                                                std::shared_ptr<Recorder> recorder);

// "2e7f": an id as the recording writes it.
std::string IdText(std::uint16_t id);

}  // namespace torvel::recording
