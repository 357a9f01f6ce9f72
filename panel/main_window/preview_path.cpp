// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/preview_path.h"

namespace torvel::panel {

// The setting can only turn the window path off: "painted" forces Painted, while an empty or
// unknown value leaves the choice to the window system.
PreviewPath ChoosePreviewPath(const WindowSystem& system, const QString& requested) {
  if (!system.sinkDrawsOnWindow || requested == QLatin1String("painted")) return PreviewPath::Painted;
  return PreviewPath::OnWindow;
}

PreviewPath PreviewPathOfProcess() {
  return ChoosePreviewPath(WindowSystem::Current(), qEnvironmentVariable("TORVEL_PREVIEW"));
}

}  // namespace torvel::panel
