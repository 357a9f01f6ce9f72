// SPDX-License-Identifier: LGPL-2.1-or-later
// Window shape from a picture: the region of all pixels that are not pure white, so a skin's white
// areas are cut out of the window it shapes.
#pragma once

#include <QImage>
#include <QRegion>
#include <optional>

namespace torvel::panel {

// Row by row, each run of consecutive non-white pixels becomes a one-pixel-high rectangle; rows with
// the same runs are joined into one band. Nothing when the image is null; an empty region when every
// pixel is white.
std::optional<QRegion> ShapeFromImage(const QImage& image);

}  // namespace torvel::panel
