// SPDX-License-Identifier: LGPL-2.1-or-later
// Skinned window: a fixed-size, borderless top-level window painted with a skin picture, its outline cut
// from the skin's non-white pixels, dragged by any point that no control covers. Where a mask cuts
// only input (Wayland), the window is translucent and paints nothing outside the outline, so its
// corners show what lies behind them there too. The skin is rendered again at the pixel ratio of
// whichever screen the window moves to. Shown, it takes the keyboard focus with the focus drawn; one
// with a parent is transient for the parent's window (Qt makes a window with a parent so), which is
// how a compositor that places windows itself knows to put it over that window.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include "panel/kit/window_system.h"

namespace torvel::panel {

class SkinnedWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SkinnedWindow(QWidget* parent = nullptr, WindowSystem system = WindowSystem::Current());

  // Sizes the window to `size`, paints `svg` as its skin and cuts the window's outline from it.
  void SetSkin(const QByteArray& svg, QSize size);
  // Centres the window on the available area of its screen, where the client places its windows.
  void CentreOnScreen();

  // The skin as painted, at one pixel per logical pixel.
  const QImage& skinImage() const { return skinImage_; }
  // True while the window follows the mouse itself (when the windowing system cannot move it).
  bool dragging() const { return dragging_; }

 signals:
  // The window moved to a screen with another pixel ratio: pictures should be rendered again.
  void pixelRatioChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void RenderSkin();
  QColor SkinBackground() const;
  void ApplyOutline();

  WindowSystem system_;
  QByteArray skinSource_;
  QSize skinSize_;
  QImage skinImage_;
  QRegion outline_;  // the skin's non-white pixels
  QPixmap skin_;
  bool watchingScreen_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace torvel::panel
