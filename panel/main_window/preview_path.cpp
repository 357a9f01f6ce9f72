// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/preview_path.h"

#include <QGuiApplication>

namespace torvel::panel {

PreviewPath ChoosePreviewPath(const QString& platformName, const QString& requested) {
  if (platformName != QLatin1String("xcb")) return PreviewPath::Painted;  // only X11 windows take a sink
  if (requested == QLatin1String("painted")) return PreviewPath::Painted;
  return PreviewPath::OnWindow;
}

PreviewPath PreviewPathOfProcess() {
  return ChoosePreviewPath(QGuiApplication::platformName(), qEnvironmentVariable("TORVEL_PREVIEW"));
}

}  // namespace torvel::panel
