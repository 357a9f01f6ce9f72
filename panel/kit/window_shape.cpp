// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/window_shape.h"

#include <vector>

namespace torvel::panel {
namespace {

struct Run {
  int x0, x1;
  bool operator==(const Run&) const = default;
};

std::vector<Run> RunsOfRow(const QImage& image, int y) {
  const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
  std::vector<Run> runs;
  int start = -1;
  for (int x = 0; x <= image.width(); ++x) {
    bool solid = x < image.width() && (pixels[x] & 0xFFFFFF) != 0xFFFFFF;
    if (solid && start < 0) start = x;
    if (!solid && start >= 0) {
      runs.push_back({start, x});
      start = -1;
    }
  }
  return runs;
}

void AddBand(std::vector<QRect>& rects, const std::vector<Run>& runs, int top, int height) {
  for (const Run& run : runs) rects.emplace_back(run.x0, top, run.x1 - run.x0, height);
}

}  // namespace

std::optional<QRegion> ShapeFromImage(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  // Bands are emitted sorted by y, then x, never overlapping: the form QRegion::setRects takes as is.
  std::vector<QRect> rects;
  std::vector<Run> band;
  int bandTop = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    std::vector<Run> runs = RunsOfRow(pixels, y);
    if (runs == band && y > 0) continue;
    AddBand(rects, band, bandTop, y - bandTop);
    band = std::move(runs);
    bandTop = y;
  }
  AddBand(rects, band, bandTop, pixels.height() - bandTop);
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace torvel::panel
