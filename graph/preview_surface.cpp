// SPDX-License-Identifier: LGPL-2.1-or-later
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

std::unique_ptr<std::vector<std::uint8_t>> PreviewSurface::TakeSpare() {
  std::lock_guard<std::mutex> lock(spares_->mutex);
  if (spares_->buffers.empty()) return std::make_unique<std::vector<std::uint8_t>>();
  std::unique_ptr<std::vector<std::uint8_t>> buffer = std::move(spares_->buffers.back());
  spares_->buffers.pop_back();
  return buffer;
}

// A copy in one of the surface's spare buffers, which goes back to them with the last holder (or
// goes with it once the surface has gone).
struct PreviewSurface::SpareFrame {
  SpareFrame(std::unique_ptr<std::vector<std::uint8_t>> taken, std::weak_ptr<SpareBuffers> home)
      : buffer(std::move(taken)), spares(std::move(home)), pixels(buffer->data(), buffer->size()) {}
  SpareFrame(const SpareFrame&) = delete;
  SpareFrame& operator=(const SpareFrame&) = delete;
  ~SpareFrame() {
    if (std::shared_ptr<SpareBuffers> alive = spares.lock()) {
      std::lock_guard<std::mutex> lock(alive->mutex);
      alive->buffers.push_back(std::move(buffer));
    }
  }

  std::unique_ptr<std::vector<std::uint8_t>> buffer;
  std::weak_ptr<SpareBuffers> spares;
  FramePixels pixels;
};

void PreviewSurface::Present(const std::uint8_t* pixels, std::size_t size, int width, int height) {
  // Written outside the lock into a buffer nobody else holds; readers see it only once it is whole.
  std::unique_ptr<std::vector<std::uint8_t>> buffer = TakeSpare();
  buffer->assign(pixels, pixels + size);
  auto frame = std::make_shared<SpareFrame>(std::move(buffer), spares_);
  PresentHeld(std::shared_ptr<const FramePixels>(frame, &frame->pixels), width, height);
}

void PreviewSurface::PresentHeld(std::shared_ptr<const FramePixels> pixels, int width, int height) {
  Publish(SharedPreviewFrame{width, height, std::move(pixels)});
}

void PreviewSurface::SetWindow(std::uintptr_t window) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
}

std::uintptr_t PreviewSurface::window() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_;
}

void PreviewSurface::ShownOnWindow(int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++framesOnWindow_;
  }
  Publish(SharedPreviewFrame{width, height, nullptr, true});
}

std::uint64_t PreviewSurface::framesOnWindow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return framesOnWindow_;
}

void PreviewSurface::WindowChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  windowChanged_ = true;
}

bool PreviewSurface::TakeWindowChange() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(windowChanged_, false);
}

void PreviewSurface::Publish(SharedPreviewFrame frame) {
  SharedPreviewFrame replaced;  // let go of outside the lock
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::move(latest_);
    latest_ = std::move(frame);
    ++frames_;
    notify = !noticePending_;
    noticePending_ = true;
  }
  replaced = {};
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

namespace {

PreviewFrame CopyOf(const SharedPreviewFrame& frame) {
  PreviewFrame copy{frame.width, frame.height, {}};
  if (frame.pixels) copy.pixels.assign(frame.pixels->data(), frame.pixels->data() + frame.pixels->size());
  return copy;
}

}  // namespace

PreviewFrame PreviewSurface::Latest() const {
  SharedPreviewFrame latest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latest = latest_;
  }
  return CopyOf(latest);
}

PreviewFrame PreviewSurface::TakeLatest() { return CopyOf(TakeShared()); }

SharedPreviewFrame PreviewSurface::TakeShared() {
  std::lock_guard<std::mutex> lock(mutex_);
  noticePending_ = false;
  return latest_;
}

std::uint64_t PreviewSurface::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

}  // namespace torvel
