// SPDX-License-Identifier: LGPL-2.1-or-later
// Picture and device settings: OSD, save, pixel format, deinterlace, tone mapping, colour range,
// colour block and EDID mode.
#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/my_uvc_control.h"
#include "control/settings_catalogue.h"

namespace torvel {

int MyUVCControl::GetOsdState(int& state) {
  std::uint8_t value = 0;
  if (!ReadRegister(reg::kOsd, &value, 1)) return 0;
  Trace("GetOsdState : 0x55, 0x07");
  if (value <= 1) state = value;
  return 1;
}

int MyUVCControl::EnableOsd() {
  Trace("Enable OSD : 0x55, 0x07, 0x01 ");
  return WriteRegisterByte(reg::kOsd, 1);
}

int MyUVCControl::DisableOsd() {
  Trace("Disable OSD : 0x55, 0x07, 0x00 ");
  return WriteRegisterByte(reg::kOsd, 0);
}

int MyUVCControl::SaveSetting() {
  Trace("-----------------Set : 0x55, 0x0F, 0x01 ----------------");
  return Recorded("save settings", WriteRegisterByte(reg::kSaveSettings, 1));
}

int MyUVCControl::SetNativePixelFormat(int format) {
  if (!Accept("SetNativePixelFormat", format, kNativePixelFormats)) return 0;
  return WriteRegisterByte(reg::kNativePixelFormat, static_cast<std::uint8_t>(format));
}

int MyUVCControl::SetDeinterlaceMode(int mode) {
  if (!Accept("SetDeinterlaceMode", mode, kDeinterlaceModes)) return 0;
  return WriteRegisterByte(reg::kToneMapping, static_cast<std::uint8_t>(mode));
}

int MyUVCControl::SetHdrToSdrToneMapping(bool on) {
  if (!Reachable()) return 0;
  return WriteRegisterByte(reg::kToneMapping, on ? 1 : 0);
}

int MyUVCControl::GetHdrToSdrToneMapping(std::uint8_t& value) {
  if (!Reachable()) return 0;
  std::uint8_t read = 0;
  if (!ReadRegister(reg::kToneMapping, &read, 1)) return 0;
  Trace("Get Hdr To Sdr Tone Mapping : %d", read);
  value = read;
  return 1;
}

int MyUVCControl::SetColorRange(int range) {
  if (!Accept("SetColorRange", range, kColorRanges)) return 0;
  if (!Reachable()) return 0;
  return WriteRegisterByte(reg::kColorRange, static_cast<std::uint8_t>(range));
}

int MyUVCControl::GetColorRange(std::uint8_t& range) {
  if (!Reachable()) return 0;
  std::uint8_t read = 0;
  if (!ReadRegister(reg::kColorRange, &read, 1)) return 0;
  Trace("Get Color Range : %d", read);
  range = read;
  return 1;
}

// One read-modify-write of the colour block: the card only takes all five bytes at once.
int MyUVCControl::SetColorAttribute(ColorAttribute attribute, std::uint8_t value) {
  if (!ReadRegister(reg::kColorBlock, colorAttributes, kColorBlockLength)) return 0;
  int index = static_cast<int>(attribute);
  colorAttributes[index] = value;
  Trace(kColorAttributes[index].setTrace.data(), value);
  return WriteRegister(reg::kColorBlock, colorAttributes, kColorBlockLength);
}

int MyUVCControl::GetColorAttribute(ColorAttribute attribute, std::uint8_t& value) {
  if (!ReadRegister(reg::kColorBlock, colorAttributes, kColorBlockLength)) return 0;
  int index = static_cast<int>(attribute);
  Trace(kColorAttributes[index].getTrace.data(), colorAttributes[index]);
  value = colorAttributes[index];
  return 1;
}

int MyUVCControl::SetEdidMode(int mode) {
  if (!Accept("SetEdidMode", mode, kEdidModes)) return 0;
  if (!Reachable()) return 0;
  Trace("Set EDID mode : 0x55, 0x12, %d ", mode);
  return WriteRegisterByte(reg::kEdidMode, static_cast<std::uint8_t>(mode));
}

int MyUVCControl::GetEdidMode(std::uint8_t& mode) {
  if (!Reachable()) return 0;
  std::uint8_t read = 0;
  if (!ReadRegister(reg::kEdidMode, &read, 1)) {
    Trace("Get EDID mode fail !");
    return 0;
  }
  mode = read;
  return 1;
}

}  // namespace torvel
