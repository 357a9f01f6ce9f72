// The HID I2C bridge of MyUVCControl: read and write transfers, re-open, reset, HID strings.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

// " 0x%02X " per byte, the form the bridge traces data in. Built only when tracing is on.
std::string TraceBytes(const std::uint8_t* bytes, int count) {
  std::string text;
  if (!TraceEnabled()) return text;
  char item[8];
  for (int i = 0; i < count; ++i) {
    std::snprintf(item, sizeof(item), " 0x%02X ", bytes[i]);
    text += item;
  }
  return text;
}

}  // namespace

int MyUVCControl::ReopenHid() {
  std::lock_guard lock(bridgeLock_);
  return ReopenHidLocked();
}

int MyUVCControl::ReopenHidLocked() {
  hidDevice_.reset();
  auto found = std::find(hidTags_.begin(), hidTags_.end(), currentHidTag);
  std::size_t index = found == hidTags_.end() ? 0 : static_cast<std::size_t>(found - hidTags_.begin());
  if ((currentHidTag & kHidTagFound) != 0 && index < hidPaths_.size()) {
    hidDevice_ = platform_.hid->Open(hidPaths_[index]);
  }
  return hidDevice_ ? 1 : 0;
}

int MyUVCControl::ReadI2cData(std::uint8_t* destination, std::uint8_t address, std::uint8_t reg, int count) {
  if (destination == nullptr || count < 0 || count > kMaxReadCount) return 0;
  std::lock_guard lock(bridgeLock_);
  if (!ReopenHidLocked()) return 0;

  std::array<std::uint8_t, kHidReadReplySize> buffer{kReportReadRequest, address, reg,
                                                     static_cast<std::uint8_t>(count)};
  if (!hidDevice_->SetOutputReport(std::span(buffer).first(4))) {
    Trace("ReadI2cData : hid_report_write fail ! ");
    return 0;
  }
  buffer[0] = kReportReadReply;
  if (!hidDevice_->GetInputReport(buffer)) {
    Trace("ReadI2cData : hid_report_read fail ! ");
    return 0;
  }
  Trace("ReadI2cData : hid_report_read ok ! ");
  std::copy_n(buffer.begin(), count, destination);
  Trace("ReadI2cData : %s ", TraceBytes(destination, count).c_str());
  return 1;
}

int MyUVCControl::WriteI2cData(const std::uint8_t* source, int count, std::uint8_t address, std::uint8_t reg) {
  if (count < 0 || count > kMaxWriteCount || (source == nullptr && count > 0)) return 0;
  std::unique_ptr<CardLockHold> writeHold;
  if (!cardClaim_.PermitWrite(writeHold, "WriteI2cData")) return 0;
  std::lock_guard lock(bridgeLock_);
  if (!ReopenHidLocked()) return 0;

  std::array<std::uint8_t, kHidWriteReportSize> report{kReportWrite, address, reg,
                                                       static_cast<std::uint8_t>(count)};
  std::copy_n(source, count, report.begin() + 4);
  Trace("WriteI2cData : %s ", TraceBytes(source, count).c_str());
  if (!hidDevice_->SetOutputReport(report)) {
    Trace("WriteI2cData : hid_report_write fail ! ");
    return 0;
  }
  Trace("WriteI2cData : hid_report_write ok ! ");
  return 1;
}

void MyUVCControl::ResetDevice() {
  std::unique_ptr<CardLockHold> writeHold;
  if (!cardClaim_.PermitWrite(writeHold, "ResetDevice")) return;
  std::lock_guard lock(bridgeLock_);
  if (!ReopenHidLocked()) return;
  Trace("SetTransferMode => RESET THE DEVICE ");
  const std::array<std::uint8_t, 2> report{kReportDeviceReset, 0};
  if (hidDevice_->SetOutputReport(report)) {
    Trace("SetTransferMode : Success to reset device ! ");
  } else {
    Trace("SetTransferMode : Failed to reset device fail ! ");
  }
}

int MyUVCControl::GetHidProductString(std::string& text) { return GetHidString(true, text); }

int MyUVCControl::GetHidManufacturerString(std::string& text) { return GetHidString(false, text); }

int MyUVCControl::GetHidString(bool product, std::string& text) {
  std::lock_guard lock(bridgeLock_);
  if (!ReopenHidLocked()) return 0;
  std::wstring wide;
  bool ok = product ? hidDevice_->GetProductString(wide) : hidDevice_->GetManufacturerString(wide);
  if (!ok) return 0;
  text = NarrowText(wide, kNarrowTextSize - 1);
  return 1;
}

}  // namespace torvel
