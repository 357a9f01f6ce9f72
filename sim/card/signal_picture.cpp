// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/signal_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace torvel::sim {
namespace {

// Builds the caption text for an input signal and paints it, along with a moving bar, straight
// into a picture's luma. Drawing goes through ForEachPixel, which clips to the plane, so callers
// may pass rectangles that reach past the edges. DrawCaption lays text out in fixed cells and
// fills one square per lit font pixel. Nothing is kept between calls: the bar's place follows from
// the frame number alone.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// One blank column separates neighbouring characters.
constexpr int kCellWidth = kGlyphWidth + 1;
// One blank row above the glyph and one below.
constexpr int kCellHeight = kGlyphHeight + 2;
constexpr std::uint8_t kWhite = 235;  // video-range luma
constexpr std::uint8_t kBlack = 16;

// Each row byte uses its low five bits: 0x11 is 10001, which lights the leftmost and rightmost
// pixels.
struct Glyph {
  char character;
  std::array<std::uint8_t, kGlyphHeight> rows;  // bit 4 is the leftmost pixel
};

// A 5x7 font of the characters captions use.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
};

// Matches case exactly, as 'p' and 'P' have different shapes. Null for a character the font lacks.
const Glyph* GlyphOf(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == c) return &glyph;
  }
  return nullptr;
}

// Applies `paint` to the luma of each pixel of the rectangle that lies inside the picture.
template <typename Paint>
void ForEachPixel(const LumaPlane& plane, int x0, int y0, int width, int height, Paint paint) {
  // Cuts the rectangle at the right and bottom edges, as the loop starts cut it at the left and
  // top. On a plane 100 wide, x0 = 95 with width 10 paints columns 95 to 99.
  int x1 = std::min(plane.width, x0 + width), y1 = std::min(plane.height, y0 + height);
  for (int y = std::max(0, y0); y < y1; ++y) {
    // Widened before multiplying, so the offset of a late row in a large picture is not computed
    // in int.
    std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
    for (int x = std::max(0, x0); x < x1; ++x) paint(row[x * plane.step]);
  }
}

void Fill(const LumaPlane& plane, int x0, int y0, int width, int height, std::uint8_t luma) {
  ForEachPixel(plane, x0, y0, width, height, [luma](std::uint8_t& pixel) { pixel = luma; });
}

}  // namespace

std::string SignalCaption(const Signal& signal) {
  if (!signal.locked) return "NO SIGNAL";
  int frameHeight = signal.interlaced ? signal.height * 2 : signal.height;  // the signal counts field lines
  char text[64];
  // A fractional rate is the nominal one times 1000/1001, so 60 prints as 59.94 and 30 as 29.97.
  if (signal.fractional) {
    std::snprintf(text, sizeof(text), "%dx%d%c%.2f", signal.width, frameHeight, signal.interlaced ? 'i' : 'p',
                  signal.frameRate * 1000.0 / 1001.0);
  } else {
    std::snprintf(text, sizeof(text), "%dx%d%c%d", signal.width, frameHeight, signal.interlaced ? 'i' : 'p',
                  signal.frameRate);
  }
  return std::string(text) + (signal.hdcp ? " HDCP" : "");
}

void DrawCaption(const LumaPlane& plane, std::string_view caption) {
  if (plane.data == nullptr || plane.width <= 0 || plane.height <= 0) return;
  // One font pixel becomes a square of `scale` pixels: 6 at height 1080, 2 at 360, and never less
  // than 1, even below height 180.
  int scale = std::max(1, plane.height / 180);
  int left = 2 * scale, top = 2 * scale;
  // The extra unit is the margin left of the first glyph. "1920x1080p60" has 12 characters, so the
  // box is 12 * 6 + 1 = 73 units wide, or 438 pixels at scale 6.
  Fill(plane, left, top, (static_cast<int>(caption.size()) * kCellWidth + 1) * scale, kCellHeight * scale, kBlack);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const Glyph* glyph = GlyphOf(caption[i]);
    // The box is already black, so skipping the cell leaves a space.
    if (glyph == nullptr) continue;
    int cellX = left + (static_cast<int>(i) * kCellWidth + 1) * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        // Column 0 tests bit 4 and column 4 tests bit 0, matching the leftmost-first order of the
        // font.
        if ((glyph->rows[row] >> (kGlyphWidth - 1 - column) & 1) == 0) continue;
        Fill(plane, cellX + column * scale, top + (row + 1) * scale, scale, scale, kWhite);
      }
    }
  }
}

void DrawMovingBar(const LumaPlane& plane, std::uint64_t frame) {
  // Below these sizes an eighth of the width or a quarter of the height would round to zero.
  if (plane.data == nullptr || plane.width < 8 || plane.height < 4) return;
  int width = plane.width / 8, step = std::max(1, plane.width / 240);
  int travel = plane.width - width;
  // The modulus is travel + 1, so x runs from 0 to travel and the bar stays whole. At width 1920
  // the bar is 240 wide, the step 8 and the travel 1680: frame 210 puts it at 1680, the right
  // edge, and frame 211 at 1688 % 1681 = 7.
  int x = static_cast<int>(frame * static_cast<std::uint64_t>(step) % static_cast<std::uint64_t>(travel + 1));
  // Inverted, so the bar shows on light and dark parts of the picture alike.
  ForEachPixel(plane, x, plane.height * 3 / 4, width, plane.height / 4,
               [](std::uint8_t& pixel) { pixel = static_cast<std::uint8_t>(kWhite + kBlack - pixel); });
}

}  // namespace torvel::sim
