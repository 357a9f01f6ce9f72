// What a simulated card draws on its video: the input signal it sees, as a caption in the picture's
// top-left corner ("1920x1080p60", "1920x1080i59.94 HDCP", "NO SIGNAL"), so a preview or a snapshot
// shows which card and which signal it comes from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/sim_bus.h"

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

}  // namespace torvel::sim
