// SPDX-License-Identifier: LGPL-2.1-or-later
// How the preview reaches the screen. On X11 the capture draws each frame on the preview's own native
// window (shared-memory images, no copy through the toolkit); elsewhere (Wayland, the offscreen
// platform of tests and screenshots) the preview paints the frames the capture hands over.
// TORVEL_PREVIEW=painted keeps the painted path on X11 too, to compare the two.
#pragma once

#include <QString>

#include "panel/kit/window_system.h"

namespace torvel::panel {

enum class PreviewPath {
  Painted,   // the view paints each frame it takes from the surface
  OnWindow,  // the capture draws on a native window the view offers
};

// The path on a window system and with the TORVEL_PREVIEW setting (empty when unset).
PreviewPath ChoosePreviewPath(const WindowSystem& system, const QString& requested);
// The same for this process: the running platform plugin and its environment.
PreviewPath PreviewPathOfProcess();

}  // namespace torvel::panel
