// SPDX-License-Identifier: LGPL-2.1-or-later
// Factories of the Linux backends; each backend lives in its own file behind its seam.
#pragma once

#include <memory>
#include <string>

#include "platform/card_lock.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/device_database.h"
#include "platform/hid.h"
#include "platform/host_facts.h"
#include "platform/media_devices.h"
#include "platform/process_services.h"
#include "platform/usb_control.h"
#include "platform/usb_hotplug.h"

namespace torvel::linux_backend {

std::unique_ptr<Hid> CreateHid();                        // hidapi (hidraw) + hidraw ioctls
std::unique_ptr<DeviceDatabase> CreateDeviceDatabase();  // libudev
std::unique_ptr<UsbHotplug> CreateUsbHotplug();          // a udev monitor per subscription, subsystem "usb"
std::unique_ptr<Clock> CreateSystemClock();              // std::chrono / std::this_thread
std::unique_ptr<DebugOutput> CreateSyslogOutput();       // syslog, LOG_DEBUG
std::unique_ptr<UsbControl> CreateUsbControl();          // libusb-1.0, one context per object
std::unique_ptr<MediaDevices> CreateMediaDevices();      // GstDeviceMonitor
std::unique_ptr<HostFacts> CreateHostFacts();            // trial opens, sysfs driver links, udev's rule folders
// Card locks: flocked files in `directory`, and the card's device node when `nodes` says so (a
// simulated card's node is no file). Without a directory, for real cards: the node, and files in
// $XDG_RUNTIME_DIR/uvc-torvel (or, when the session has no runtime directory, uvc-torvel-<uid> in
// the temp folder).
enum class CardNodes { Ignored, Locked };
std::unique_ptr<CardLocks> CreateCardLocks(std::string directory, CardNodes nodes = CardNodes::Ignored);
std::unique_ptr<CardLocks> CreateCardLocks();
// Process services: named locks as flocked files in `lockDirectory`; without one, in $XDG_RUNTIME_DIR
// (or, when the session has no runtime directory, uvc-torvel-<uid> in the temp folder).
std::unique_ptr<ProcessServices> CreateProcessServices(std::string lockDirectory);
std::unique_ptr<ProcessServices> CreateProcessServices();

}  // namespace torvel::linux_backend
