// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/coloured_label.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace torvel::panel {

ColouredLabel::ColouredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAutoFillBackground(true);
}

void ColouredLabel::SetColours(const QColor& text, const QColor& background) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(QPalette::Window, background);
  setPalette(colours);
}

void ColouredLabel::paintEvent(QPaintEvent* event) {
  QRect room = contentsRect();
  int needed = fontMetrics().horizontalAdvance(text());
  if (needed <= room.width() || wordWrap() || textFormat() == Qt::RichText || !pixmap().isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QFont narrow = font();
  narrow.setStretch(std::max(kNarrowestStretch, room.width() * 100 / needed));
  QPainter painter(this);
  painter.setFont(narrow);
  style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), text(),
                        foregroundRole());
}

}  // namespace torvel::panel
