// SPDX-License-Identifier: LGPL-2.1-or-later
// Where a window of the panel first appears.
#pragma once

#include "panel/kit/window_system.h"

class QWidget;

namespace torvel::panel {

// Moves `window` to the middle of the screen it is on (the primary one before it is shown). Does
// nothing where the compositor places windows: a position set there is only a guess of Qt's.
void CentreOnScreen(QWidget& window, WindowSystem system = WindowSystem::Current());

}  // namespace torvel::panel
