// SPDX-License-Identifier: LGPL-2.1-or-later
// What the windowing system lets a client do with its own windows. X11 lets a client place its
// windows and cut their outline with a mask; Wayland does neither: a mask only shapes where input
// lands, the compositor places every window (a dialog transient for its parent is put over it), and
// a window comes forward only with an activation token the compositor handed out.
#pragma once

#include <QStringView>

namespace torvel::panel {

struct WindowSystem {
  bool maskCutsOutline = true;      // pixels outside the mask are not shown
  bool clientPlacesWindows = true;  // move() before show() decides where a window appears
  bool sinkDrawsOnWindow = false;   // a video sink can draw on a native window of ours (ximagesink, X11 ids)

  // The traits of Qt's platform plugin `platformName` ("xcb", "wayland", "wayland-egl", "offscreen",
  // …); a platform not known here is taken to behave as X11 does.
  static WindowSystem ForPlatform(QStringView platformName);
  // The traits of the platform this application runs on.
  static WindowSystem Current();
};

}  // namespace torvel::panel
