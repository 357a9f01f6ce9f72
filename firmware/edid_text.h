// SPDX-License-Identifier: LGPL-2.1-or-later
// The texts that show an EDID to a technician: the hex dump of a card's EDID memory, a readable decode
// and the differences between two EDIDs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/edid.h"

namespace torvel::firmware {

// " 00  FF  FF …": each byte as a space, two upper-case hex digits and a space; "\r\n" after every 32nd
// byte, so 8 lines.
std::string EdidDumpText(std::span<const std::uint8_t, kEdidCardSize> bytes);

// Names shared by the text and JSON forms: the digital interface of EDID 1.4 ("DisplayPort",
// "reserved" past the known codes) and the sync type of a detailed timing ("digital separate").
const char* EdidInterfaceName(std::uint8_t code);
const char* EdidSyncTypeName(unsigned syncType);

// "1920x1080p @ 60.00 Hz (148.50 MHz)"; an interlaced mode shows its frame height and field rate.
std::string TimingText(const EdidTiming& timing);

// The whole decode, block by block, each line ending in "\n": the base block (identity, display
// parameters, colour points, established and standard timings, every descriptor), each CTA-861 block
// (header flags, every data block with what it says, its detailed timings), each block's checksum
// verdict, then the problems (EdidProblems) and remarks. Written in edid_describe.cpp.
std::string DescribeEdid(const Edid& edid);

// What changed from `a` to `b`, one line each: first the decoded fields when both parse ("product code:
// 0x1234 -> 0x1235"), or which one is not an EDID; then each differing byte ("offset 0x12: 03 -> 04")
// and a length line when the sizes differ. Empty when the bytes are the same.
std::vector<std::string> DiffEdid(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace torvel::firmware
