// SPDX-License-Identifier: LGPL-2.1-or-later
// The bundle of platform backends that the core runs on, chosen once at start: Linux, or the
// simulator when a state directory is named (--sim DIR or TORVEL_SIM=DIR).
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
#include "platform/usb_control.h"
#include "platform/usb_hotplug.h"

namespace torvel {

struct Platform {
  std::unique_ptr<Hid> hid;
  std::unique_ptr<DeviceDatabase> devices;
  std::unique_ptr<UsbHotplug> hotplug;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<DebugOutput> debugOutput;
  std::unique_ptr<UsbControl> usbControl;      // FX3 boot loader and flash programmer (recovery)
  std::unique_ptr<MediaDevices> mediaDevices;  // capture devices for the graphs
  std::unique_ptr<CardLocks> cardLocks;        // one writer at a time per card; null: nothing is locked
  std::unique_ptr<HostFacts> hostFacts;        // node rights, bound drivers, the access rule (doctor)

  std::string simulatorDirectory;  // empty on the Linux backends

  bool IsSimulated() const { return !simulatorDirectory.empty(); }
};

}  // namespace torvel
