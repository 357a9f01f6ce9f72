// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's layout as data: every control as one item of the kit's dialog template (id, kind,
// text, place in dialog units), the icon buttons placed in pixels, and the framed areas of the skin,
// each named by the controls it surrounds. The window makes and places its controls from these tables
// and the skin draws its frames from the same ones, so the two always line up.
#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <span>
#include <vector>

#include "panel/kit/dialog_template.h"
#include "panel/main_window/main_window_ids.h"

namespace torvel::panel {

struct IconButtonSpec {
  int id = 0;
  int icon = 0;    // asset id
  QPoint topLeft;  // pixels in the window
  QSize size;
  const char* toolTip = nullptr;  // none
};

struct FrameSpec {
  const char* caption;   // nullptr: an uncaptioned area
  std::vector<int> ids;  // the controls it surrounds
};

inline constexpr int kMainTemplateId = 102;
inline constexpr QSize kMainWindowSize{800, 930};
inline constexpr int kMainSkinId = 131;
inline constexpr int kAppIconId = 128;
inline constexpr int kDevicePictureId = 144;
inline constexpr int kLevelBarWidth = 15;
inline constexpr QColor kPanelGrey{226, 226, 226};

// Dialog 102: its size, font and items. The Custom items are the window's own: the device picture
// (placed at its item's top left, sized by the picture), the preview, the icon buttons and the level
// bars (placed in pixels).
DialogSpec MainDialog();
std::span<const IconButtonSpec> MainIconButtons();
const std::vector<FrameSpec>& MainFrames();

// What a screen reader reads for a status value shown as `shown` (": 1920 x 1080 p"): its field and
// the value, once ("Resolution: 1920 x 1080 p").
QString StatusValueName(int valueId, const QString& shown);
// A status caption: a coloured label that names no other item (a value is named by its caption).
bool IsStatusCaption(const TemplateItem& item);

}  // namespace torvel::panel
