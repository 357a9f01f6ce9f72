// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/backends/sim_platform.h"

#include "platform/linux/linux_backends.h"
#include "platform/media_module.h"
#include "sim/backends/captured_output.h"
#include "sim/backends/sim_backends.h"

namespace torvel::sim {

// Builds a Platform whose simulated backends share one BusConnection and one clock, so they answer
// from the same state directory and run on the same time. The caller's clock is turned into shared
// ownership first, because both the connection and the platform's SharedClock hold it.
std::unique_ptr<Platform> CreateSimulatedPlatform(const std::string& directory, std::unique_ptr<Clock> clock) {
  std::shared_ptr<Clock> shared = clock ? std::move(clock) : linux_backend::CreateSystemClock();
  auto bus = std::make_shared<BusConnection>(directory, shared);
  auto platform = std::make_unique<Platform>();
  platform->hid = CreateSimHid(bus);
  platform->devices = CreateSimDeviceDatabase(bus);
  platform->hotplug = CreateSimHotplug(bus);
  platform->usbControl = CreateSimUsbControl(bus);
  // The lambda captures the bus by value: it may run after this function has returned, and its own
  // reference keeps the connection alive until then.
  platform->mediaDevices = LoadedOnFirstUse([bus] {
    return MediaModuleFunction<MediaDevices*(const std::shared_ptr<BusConnection>&)>("torvel_media_sim_devices")(bus);
  });
  platform->hostFacts = CreateSimHostFacts(bus);
  platform->clock = std::make_unique<SharedClock>(shared);
  platform->debugOutput = std::make_unique<CapturedDebugOutput>();
  // The same lock files as on Linux, kept with the state so every process on the bus shares them.
  platform->cardLocks = linux_backend::CreateCardLocks(directory + "/locks");
  platform->simulatorDirectory = directory;
  return platform;
}

}  // namespace torvel::sim
