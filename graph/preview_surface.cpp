#include "graph/preview_surface.h"

namespace torvel {

void PreviewSurface::Resize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = width;
  height_ = height;
}

int PreviewSurface::width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

int PreviewSurface::height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

void PreviewSurface::Present(const std::uint8_t* pixels, std::size_t size, int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_.width = width;
  latest_.height = height;
  latest_.pixels.assign(pixels, pixels + size);
  ++frames_;
}

PreviewFrame PreviewSurface::Latest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

std::uint64_t PreviewSurface::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

}  // namespace torvel
