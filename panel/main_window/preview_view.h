// SPDX-License-Identifier: LGPL-2.1-or-later
// The preview panel of the main window: shows the held card's video. The capture chain scales every
// frame into the view's PreviewSurface at the view's size in device pixels; the view repaints when a
// frame arrives, with the picture's shape kept (letter-boxed on black), and shows the panel's own
// background while it has no frame. On X11 (preview_path.h) the capture draws the frames on a native
// child window of the view itself, shown from the first frame drawn there until the view is cleared.
#pragma once

#include <QImage>

#include <cstdint>

#include "graph/preview_surface.h"
#include "panel/kit/coloured_label.h"
#include "panel/main_window/preview_path.h"

namespace torvel::panel {

class VideoWindow;

class PreviewView : public ColouredLabel {
  Q_OBJECT

 public:
  // On the OnWindow path the view offers its video window to the surface from the start.
  explicit PreviewView(QWidget* parent = nullptr, PreviewPath path = PreviewPathOfProcess());
  ~PreviewView() override;

  // Where the video graph presents its frames (OpenOptions::preview); lives as long as the view.
  PreviewSurface& surface() { return surface_; }
  // Back to the empty panel (the held card was closed); frames presented later still show.
  void Clear();
  // Frames painted or drawn on the video window so far (benchmarks and tests read it).
  std::uint64_t framesShown() const { return framesShown_ + surface_.framesOnWindow(); }
  // The native window offered to the capture; null on the painted path.
  VideoWindow* videoWindow() const { return videoWindow_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The panel takes its clicks (they do nothing), so pressing on it does not drag the window.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // A frame arrived (on the UI thread): takes it whole and schedules a repaint.
  void TakeFrame();
  // Sizes the surface to the panel in device pixels, so the picture stays sharp on a 2× screen.
  void FitSurface();
  QSize DeviceSize() const;
  // Where the frame goes: the whole panel when the frame has the panel's shape, else the largest
  // centred rectangle of the frame's shape.
  QRect PictureRect() const;

  PreviewSurface surface_;
  SharedPreviewFrame frame_;     // the frame shown, held so its pixels stay; UI thread only
  QImage image_;                 // frame_'s pixels, not copied; null while the panel is empty
  std::uint64_t clearedAt_ = 0;  // frames presented when the panel was last cleared
  bool painted_ = true;          // image_ has been painted
  std::uint64_t framesShown_ = 0;
  VideoWindow* videoWindow_ = nullptr;  // a child, on the OnWindow path only
};

}  // namespace torvel::panel
