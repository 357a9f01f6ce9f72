// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace torvel::panel {

void CentreOnScreen(QWidget& window, WindowSystem system) {
  if (!system.clientPlacesWindows) return;
  QScreen* where = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (where != nullptr) window.move(where->availableGeometry().center() - window.rect().center());
}

}  // namespace torvel::panel
