// SPDX-License-Identifier: LGPL-2.1-or-later
// The Linux platform bundle: every seam served by its real backend.
#include "platform/linux/linux_backends.h"
#include "platform/media_module.h"
#include "platform/registry.h"

namespace torvel {

std::unique_ptr<Platform> CreateLinuxPlatform() {
  auto platform = std::make_unique<Platform>();
  platform->hid = linux_backend::CreateHid();
  platform->devices = linux_backend::CreateDeviceDatabase();
  platform->hotplug = linux_backend::CreateUsbHotplug();
  platform->clock = linux_backend::CreateSystemClock();
  platform->debugOutput = linux_backend::CreateSyslogOutput();
  platform->usbControl = linux_backend::CreateUsbControl();
  platform->mediaDevices =
      LoadedOnFirstUse([] { return MediaModuleFunction<MediaDevices*()>("torvel_media_linux_devices")(); });
  platform->cardLocks = linux_backend::CreateCardLocks();
  platform->hostFacts = linux_backend::CreateHostFacts();
  return platform;
}

}  // namespace torvel
