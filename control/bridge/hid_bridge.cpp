// SPDX-License-Identifier: LGPL-2.1-or-later
// The HID I2C bridge of MyUVCControl: read and write transfers, re-open, reset, HID strings.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

// The bridge answers a read with the reply to the last request it got, so two control objects on one
// card (two front ends in one process) must not interleave a request and its reply: one lock per
// card, named by its first HID interface, held from the request to the reply.
std::mutex& CardTransactionLock(const std::string& card) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(tableLock);
  std::unique_ptr<std::mutex>& slot = locks[card];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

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

// "read register 0x02 of 0x55": the step a failed transfer names.
std::string TransferStep(const char* verb, std::uint8_t address, std::uint8_t reg) {
  char text[48];
  std::snprintf(text, sizeof(text), "%s register 0x%02X of 0x%02X", verb, reg, address);
  return text;
}

// The seam's reason for a failed request, or a plain one when it gave none.
Status RequestFailure(const char* request, const HidDevice& device) {
  std::string reason = device.LastError();
  return Status::Failure(std::string(request) + ": " + (reason.empty() ? "refused" : reason));
}

}  // namespace

int MyUVCControl::ReopenHid() {
  std::lock_guard lock(bridgeLock_);
  return ReopenHidLocked();
}

int MyUVCControl::ReopenHidLocked() {
  Status opened = OpenHidLocked();
  return opened.ok() ? 1 : Fail(opened.InStep("open the card's HID interface"));
}

Status MyUVCControl::OpenHidLocked() {
  hidDevice_.reset();
  auto found = std::find(hidTags_.begin(), hidTags_.end(), currentHidTag);
  std::size_t index = found == hidTags_.end() ? 0 : static_cast<std::size_t>(found - hidTags_.begin());
  if ((currentHidTag & kHidTagFound) == 0 || index >= hidPaths_.size()) {
    return Status::Failure(StatusKind::NotFound, "no HID interface was found for the card");
  }
  hidDevice_ = platform_.hid->Open(hidPaths_[index]);
  if (hidDevice_) return Status::Ok();
  std::string reason = platform_.hid->LastError();
  return Status::Failure(reason.empty() ? "cannot open " + hidPaths_[index] : reason);
}

int MyUVCControl::ReadI2cData(std::uint8_t* destination, std::uint8_t address, std::uint8_t reg, int count) {
  auto fail = [&](const Status& failure) { return Fail(failure.InStep(TransferStep("read", address, reg))); };
  if (destination == nullptr || count < 0 || count > kMaxReadCount) {
    return fail(Status::Failure(StatusKind::InvalidInput, "a read takes 0 to 37 bytes, not " + std::to_string(count)));
  }
  std::lock_guard lock(bridgeLock_);
  if (Status opened = OpenHidLocked(); !opened.ok()) return fail(opened);

  std::lock_guard transaction(CardTransactionLock(hidPaths_.front()));
  std::array<std::uint8_t, kHidReadReplySize> buffer{kReportReadRequest, address, reg,
                                                     static_cast<std::uint8_t>(count)};
  if (!hidDevice_->SetOutputReport(std::span(buffer).first(4))) {
    Trace("ReadI2cData : hid_report_write fail ! ");
    return fail(RequestFailure("send request", *hidDevice_));
  }
  buffer[0] = kReportReadReply;
  if (!hidDevice_->GetInputReport(buffer)) {
    Trace("ReadI2cData : hid_report_read fail ! ");
    return fail(RequestFailure("fetch reply", *hidDevice_));
  }
  Trace("ReadI2cData : hid_report_read ok ! ");
  std::copy_n(buffer.begin(), count, destination);
  Trace("ReadI2cData : %s ", TraceBytes(destination, count).c_str());
  return 1;
}

int MyUVCControl::WriteI2cData(const std::uint8_t* source, int count, std::uint8_t address, std::uint8_t reg) {
  auto fail = [&](const Status& failure) { return Fail(failure.InStep(TransferStep("write", address, reg))); };
  if (count < 0 || count > kMaxWriteCount || (source == nullptr && count > 0)) {
    return fail(Status::Failure(StatusKind::InvalidInput, "a write takes 0 to 33 bytes, not " + std::to_string(count)));
  }
  std::unique_ptr<CardLockHold> writeHold;
  if (!cardClaim_.PermitWrite(writeHold, "WriteI2cData")) {
    return fail(Status::Failure(StatusKind::Busy, cardClaim_.BusyReason()));
  }
  std::lock_guard lock(bridgeLock_);
  if (Status opened = OpenHidLocked(); !opened.ok()) return fail(opened);

  std::array<std::uint8_t, kHidWriteReportSize> report{kReportWrite, address, reg, static_cast<std::uint8_t>(count)};
  std::copy_n(source, count, report.begin() + 4);
  Trace("WriteI2cData : %s ", TraceBytes(source, count).c_str());
  if (!hidDevice_->SetOutputReport(report)) {
    Trace("WriteI2cData : hid_report_write fail ! ");
    return fail(RequestFailure("send report", *hidDevice_));
  }
  Trace("WriteI2cData : hid_report_write ok ! ");
  return 1;
}

void MyUVCControl::ResetDevice() {
  auto fail = [&](const Status& failure) { Fail(failure.InStep("reset the card")); };
  std::unique_ptr<CardLockHold> writeHold;
  if (!cardClaim_.PermitWrite(writeHold, "ResetDevice"))
    return fail(Status::Failure(StatusKind::Busy, cardClaim_.BusyReason()));
  std::lock_guard lock(bridgeLock_);
  if (Status opened = OpenHidLocked(); !opened.ok()) return fail(opened);
  Trace("SetTransferMode => RESET THE DEVICE ");
  const std::array<std::uint8_t, 2> report{kReportDeviceReset, 0};
  if (hidDevice_->SetOutputReport(report)) {
    Trace("SetTransferMode : Success to reset device ! ");
  } else {
    Trace("SetTransferMode : Failed to reset device fail ! ");
    fail(RequestFailure("send report", *hidDevice_));
  }
}

int MyUVCControl::GetHidProductString(std::string& text) { return GetHidString(true, text); }

int MyUVCControl::GetHidManufacturerString(std::string& text) { return GetHidString(false, text); }

int MyUVCControl::GetHidString(bool product, std::string& text) {
  const char* step = product ? "read the product string" : "read the manufacturer string";
  std::lock_guard lock(bridgeLock_);
  if (Status opened = OpenHidLocked(); !opened.ok()) return Fail(opened.InStep(step));
  std::wstring wide;
  bool ok = product ? hidDevice_->GetProductString(wide) : hidDevice_->GetManufacturerString(wide);
  if (!ok) return Fail(Status::Failure(hidDevice_->LastError()).InStep(step));
  text = NarrowText(wide, kNarrowTextSize - 1);
  return 1;
}

}  // namespace torvel
