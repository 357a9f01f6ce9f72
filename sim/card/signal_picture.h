// SPDX-License-Identifier: LGPL-2.1-or-later
// What a simulated card draws on its video: a bar that moves with every frame (so a preview shows
// motion, and a stalled or repeated frame shows) and the input signal it sees, as a caption in the
// picture's top-left corner ("1920x1080p60", "1920x1080i59.94 HDCP", "NO SIGNAL").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/bus/bus_types.h"

namespace torvel::sim {

std::string SignalCaption(const Signal& signal);

// A picture's luma plane: `stride` bytes a row, `step` bytes from one pixel's luma to the next's
// (2 for packed 4:2:2, 1 for planar formats).
struct LumaPlane {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int step = 1;
};

// Draws `caption` white on a black box, with glyphs scaled to the picture's height. Characters
// without a glyph are drawn as spaces; what does not fit is cut.
void DrawCaption(const LumaPlane& plane, std::string_view caption);

// Draws the moving bar of frame `frame`: the picture's luma inverted in a bar an eighth of the picture
// wide, across the lower quarter, a step further right each frame and round again.
void DrawMovingBar(const LumaPlane& plane, std::uint64_t frame);

}  // namespace torvel::sim
