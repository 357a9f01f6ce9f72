// SPDX-License-Identifier: LGPL-2.1-or-later
// Text progress bar: a horizontal bar with a text centred on it — its own text when one is set,
// otherwise the percentage of the position within the range, truncated toward zero (99.9 % reads
// "99%"). The text is drawn in one colour over the filled part and another over the empty part, so it
// stays readable where the bar's edge crosses it. Nothing is drawn while the range is empty.
#pragma once

#include <QColor>
#include <QProgressBar>

namespace torvel::panel {

class TextProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit TextProgressBar(QWidget* parent = nullptr);

  // Sets the position and returns the previous one; repaints only when the shown bar or text changes.
  int SetPosition(int position);

  // A text shown in place of the percentage; "" brings the percentage back.
  void SetWindowText(const QString& text);
  QString WindowText() const { return windowText_; }

  // Bar and background colours (defaults: the palette's highlight and base), and the text's colours
  // over the filled and the empty part (defaults: highlighted text and text).
  void SetColours(const QColor& bar, const QColor& background, const QColor& textOverBar, const QColor& text);

  QString text() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString windowText_;
};

}  // namespace torvel::panel
