// SPDX-License-Identifier: LGPL-2.1-or-later
// Factories of the simulated backends; each answers from the shared bus connection.
#pragma once

#include <memory>
#include <string>

#include "platform/device_database.h"
#include "platform/hid.h"
#include "platform/host_facts.h"
#include "platform/media_devices.h"
#include "platform/usb_control.h"
#include "platform/usb_hotplug.h"
#include "sim/backends/bus_connection.h"

namespace torvel::sim {

// Each factory hands back its backend as a platform interface, so callers need not know the
// simulated classes. Give them all the same connection to have them describe the same cards. The
// pointer is taken by value, so a backend can share ownership of the connection.
std::unique_ptr<Hid> CreateSimHid(std::shared_ptr<BusConnection> bus);
std::unique_ptr<DeviceDatabase> CreateSimDeviceDatabase(std::shared_ptr<BusConnection> bus);
std::unique_ptr<UsbHotplug> CreateSimHotplug(std::shared_ptr<BusConnection> bus);
std::unique_ptr<UsbControl> CreateSimUsbControl(std::shared_ptr<BusConnection> bus);
std::unique_ptr<MediaDevices> CreateSimMediaDevices(std::shared_ptr<BusConnection> bus);
std::unique_ptr<HostFacts> CreateSimHostFacts(std::shared_ptr<BusConnection> bus);

}  // namespace torvel::sim
