// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/fx3_device.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/product_ids.h"
#include "firmware/flash_layout.h"

namespace torvel::firmware {

const std::array<UsbIds, 3> kCypressRecoveryIds = {{
    {kCypressVendorId, kFx3BootLoaderProductId},
    {kCypressVendorId, kFx3FlashProgrammerProductId},
    {kCypressVendorId, ids::PID_CY80},
}};

namespace {

constexpr std::uint8_t kBootLoaderRequest = 0xA0;
constexpr std::uint8_t kProgrammerErase = 0xC4;
constexpr std::uint8_t kProgrammerWrite = 0xC2;
constexpr std::size_t kMaxPiece = 2048;  // bytes a request carries at most
constexpr int kPieceAttempts = 3;
constexpr auto kTransferTimeout = std::chrono::milliseconds(5000);
constexpr auto kErasePollPause = std::chrono::milliseconds(10);
constexpr int kMaxErasePolls = 1000;  // ten seconds per sector
constexpr auto kArrivalPoll = std::chrono::milliseconds(250);

// The identities that take an image: the boot loader and the flash programmer.
bool TakesImages(std::uint16_t vendorId, std::uint16_t productId) {
  return vendorId == kCypressVendorId &&
         (productId == kFx3BootLoaderProductId || productId == kFx3FlashProgrammerProductId);
}

Fx3Result ResultOf(Fx3ParseFailure failure) {
  switch (failure) {
    case Fx3ParseFailure::BadSignature: return Fx3Result::InvalidFwSignature;
    case Fx3ParseFailure::SectionLargerThanImage: return Fx3Result::CorruptFirmwareImageFile;
    case Fx3ParseFailure::PastEnd: return Fx3Result::IncorrectImageLength;
    case Fx3ParseFailure::None: break;
  }
  return Fx3Result::Success;
}

std::vector<std::uint8_t> SectionBytes(const Fx3Section& section) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(section.words.size() * 4);
  for (std::uint32_t word : section.words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  return bytes;
}

}  // namespace

int Fx3Device::DeviceCount() { return usb_.CountDevices(kCypressRecoveryIds); }

bool Fx3Device::Open(int index) {
  device_ = usb_.Open(kCypressRecoveryIds, index);
  return device_ != nullptr;
}

void Fx3Device::Close() { device_.reset(); }

std::uint16_t Fx3Device::VendorId() const { return device_ ? device_->VendorId() : 0; }

std::uint16_t Fx3Device::ProductId() const { return device_ ? device_->ProductId() : 0; }

std::string Fx3Device::PortPath() const { return device_ ? device_->PortPath() : std::string(); }

int Fx3Device::Transfer(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::span<std::uint8_t> data) {
  if (!device_) return -1;
  return device_->ControlTransfer(type, request, value, index, data, kTransferTimeout);
}

bool Fx3Device::IsBootLoaderRunning() {
  std::uint8_t answer = 0;
  return Transfer(kVendorIn, kBootLoaderRequest, 0, 0, std::span(&answer, 1)) >= 0;
}

bool Fx3Device::LoaderOrProgrammerPresent() {
  for (int index = 0, count = DeviceCount(); index < count; ++index) {
    std::unique_ptr<UsbControlDevice> device = usb_.Open(kCypressRecoveryIds, index);
    if (device && TakesImages(device->VendorId(), device->ProductId())) return true;
  }
  return false;
}

bool Fx3Device::WaitForArrival(UsbHotplugSubscription& hotplug, std::chrono::milliseconds limit) {
  bool monitorRuns = hotplug.LastError().empty();
  for (auto waited = std::chrono::milliseconds(0);; waited += kArrivalPoll) {
    for (const UsbEvent& event : hotplug.ReadEvents()) {
      if (event.kind == UsbEventKind::Arrival && TakesImages(event.vendorId, event.productId)) return true;
    }
    if (!monitorRuns && LoaderOrProgrammerPresent()) return true;
    if (waited >= limit) return false;
    clock_.Sleep(kArrivalPoll);
  }
}

Fx3Result Fx3Device::DownloadFirmware(std::span<const std::uint8_t> bytes, Fx3Medium medium) {
  if (!device_) return Fx3Result::DeviceCreateFailed;
  if (bytes.empty()) return Fx3Result::InvalidFile;
  Fx3ParseFailure failure = Fx3ParseFailure::None;
  std::optional<Fx3Image> image = Fx3Image::Parse(bytes, nullptr, &failure);
  if (!image) return ResultOf(failure);
  switch (medium) {
    case Fx3Medium::Ram: return DownloadToRam(*image);
    case Fx3Medium::SpiFlash: return DownloadToSpiFlash(bytes);
  }
  return Fx3Result::InvalidMediaType;
}

// One piece: written, read back and compared, up to three times.
bool Fx3Device::WriteRamPiece(std::uint32_t address, std::span<const std::uint8_t> piece) {
  auto value = static_cast<std::uint16_t>(address & 0xFFFF);
  auto index = static_cast<std::uint16_t>(address >> 16);
  std::vector<std::uint8_t> out(piece.begin(), piece.end());
  std::vector<std::uint8_t> back(piece.size());
  for (int attempt = 0; attempt < kPieceAttempts; ++attempt) {
    if (Transfer(kVendorOut, kBootLoaderRequest, value, index, out) != static_cast<int>(out.size())) continue;
    std::fill(back.begin(), back.end(), 0);
    if (Transfer(kVendorIn, kBootLoaderRequest, value, index, back) == static_cast<int>(back.size()) && back == out) {
      return true;
    }
  }
  return false;
}

Fx3Result Fx3Device::DownloadToRam(const Fx3Image& image) {
  for (const Fx3Section& section : image.sections) {
    std::vector<std::uint8_t> bytes = SectionBytes(section);
    for (std::size_t offset = 0; offset < bytes.size(); offset += kMaxPiece) {
      std::size_t length = std::min(kMaxPiece, bytes.size() - offset);
      if (!WriteRamPiece(section.loadAddress + static_cast<std::uint32_t>(offset),
                         std::span(bytes).subspan(offset, length))) {
        return Fx3Result::Failed;
      }
    }
  }
  // A request without data at the entry address starts the loaded program.
  std::uint32_t entry = image.entryAddress;
  if (Transfer(kVendorOut, kBootLoaderRequest, static_cast<std::uint16_t>(entry & 0xFFFF),
               static_cast<std::uint16_t>(entry >> 16), {}) < 0) {
    return Fx3Result::Failed;
  }
  return Fx3Result::Success;
}

bool Fx3Device::EraseSector(std::uint16_t sector) {
  if (Transfer(kVendorOut, kProgrammerErase, 1, sector, {}) < 0) return false;
  for (int poll = 0; poll < kMaxErasePolls; ++poll) {
    std::uint8_t busy = 1;
    if (Transfer(kVendorIn, kProgrammerErase, 0, sector, std::span(&busy, 1)) != 1) return false;
    if (busy == 0) return true;
    clock_.Sleep(kErasePollPause);
  }
  return false;
}

Fx3Result Fx3Device::DownloadToSpiFlash(std::span<const std::uint8_t> bytes) {
  std::size_t sectors = (bytes.size() + kSectorSize - 1) / kSectorSize;
  for (std::size_t sector = 0; sector < sectors; ++sector) {
    if (!EraseSector(static_cast<std::uint16_t>(sector))) return Fx3Result::SpiFlashEraseFailed;
  }
  std::vector<std::uint8_t> pages(bytes.begin(), bytes.end());
  pages.resize((bytes.size() + kPageSize - 1) / kPageSize * kPageSize, 0xFF);  // whole pages
  for (std::size_t offset = 0; offset < pages.size(); offset += kMaxPiece) {
    std::size_t length = std::min(kMaxPiece, pages.size() - offset);
    std::span<std::uint8_t> piece = std::span(pages).subspan(offset, length);
    if (Transfer(kVendorOut, kProgrammerWrite, 0, static_cast<std::uint16_t>(offset / kPageSize), piece) !=
        static_cast<int>(length)) {
      return Fx3Result::Failed;
    }
  }
  return Fx3Result::Success;
}

}  // namespace torvel::firmware
