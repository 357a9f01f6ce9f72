// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/text_progress_bar.h"

#include <QPainter>

namespace torvel::panel {

TextProgressBar::TextProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
}

int TextProgressBar::SetPosition(int position) {
  int previous = value();
  setValue(position);
  return previous;
}

void TextProgressBar::SetWindowText(const QString& text) {
  if (text == windowText_) return;
  windowText_ = text;
  setAccessibleDescription(text);  // what a screen reader says of the bar: "Complete Percentage : 40.0%"
  update();
}

void TextProgressBar::SetColours(const QColor& bar, const QColor& background, const QColor& textOverBar,
                                 const QColor& text) {
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, bar);
  colours.setColor(QPalette::Base, background);
  colours.setColor(QPalette::HighlightedText, textOverBar);
  colours.setColor(QPalette::Text, text);
  setPalette(colours);
}

QString TextProgressBar::text() const {
  if (!windowText_.isEmpty()) return windowText_;
  qint64 span = qint64(maximum()) - minimum();
  if (span <= 0) return {};
  qint64 percent = (qint64(value()) - minimum()) * 100 / span;  // integer division truncates toward zero
  return QStringLiteral("%1%").arg(percent);
}

void TextProgressBar::paintEvent(QPaintEvent*) {
  qint64 span = qint64(maximum()) - minimum();
  if (span <= 0) return;
  QPainter painter(this);
  QRect whole = rect();
  qint64 done = qBound<qint64>(0, qint64(value()) - minimum(), span);
  QRect filled(whole.x(), whole.y(), static_cast<int>(whole.width() * done / span), whole.height());
  QRect empty(filled.right() + 1, whole.y(), whole.width() - filled.width(), whole.height());

  painter.fillRect(empty, palette().color(QPalette::Base));
  painter.fillRect(filled, palette().color(QPalette::Highlight));
  const QString shown = text();
  painter.setClipRect(filled);
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(whole, Qt::AlignCenter | Qt::TextSingleLine, shown);
  painter.setClipRect(empty);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(whole, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

}  // namespace torvel::panel
