// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's skin: the skin picture with the framed areas drawn around the places the controls
// actually took, so frames and controls line up whatever the font measured.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "panel/main_window/main_layout.h"

namespace torvel::panel {

struct SkinFrame {
  QRect rect;       // the frame's outline in window pixels
  QString caption;  // empty: no caption
};

// One frame per area: the union of its controls' occupied rectangles (`occupied` gives each one in
// window pixels; an empty one is skipped) with an even padding — more on top when a caption sits on the
// top edge — kept inside `window`.
std::vector<SkinFrame> FramesAround(const std::vector<FrameSpec>& frames, const std::function<QRect(int)>& occupied,
                                    QSize window);

// The skin source with the frames drawn into it (at its "<!--FRAMES-->" mark).
QByteArray SkinWithFrames(const QByteArray& skinSvg, const std::vector<SkinFrame>& frames);

}  // namespace torvel::panel
