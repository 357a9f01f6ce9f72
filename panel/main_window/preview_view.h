// The preview panel of the main window: shows the held card's video. The capture chain scales every
// frame into the view's PreviewSurface at the view's size; the view repaints when a frame arrives.
#pragma once

#include <cstdint>

#include "graph/preview_surface.h"
#include "panel/kit/coloured_label.h"

namespace torvel::panel {

class PreviewView : public ColouredLabel {
  Q_OBJECT

 public:
  explicit PreviewView(QWidget* parent = nullptr);
  ~PreviewView() override;

  // Where the video graph presents its frames (OpenOptions::preview); lives as long as the view.
  PreviewSurface& surface() { return surface_; }
  // Back to the empty panel (the held card was closed); frames presented later still show.
  void Clear();
  // Frames painted so far (benchmarks and tests read it).
  std::uint64_t framesShown() const { return framesShown_; }

 protected:
  // The panel takes its clicks (they do nothing), so pressing on it does not drag the window.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PreviewSurface surface_;
  std::uint64_t framesShown_ = 0;
};

}  // namespace torvel::panel
