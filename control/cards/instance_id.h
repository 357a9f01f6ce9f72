// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the USB ids out of a device instance id such as "USB\VID_2E7F&PID_0F01\TV000001".
#pragma once

#include <optional>
#include <string_view>

#include "base/product_ids.h"

namespace torvel {

// Finds `tag` ("VID_", "vid_", …) case-sensitively and reads the four characters after it as hex
// (leading hex digits only, as strtoul would). nullopt when the tag is missing.
std::optional<std::uint16_t> ReadIdAfterTag(std::string_view text, std::string_view tag);

// Both ids from the "VID_" and "PID_" parts; nullopt when either part is missing.
std::optional<UsbIds> ParseInstanceIds(std::string_view instanceId);

// Both ids from the lower-case "vid_" and "pid_" parts of a USB device interface path.
std::optional<UsbIds> ParseInterfacePathIds(std::string_view path);

}  // namespace torvel
