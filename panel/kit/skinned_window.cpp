// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/skinned_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <optional>

#include "panel/assets/assets.h"
#include "panel/kit/window_placement.h"
#include "panel/kit/window_shape.h"

namespace torvel::panel {

SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

void SkinnedWindow::SetSkin(const QByteArray& svg, QSize size) {
  skinSource_ = svg;
  skinSize_ = size;
  setFixedSize(size);
  skinImage_ = RenderSvg(skinSource_, size, 1.0, Qt::white);
  if (std::optional<QRegion> shape = ShapeFromImage(skinImage_)) setMask(*shape);
  RenderSkin();
}

void SkinnedWindow::RenderSkin() {
  skin_ = QPixmap::fromImage(RenderSvg(skinSource_, skinSize_, devicePixelRatioF(), Qt::white));
  update();
}

void SkinnedWindow::CentreOnScreen() { panel::CentreOnScreen(*this); }

// Shown, the window takes the keyboard, with no window manager too, and draws the focus at once (the
// style draws it only after a keyboard move): a person without a mouse starts where the window does.
void SkinnedWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  activateWindow();
  setAttribute(Qt::WA_KeyboardFocusChange);
  if (focusWidget() == nullptr) focusNextPrevChild(true);
  if (!watchingScreen_ && windowHandle() != nullptr) {
    watchingScreen_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
      RenderSkin();
      emit pixelRatioChanged();
    });
  }
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, skin_);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

}  // namespace torvel::panel
