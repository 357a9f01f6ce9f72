// SPDX-License-Identifier: LGPL-2.1-or-later
// The pieces of the EDID decoder that its files share: not for callers outside firmware/edid*.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "firmware/edid.h"

namespace torvel::firmware::edid_detail {

inline constexpr std::size_t kDescriptorSize = 18;
inline constexpr std::size_t kChecksumOffset = 127;

using Block = std::span<const std::uint8_t, kEdidBlockSize>;
using Descriptor = std::span<const std::uint8_t, kDescriptorSize>;

// "0x1B": offsets and tags as notes name them.
std::string Hex2(std::size_t value);

// An 18-byte detailed timing (the pixel clock is not zero).
EdidTiming DecodeTiming(Descriptor d);

// Identity, display parameters, colour points, established and standard timings, the four
// descriptors and what they name, of the 128-byte base block.
void DecodeBaseBlock(Block base, Edid& edid);

}  // namespace torvel::firmware::edid_detail
