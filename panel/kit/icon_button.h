// SPDX-License-Identifier: LGPL-2.1-or-later
// Icon button: a push button that is only its icon — drawn in colour while the mouse is over it, in a
// grey form derived from the same picture while the mouse is elsewhere, ringed while it has the keyboard focus, sunk by
// a pixel with a soft shade while held down, and faint while disabled. Click, keyboard and tool-tip behaviour are
// QAbstractButton's own.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace torvel::panel {

// The focus ring of a button on the accent-coloured title band: near-white, which the window's shape
// does not cut out.
inline constexpr QColor kFocusRingOnAccent{254, 254, 254};

// The grey form of a picture: each pixel's luminance, its transparency kept.
QPixmap GreyPixmap(const QPixmap& coloured);

class IconButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit IconButton(QWidget* parent = nullptr);

  // The coloured picture (at the screen's pixel ratio); the grey one is derived from it.
  void SetIcon(const QPixmap& coloured);
  void SetToolTipText(const QString& text);  // "" removes the tip
  // The focus ring's colour (default: the palette's highlight); a button on a dark band wants a light one.
  void SetFocusRingColour(const QColor& colour);

  const QPixmap& colouredPixmap() const { return coloured_; }
  const QPixmap& greyPixmap() const { return grey_; }
  // The picture drawn now: coloured under the mouse, grey elsewhere.
  const QPixmap& currentPixmap() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap coloured_;
  QPixmap grey_;
  QColor focusRing_;
};

}  // namespace torvel::panel
