// SPDX-License-Identifier: LGPL-2.1-or-later
// Changing what a card's EDID advertises to a source: a value transformation from EDID bytes to EDID
// bytes. Every change keeps the EDID consistent (block lengths, the CTA-861 timings offset, the 4:2:0
// maps that index the VICs) and recomputes every checksum; a result that would not pass the EDID
// checks (edid_check.h) is refused, never returned.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torvel::firmware {

// A picture mode: width, height and frames (fields) a second. 0 in a limit means "any".
struct EdidModeSpec {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  double refreshHz = 0;  // 0: any rate
};

// Why `mode` names no mode ("a mode needs a width and a height of at least 1"); empty when it does.
std::string EdidModeProblem(const EdidModeSpec& mode);

struct EdidEdit {
  std::optional<std::string> monitorName;                      // at most 13 printable ASCII characters
  std::optional<std::string> serialText;                       // the same, in the serial number descriptor
  std::optional<std::array<std::uint8_t, 4>> physicalAddress;  // a.b.c.d, each 0..15
  // Sets the HDMI block's maximum TMDS clock (at most 340 MHz there) and the HDMI Forum block's
  // maximum TMDS character rate (0, meaning "340 or less", when the value is not above 340).
  std::optional<unsigned> maxTmdsMhz;
  std::vector<std::uint8_t> dropVics;           // these VICs go from every video list
  std::vector<std::uint8_t> keepVics;           // when not empty, only these VICs stay
  std::optional<EdidModeSpec> limit;            // VICs and detailed timings above it go
  bool stereoPcmOnly = false;                   // audio down to one 2-channel LPCM format, FL/FR speakers
  std::optional<EdidModeSpec> preferredTiming;  // a detailed timing of the EDID moved to the first slot
};

// The edited bytes (the blocks the base block announces, no more), or nullopt with the reason: the
// input is not an EDID or does not hold together, an option does not fit (a name too long, no HDMI
// block for an address), or the result would not fit its block.
std::optional<std::vector<std::uint8_t>> EditEdid(std::span<const std::uint8_t> bytes, const EdidEdit& edit,
                                                  std::string* error);

}  // namespace torvel::firmware
