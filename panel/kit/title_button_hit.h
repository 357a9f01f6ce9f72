// SPDX-License-Identifier: LGPL-2.1-or-later
// The title band's minimise and close buttons are 16 px glyphs in the window's top right corner, too
// small a target for a quick hand. Their hit areas grow around them while the glyphs, and the buttons'
// own rectangles, stay where they are drawn: a press on the window within a grown area is the button's
// press, never the start of a window move, and its release there clicks the button.
#pragma once

#include <QRect>

class QAbstractButton;

namespace torvel::panel {

// How far the title buttons' hit areas reach down from the window's top edge.
inline constexpr int kTitleHitHeight = 30;
// How wide minimise's hit area is, reaching left of its glyph; close keeps its glyph's width (the
// window's edge on its right, minimise on its left) and grows downward.
inline constexpr int kMinimiseHitWidth = 32;

// Makes `area` (in the coordinates of the button's parent window) the button's hit area beside its own
// rectangle.
void GrowHitArea(QAbstractButton& button, const QRect& area);

// Grows the hit areas of the pair at the window's top right corner; they share the edge between them.
void GrowTitleButtons(QAbstractButton& minimise, QAbstractButton& close);

}  // namespace torvel::panel
