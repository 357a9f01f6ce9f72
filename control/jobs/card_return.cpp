// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/jobs/card_return.h"

#include "control/my_uvc_control.h"

namespace torvel {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Polls until the model's HID interfaces are (or are no longer) listed.
bool WaitUntilListed(Platform& platform, UsbIds ids, bool wanted, std::chrono::milliseconds limit) {
  for (auto waited = std::chrono::milliseconds(0); waited <= limit; waited += kPollInterval) {
    if (platform.hid->Enumerate(ids.vendorId, ids.productId).empty() != wanted) return true;
    platform.clock->Sleep(kPollInterval);
  }
  return false;
}

}  // namespace

bool WaitForCardToReturn(Platform& platform, UsbIds ids) {
  WaitUntilListed(platform, ids, false, kCardLeaveTimeout);
  return WaitUntilListed(platform, ids, true, kCardReturnTimeout);
}

bool WaitForCardToReturn(const MyUVCControl& control) {
  return WaitForCardToReturn(control.platform(), UsbIds{static_cast<std::uint16_t>(control.VendorId()),
                                                        static_cast<std::uint16_t>(control.ProductId())});
}

}  // namespace torvel
