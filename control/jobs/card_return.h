// SPDX-License-Identifier: LGPL-2.1-or-later
// Waiting for a card that resets (after a flash, a setting that restarts it, a recovery) to leave the
// bus and come back: the one wait every front end uses, so torvelctl and the panel give a card the
// same time. Every pause goes through the platform's clock.
#pragma once

#include <chrono>

#include "base/product_ids.h"
#include "platform/platform.h"

namespace torvel {

class MyUVCControl;

// How long a card is given to drop off (a moment late is usual) and then to be listed again.
inline constexpr std::chrono::milliseconds kCardLeaveTimeout = std::chrono::seconds(2);
inline constexpr std::chrono::milliseconds kCardReturnTimeout = std::chrono::seconds(15);

// Polls the HID enumeration of the model `ids` until its interfaces have gone (or kCardLeaveTimeout
// passed) and are listed again; false when they were not back within kCardReturnTimeout. Blocks the
// calling thread meanwhile.
bool WaitForCardToReturn(Platform& platform, UsbIds ids);
// The same for the model the control object holds.
bool WaitForCardToReturn(const MyUVCControl& control);

}  // namespace torvel
