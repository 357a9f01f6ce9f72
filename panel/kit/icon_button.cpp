// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/icon_button.h"

#include <QImage>
#include <QPainter>

namespace torvel::panel {
namespace {

// A disabled button is drawn faint, so what cannot be pressed now is told apart at a glance.
constexpr qreal kDisabledOpacity = 0.3;

}  // namespace

QPixmap GreyPixmap(const QPixmap& coloured) {
  QImage image = coloured.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      int grey = qGray(line[x]);
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
    }
  }
  QPixmap grey = QPixmap::fromImage(image);
  grey.setDevicePixelRatio(coloured.devicePixelRatio());
  return grey;
}

IconButton::IconButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);  // repaint when the mouse enters or leaves
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void IconButton::SetIcon(const QPixmap& coloured) {
  coloured_ = coloured;
  grey_ = GreyPixmap(coloured);
  update();
}

void IconButton::SetToolTipText(const QString& text) {
  setToolTip(text);
  setAccessibleName(text);
}

void IconButton::SetFocusRingColour(const QColor& colour) {
  focusRing_ = colour;
  update();
}

const QPixmap& IconButton::currentPixmap() const { return underMouse() && isEnabled() ? coloured_ : grey_; }

QSize IconButton::sizeHint() const { return coloured_.deviceIndependentSize().toSize(); }

void IconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPoint offset(0, 0);
  if (isDown()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    offset = QPoint(1, 1);
  }
  const QPixmap& picture = currentPixmap();
  QSize size = picture.deviceIndependentSize().toSize();
  QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
  if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
  painter.drawPixmap(topLeft + offset, picture);
  painter.setOpacity(1.0);
  if (hasFocus()) {
    // Solid and two pixels wide, so it reads at a glance on any background.
    constexpr qreal kRingWidth = 2;
    painter.setPen(QPen(focusRing_.isValid() ? focusRing_ : palette().color(QPalette::Highlight), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 2, 2);
  }
}

}  // namespace torvel::panel
