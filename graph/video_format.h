// SPDX-License-Identifier: LGPL-2.1-or-later
// The capture graphs' format values and their GStreamer caps: a video format as a fourcc, a frame
// size, bits per pixel and a frame rate, and the frame-rate arithmetic in 100 ns frame times.
#pragma once

#include <cstdint>

#include "graph/gst_types.h"

namespace torvel {

struct VideoFormat {
  std::uint32_t fourcc = 0;  // e.g. 'YUY2', 'MJPG'; 0 for uncompressed RGB
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t bitCount = 0;  // bits per pixel
  double frameRate = 0.0;      // frames per second, three decimals (FrameRateOf)
};

// Frame time in 100 ns units of a `numerator`/`denominator` frame rate: 10 000 000 × den ÷ num,
// truncated; 0 when the rate is not positive.
std::int64_t AvgTimePerFrameOf(std::int64_t numerator, std::int64_t denominator);

// Frames per second of a frame time: 10 000 000 ÷ avgTimePerFrame, × 1000 truncated toward zero,
// ÷ 1000 (333 667 → 29.970, 166 833 → 59.940); 0 when the frame time is not positive.
double FrameRateOf(std::int64_t avgTimePerFrame);

// The format one caps structure describes (raw video or image/jpeg); fields it lacks stay 0.
VideoFormat VideoFormatOf(const GstStructure* structure);

// The first structure of `caps` as a fixed format: ranges and lists settle on YUY2, 640×480 and
// 30 frames a second where they allow it, else on their nearest value. False for empty or ANY caps.
bool FirstVideoFormat(GstCaps* caps, VideoFormat* format);

// Caps asking for `format`; the frame rate becomes the fraction `offered` lists for it when one
// matches (so 29.970 asks for 30000/1001), else the nearest simple fraction; rate 0 leaves it open.
// Null when the fourcc names no format GStreamer knows. The caller owns the result.
GstCaps* CapsForVideoFormat(const VideoFormat& format, GstCaps* offered);

}  // namespace torvel
