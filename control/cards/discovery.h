// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding the supported capture cards of a platform, with no control object: what the flat API's
// enumeration and the front ends' card lists are built on.
#pragma once

#include <span>
#include <vector>

#include "control/capi/qzuvc.h"
#include "platform/platform.h"

namespace torvel {

// Appends one record per supported capture device, in the OS's enumeration order; the number appended.
// Writes the class name or description that made each one a camera to the debug output.
int EnumerateCaptureDevices(Platform& platform, std::vector<QZUVC_DEVICE_INFO>& devices);

// Appends and counts the present USB devices that match the 31-pair table: the vendor of any pair and
// the product of any pair (or of the family rule).
int EnumerateUsbDevices(Platform& platform, std::vector<QZUVC_DEVICE_INFO>& devices,
                        std::span<const QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table);

}  // namespace torvel
