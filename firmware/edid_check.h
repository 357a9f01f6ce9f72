// SPDX-License-Identifier: LGPL-2.1-or-later
// The verdict on an EDID: what breaks a checksum or a structural rule, so that a file can be refused
// before it is programmed into a card.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/edid.h"

namespace torvel::firmware {

// One line for each broken rule, in block order: the decoder's notes (missing or cut blocks, offsets
// and data blocks outside their block), each block whose checksum is wrong, an EDID version other
// than 1, detailed timings with no picture or whose sync runs past the blanking, reserved VICs,
// 4:2:0 capability maps pointing past the last VIC, HDMI blocks too short for their fields. Empty
// when the EDID holds together. Remarks (bytes after the last block) are not problems.
std::vector<std::string> EdidProblems(const Edid& edid);

// Why the bytes of an EDID file cannot go to a card's memory as they are: the card holds 256 bytes,
// and a file that ends before the base block, or before an extension block it announces, would be
// filled up with zeros, which hide the gap (a block of zeros sums to 0). Empty when the file holds
// every block the card will carry.
std::string EdidFileGap(std::span<const std::uint8_t> file);

}  // namespace torvel::firmware
