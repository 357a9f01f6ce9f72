// SPDX-License-Identifier: LGPL-2.1-or-later
// The colour attributes dialog's control ids, read by the dialog and its tests. The captions have no id
// of their own in its template; the panel's numbers from 2001 only place them.
#pragma once

namespace torvel::panel::colour {

// One row per attribute, in the card's order (brightness, contrast, hue, saturation, sharpness).
inline constexpr int kCaptions[] = {2001, 2002, 2003, 2004, 2005};
inline constexpr int kSliders[] = {1088, 1089, 1090, 1091, 1092};
inline constexpr int kValues[] = {1093, 1094, 1095, 1096, 1097};
inline constexpr int kDefaultButton = 1, kCancelButton = 2;

}  // namespace torvel::panel::colour
