// SPDX-License-Identifier: LGPL-2.1-or-later
// A Cypress FX3 controller that runs its boot loader or its flash programmer instead of a card's
// firmware, reached through the USB control seam: loading an image into its RAM and starting it, or
// writing an image into the SPI flash.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "firmware/fx3_image.h"
#include "platform/clock.h"
#include "platform/usb_control.h"
#include "platform/usb_hotplug.h"

namespace torvel::firmware {

// Result codes of a download, as the recovery traces print them.
enum class Fx3Result : int {
  Success = 0,
  Failed = 1,
  InvalidMediaType = 2,
  InvalidFwSignature = 3,
  DeviceCreateFailed = 4,
  IncorrectImageLength = 5,
  InvalidFile = 6,
  SpiFlashEraseFailed = 7,
  CorruptFirmwareImageFile = 8,
  I2cEepromUnknownSize = 9,
};

enum class Fx3Medium : int { Ram = 1, SpiFlash = 3 };

// The Cypress identities a card without working firmware shows.
extern const std::array<UsbIds, 3> kCypressRecoveryIds;

class Fx3Device {
 public:
  Fx3Device(UsbControl& usb, Clock& clock) : usb_(usb), clock_(clock) {}

  // The number of devices on the Cypress recovery ids.
  int DeviceCount();
  // Opens the index-th of them; false when there is none or it cannot be opened.
  bool Open(int index);
  void Close();
  bool IsOpen() const { return device_ != nullptr; }
  std::uint16_t VendorId() const;
  std::uint16_t ProductId() const;
  // The open device's USB port path; empty when none is open or the port cannot be read.
  std::string PortPath() const;

  // True when the boot loader answers its query request.
  bool IsBootLoaderRunning();

  // Waits until a boot loader or flash programmer arrives on the bus, as a device that had to be
  // unplugged and plugged again does when it comes back. Arrivals since `hotplug` was subscribed count,
  // so a caller subscribes before asking for the replug. When the monitor does not run, looks for
  // such a device on each poll instead. False when none came within `limit`.
  bool WaitForArrival(UsbHotplugSubscription& hotplug, std::chrono::milliseconds limit);

  // Loads the image into RAM through the boot loader and starts it, or writes it into the SPI flash
  // through the flash programmer: the bytes of the file as the caller read and checked them. They
  // are parsed before anything is sent.
  Fx3Result DownloadFirmware(std::span<const std::uint8_t> bytes, Fx3Medium medium);

 private:
  Fx3Result DownloadToRam(const Fx3Image& image);
  Fx3Result DownloadToSpiFlash(std::span<const std::uint8_t> bytes);
  bool WriteRamPiece(std::uint32_t address, std::span<const std::uint8_t> piece);
  bool EraseSector(std::uint16_t sector);
  bool LoaderOrProgrammerPresent();
  int Transfer(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
               std::span<std::uint8_t> data);

  UsbControl& usb_;
  Clock& clock_;
  std::unique_ptr<UsbControlDevice> device_;
};

}  // namespace torvel::firmware
