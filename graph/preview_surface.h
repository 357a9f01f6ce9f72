// PreviewSurface: where a video graph shows its live preview. It stands in for the owner window of a
// desktop preview: the graph's renderer scales every frame to the surface's size and hands it over
// here, and the front end reads the latest one whenever it repaints. Thread-safe: frames arrive on
// the streaming thread, readers may be on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace torvel {

// Size of the main window's preview panel.
inline constexpr int kPreviewWidth = 555;
inline constexpr int kPreviewHeight = 306;

struct PreviewFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // BGRx, 4 bytes a pixel, rows without padding
};

class PreviewSurface {
 public:
  explicit PreviewSurface(int width = kPreviewWidth, int height = kPreviewHeight) : width_(width), height_(height) {}

  // The client area the renderer fits its frames to (RefreshDisplayWindow reads it).
  void Resize(int width, int height);
  int width() const;
  int height() const;

  // Replaces the latest frame (called by the renderer, once per frame).
  void Present(const std::uint8_t* pixels, std::size_t size, int width, int height);

  PreviewFrame Latest() const;
  std::uint64_t frames() const;  // frames presented so far

 private:
  mutable std::mutex mutex_;
  int width_;
  int height_;
  PreviewFrame latest_;
  std::uint64_t frames_ = 0;
};

}  // namespace torvel
