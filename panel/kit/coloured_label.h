// SPDX-License-Identifier: LGPL-2.1-or-later
// Coloured label: a static text with its own text and background colour. A one-line text a little
// too wide for the label is drawn with its font narrowed just enough to show it whole (a value such as
// a long version text), never below kNarrowestStretch per cent; a wider one is cut at the right.
#pragma once

#include <QColor>
#include <QLabel>

namespace torvel::panel {

class ColouredLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ColouredLabel(const QString& text = {}, QWidget* parent = nullptr);
  void SetColours(const QColor& text, const QColor& background);

  static constexpr int kNarrowestStretch = 85;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace torvel::panel
