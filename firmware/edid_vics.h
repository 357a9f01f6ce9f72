// SPDX-License-Identifier: LGPL-2.1-or-later
// The video formats a CTA-861 video identification code (VIC) and an HDMI VIC stand for.
#pragma once

#include <cstdint>
#include <optional>

namespace torvel::firmware {

struct VideoFormat {
  std::uint8_t vic = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;  // frame height, both fields when interlaced
  bool interlaced = false;
  std::uint32_t refreshMilliHz = 0;  // 59940 for 59.94 Hz; fields a second when interlaced
  std::uint32_t pixelClockKhz = 0;
  const char* aspect = "";  // picture aspect ratio, "16:9"

  double RefreshHz() const { return refreshMilliHz / 1000.0; }
};

// VICs 1..127 and 193..219; nullopt for the reserved ones.
std::optional<VideoFormat> CtaVideoFormat(std::uint8_t vic);

// HDMI VICs 1..4 of the HDMI vendor block (the 4K formats of HDMI 1.4).
std::optional<VideoFormat> HdmiVideoFormat(std::uint8_t hdmiVic);

}  // namespace torvel::firmware
