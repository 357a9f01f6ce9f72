#include "graph/preview_surface.h"

#include <utility>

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
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_.width = width;
    latest_.height = height;
    latest_.pixels.assign(pixels, pixels + size);
    ++frames_;
    notify = !noticePending_;
    noticePending_ = true;
  }
  if (!notify) return;
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) {
    listener_();
  } else {
    std::lock_guard<std::mutex> frameLock(mutex_);
    noticePending_ = false;  // nobody heard it: the next frame tells the next listener
  }
}

void PreviewSurface::SetFrameListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
  std::lock_guard<std::mutex> frameLock(mutex_);
  noticePending_ = false;  // a new listener hears of the next frame
}

PreviewFrame PreviewSurface::Latest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

PreviewFrame PreviewSurface::TakeLatest() {
  std::lock_guard<std::mutex> lock(mutex_);
  noticePending_ = false;
  return latest_;
}

void PreviewSurface::TakeLatest(PreviewFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  noticePending_ = false;
  frame.width = latest_.width;
  frame.height = latest_.height;
  frame.pixels.assign(latest_.pixels.begin(), latest_.pixels.end());
}

std::uint64_t PreviewSurface::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

}  // namespace torvel
