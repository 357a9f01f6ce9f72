// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's layout as data: every control of its dialog template (id, kind, text, place
// in dialog units) as one kit table, and where its icon buttons go: beside the field each serves, or at
// a fixed pixel.
#pragma once

#include <QPoint>
#include <QSize>
#include <span>

#include "panel/kit/dialog_template.h"

namespace torvel::panel {

// An icon button of the table (a Custom item whose text is its tool tip): its picture and its place.
struct EngineeringIcon {
  int id = 0;
  int icon = 0;         // asset id
  int besideField = 0;  // 0: at `topLeft`; otherwise placed right of this field, in `slot` 0 or 1
  int slot = 0;
  QPoint topLeft;  // pixels, when not beside a field
  QSize size;
};

inline constexpr int kEngineeringTemplateId = 103;
inline constexpr int kEngineeringSkinId = 132;
inline constexpr QSize kEngineeringSize{800, 770};
inline constexpr int kXo3Icon = 139;  // on the XO3 text button, as on the burn buttons

// The dialog's items in template order; the icon buttons, the card band and the notice line are
// Custom items the dialog makes itself.
DialogSpec EngineeringSpec();
std::span<const EngineeringIcon> EngineeringIcons();

}  // namespace torvel::panel
