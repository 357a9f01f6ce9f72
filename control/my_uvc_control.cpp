// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/my_uvc_control.h"

#include "control/bridge/register_map.h"

namespace torvel {

MyUVCControl::MyUVCControl(Platform& platform) : platform_(platform), cardClaim_(platform.cardLocks.get()) {}

// A job still running uses this object; it is waited for, never cut off.
MyUVCControl::~MyUVCControl() { WaitForJob(); }

Status MyUVCControl::LastStatus() const {
  std::lock_guard lock(statusLock_);
  return lastStatus_;
}

int MyUVCControl::Fail(Status failure) {
  std::lock_guard lock(statusLock_);
  lastStatus_ = std::move(failure);
  return 0;
}

int MyUVCControl::ClaimCard(const CardLockTarget& card, const char* operation) {
  if (cardClaim_.Claim(card, operation)) return 1;
  return Fail(StatusKind::Busy, cardClaim_.BusyReason());
}

bool MyUVCControl::Accept(const char* who, std::int64_t value, ValueRange range) {
  if (AcceptValue(who, value, range)) return true;
  Fail(StatusKind::InvalidInput, std::string(who) + ": " + std::to_string(value) + " is outside " +
                                     std::to_string(range.low) + "-" + std::to_string(range.high));  // as traced
  return false;
}

int MyUVCControl::StartCapture(int instanceIndex) {
  CapturedCard card{.vendorId = vendorId,  // one reading of each id
                    .productId = productId,
                    .deviceName = deviceName,
                    .hidPath = hidPaths_.empty() ? std::string() : hidPaths_.front(),
                    .readVersion = [this](std::uint8_t* destination, int count) {
                      return ReadI2cData(destination, kControllerAddress, reg::kVersion, count) == 1;
                    }};
  return Capture().Start(card, instanceIndex);
}

CardCapture& MyUVCControl::Capture() const {
  std::call_once(captureMade_, [this] { capture_ = CreateCardCapture(platform_); });
  return *capture_;
}

bool MyUVCControl::Reachable() { return ReopenHid() == 1; }

bool MyUVCControl::OpenWithIds() const { return vendorId != -1 && productId != -1; }

bool MyUVCControl::RequireOpenCard() {
  if (OpenWithIds()) return true;
  Fail(StatusKind::NotFound, "no card is open");
  return false;
}

bool MyUVCControl::RequireOpenHid() {
  if (!HidDeviceOpen()) {
    Fail(StatusKind::NotFound, "the card's HID interface is not open");
    return false;
  }
  return Reachable();
}

int MyUVCControl::WriteRegister(std::uint8_t reg, const std::uint8_t* data, int count) {
  return WriteI2cData(data, count, kControllerAddress, reg);
}

int MyUVCControl::WriteRegisterByte(std::uint8_t reg, std::uint8_t value) { return WriteRegister(reg, &value, 1); }

int MyUVCControl::ReadRegister(std::uint8_t reg, std::uint8_t* data, int count) {
  return ReadI2cData(data, kControllerAddress, reg, count);
}

}  // namespace torvel
