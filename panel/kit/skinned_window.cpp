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

SkinnedWindow::SkinnedWindow(QWidget* parent, WindowSystem system)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), system_(system) {
  if (!system_.maskCutsOutline) setAttribute(Qt::WA_TranslucentBackground);
}

// Where the mask cuts the outline, the skin is drawn on white as the mask was cut from it; elsewhere
// on nothing, so the skin's unpainted corners stay clear (and smooth at any pixel ratio).
QColor SkinnedWindow::SkinBackground() const {
  return system_.maskCutsOutline ? QColor(Qt::white) : QColor(Qt::transparent);
}

void SkinnedWindow::SetSkin(const QByteArray& svg, QSize size) {
  skinSource_ = svg;
  skinSize_ = size;
  setFixedSize(size);
  skinImage_ = RenderSvg(skinSource_, size, 1.0, Qt::white);
  if (std::optional<QRegion> shape = ShapeFromImage(skinImage_)) {
    outline_ = *shape;
    ApplyOutline();
  }
  RenderSkin();
}

// Where the mask cuts the outline it is the widget's mask. Elsewhere it goes to the window alone, for
// input: a widget's mask would also keep Qt from clearing the pixels outside it, which then show
// whatever the window's buffer held.
void SkinnedWindow::ApplyOutline() {
  if (system_.maskCutsOutline) {
    setMask(outline_);
  } else if (windowHandle() != nullptr) {
    windowHandle()->setMask(outline_);
  }
}

void SkinnedWindow::RenderSkin() {
  skin_ = QPixmap::fromImage(RenderSvg(skinSource_, skinSize_, devicePixelRatioF(), SkinBackground()));
  update();
}

void SkinnedWindow::CentreOnScreen() { panel::CentreOnScreen(*this, system_); }

// Shown, the window takes the keyboard, with no window manager too, and draws the focus at once (the
// style draws it only after a keyboard move): a person without a mouse starts where the window does.
void SkinnedWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  activateWindow();
  setAttribute(Qt::WA_KeyboardFocusChange);
  if (focusWidget() == nullptr) focusNextPrevChild(true);
  ApplyOutline();  // the window exists by now, before it is mapped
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
  // The cut-outs white in the skin itself are left clear too, as a mask that cuts would leave them out.
  if (!system_.maskCutsOutline && !outline_.isEmpty()) painter.setClipRegion(outline_);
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
