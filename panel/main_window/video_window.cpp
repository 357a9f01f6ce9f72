// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/video_window.h"

namespace torvel::panel {

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);  // the preview view and the window stay as they are
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
  handle_ = static_cast<std::uintptr_t>(winId());
}

}  // namespace torvel::panel
