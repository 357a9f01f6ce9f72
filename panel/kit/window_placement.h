// SPDX-License-Identifier: LGPL-2.1-or-later
// Where a window of the panel first appears.
#pragma once

class QWidget;

namespace torvel::panel {

// Moves `window` to the middle of the screen it is on (the primary one before it is shown).
void CentreOnScreen(QWidget& window);

}  // namespace torvel::panel
