// SPDX-License-Identifier: LGPL-2.1-or-later
// Status and version reads, and the USB transfer mode.
#include <cstdio>

#include "base/hex.h"
#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/my_uvc_control.h"
#include "control/settings_catalogue.h"

namespace torvel {
namespace {

void DecodeFlags(std::uint8_t flags, SignalFormat& format) {
  format.interlaced = flags & status_flag::kInterlaced;
  format.fractionalRate = flags & status_flag::kFractionalRate;
  format.locked = flags & status_flag::kLocked;
  format.hdcp = flags & status_flag::kHdcp;
}

}  // namespace

int MyUVCControl::SetTransferMode(int mode) {
  if (!Accept("SetTransferMode", mode, kTransferModes)) return 0;  // any other value resets a card
  Trace(mode == 1 ? "SetTransferMode => ISOCHRONOUS : 0x55, 0x00, 0x01 "
                  : "SetTransferMode => BULK : 0x55, 0x00, 0x00 ");
  if (!WriteRegisterByte(reg::kTransferMode, static_cast<std::uint8_t>(mode))) return 0;
  ResetDevice();
  return 1;
}

int MyUVCControl::GetTransferMode(bool& isochronous) {
  std::uint8_t block[kSignalStatusLength];
  if (!ReadRegister(reg::kSignalStatus, block, kSignalStatusLength)) return 0;
  isochronous = block[0] == 1;
  return 1;
}

int MyUVCControl::GetVideoFormatPollingRead(SignalFormat& format) {
  std::uint8_t block[kSignalStatusLength];
  if (!ReadRegister(reg::kSignalStatus, block, kSignalStatusLength)) return 0;
  format.isochronous = block[0] == 1;
  format.width = ReadLe16(block, 1);
  format.height = ReadLe16(block, 3);
  format.frameRate = block[5];
  DecodeFlags(block[6], format);
  format.furtherFlag = block[6] & status_flag::kFurther;
  Trace("GetVideoFormatPollingRead___Input Format : %dx%d%c %d, SignalLocked : %d, IsHDCP : %d ", format.width,
        format.height, format.interlaced ? 'i' : 'p', format.frameRate, format.locked ? 1 : 0, format.hdcp ? 1 : 0);
  return 1;
}

int MyUVCControl::GetExtendedVideoStatus(SignalFormat& format) {
  std::uint8_t block[kExtendedStatusLength];
  if (!ReadRegister(reg::kExtendedStatus, block, kExtendedStatusLength)) return 0;
  format.width = ReadLe16(block, 16);
  format.height = ReadLe16(block, 18);
  DecodeFlags(block[20], format);
  format.frameRate = block[21];
  return 1;
}

int MyUVCControl::GetFirmwareVer(std::uint32_t& version) {
  if (!RequireOpenCard() || !Reachable()) return 0;
  Trace("GetFirmwareVer cmd => 0x55, 0x02, 0x04 ");
  std::uint8_t block[4];
  if (!ReadRegister(reg::kVersion, block, 4)) return 0;
  Trace("GetFirmwareVer data => %02x %02x %02x %02x", block[0], block[1], block[2], block[3]);
  version = static_cast<std::uint32_t>(block[3]) << 24 | static_cast<std::uint32_t>(block[2]) << 16 |
            static_cast<std::uint32_t>(block[1]) << 8 | block[0];
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", version);
  std::lock_guard lock(identityLock_);
  knownFirmware_ = text;
  return 1;
}

int MyUVCControl::GetFirmwareVerFpgaXO3(std::uint8_t& version) {
  if (!RequireOpenCard() || !Reachable()) return 0;
  Trace("GetFirmwareVerFpgaXO3 cmd => 0x55, 0x0D");
  std::uint8_t value = 0;
  if (!ReadRegister(reg::kXo3Version, &value, 1)) return 0;
  Trace("GetFirmwareVerFpgaXO3 data => %02x", value);
  version = value;
  return 1;
}

}  // namespace torvel
