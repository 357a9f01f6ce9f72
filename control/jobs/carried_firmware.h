// SPDX-License-Identifier: LGPL-2.1-or-later
// Whether a card already carries a firmware file, as its service history says: what fleet tools ask
// before they flash, so that a rollout run again sends nothing to the cards it already updated. The
// card cannot say it itself: a device image holds no version the card reports.
#pragma once

#include <string>

#include "control/jobs/card_jobs.h"

namespace torvel {

struct CarriedFirmware {
  bool carried = false;
  std::string lastSha256;  // of the bytes the newest line for the area sent; empty when none
  std::string since;       // that line's time
  std::string reason;      // why the card carries the file, or why it may not
};

// The newest history line of the card (by serial) that wrote the target's flash area — a flash of
// that target, and for the device image also a recovery — decides: the card carries the file when
// that line succeeded with the same bytes. A failed or cancelled newest line leaves the area holding
// no known firmware; a card without a serial cannot be told from another one, so it never carries.
// `sha256` is the file's digest (base/sha256.h), as the history line of its flash would hold it.
CarriedFirmware FirmwareCarried(const std::string& serial, FlashTarget target, const std::string& sha256);

}  // namespace torvel
