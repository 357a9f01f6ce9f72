// SPDX-License-Identifier: LGPL-2.1-or-later
// PreviewSurface: where a video graph shows its live preview. It stands in for the owner window of a
// desktop preview: the graph's renderer scales every frame to the surface's size and hands it over
// here, and the front end reads the latest one whenever it repaints.
//
// The owner sets the size with Resize: a running graph follows from its next frame on (its
// RefreshDisplayWindow fits at once); a surface nobody sizes has the size of the main window's
// preview panel. Frames have square pixels: a picture of another shape comes letter-boxed on black. A frame listener
// hears of new frames without polling: one notice per frame, coalesced, so at most one notice is pending until the
// listener takes the frame with TakeLatest.
//
// A front end with a native window for the preview may offer it (SetWindow): a renderer that can draw
// into such a window then shows each frame there itself, scaled to the surface's size, and tells the
// surface with ShownOnWindow instead of handing the pixels over; the listener hears of those frames
// as of any other, and their SharedPreviewFrame has no pixels and `onWindow` set.
//
// Threads: frames arrive on the streaming thread, which also calls the listener; every other member
// may be called from any thread. The listener must not call SetFrameListener (that waits for a
// running notice to end); it may call TakeLatest or hand the notice to its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace torvel {

// Size of a surface whose owner sets none: the main window's preview panel.
inline constexpr int kPreviewWidth = 555;
inline constexpr int kPreviewHeight = 306;

struct PreviewFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // BGRx, 4 bytes a pixel, rows without padding
};

// A frame's pixels where they lie: a buffer of the surface's own (Present) or the renderer's frame
// itself (PresentHeld), kept by whoever made the shared pointer that holds them.
class FramePixels {
 public:
  FramePixels(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A frame shared without a copy: its pixels stay as they are while anyone holds them (later frames
// are written elsewhere), and go back to where they came from when the last holder lets go.
struct SharedPreviewFrame {
  int width = 0;
  int height = 0;
  std::shared_ptr<const FramePixels> pixels;  // null before the first frame and on a window
  bool onWindow = false;                      // the renderer drew it on the offered window
};

class PreviewSurface {
 public:
  explicit PreviewSurface(int width = kPreviewWidth, int height = kPreviewHeight) : width_(width), height_(height) {}

  // The client area the renderer fits its frames to (RefreshDisplayWindow reads it).
  void Resize(int width, int height);
  int width() const;
  int height() const;

  // Replaces the latest frame with a copy of `pixels` (called by the renderer, once per frame) and
  // tells the listener when no notice is pending.
  void Present(const std::uint8_t* pixels, std::size_t size, int width, int height);
  // The same without a copy, for a renderer whose frame stays as it is while `pixels` is held.
  void PresentHeld(std::shared_ptr<const FramePixels> pixels, int width, int height);

  // The native window (an X11 window id) a renderer may draw into; 0, the default, takes frames through
  // Present only. Read when a graph builds its renderer: set it before the capture opens.
  void SetWindow(std::uintptr_t window);
  std::uintptr_t window() const;
  // A frame of `width` × `height` was drawn on the window (called by the renderer, once per frame):
  // counted with the frames presented, and told as Present tells.
  void ShownOnWindow(int width, int height);
  std::uint64_t framesOnWindow() const;  // frames drawn on the window so far
  // The owner moved, resized or mapped the window: the renderer fits its frames to it again before
  // it draws the next one. TakeWindowChange answers whether that is due (once per change).
  void WindowChanged();
  bool TakeWindowChange();

  // Called when a frame arrives and no earlier notice is pending; null stops the notices. The new
  // listener hears of the next frame. Returns after a notice that is running has ended, so the old
  // listener's owner may then go away.
  void SetFrameListener(std::function<void()> listener);

  // The latest frame; a pending notice stays pending.
  PreviewFrame Latest() const;
  // The latest frame, taken by the listener: the next frame brings a new notice.
  PreviewFrame TakeLatest();
  // The same without a copy (for a listener that shows every frame).
  SharedPreviewFrame TakeShared();
  std::uint64_t frames() const;  // frames presented so far

 private:
  mutable std::mutex mutex_;
  int width_;
  int height_;
  // Buffers no frame is in, reused by Present; shared with the frames' deleters, which may run after
  // the surface has gone.
  struct SpareBuffers {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> buffers;
  };
  struct SpareFrame;
  std::unique_ptr<std::vector<std::uint8_t>> TakeSpare();
  // Makes `frame` the latest and tells the listener when no notice is pending.
  void Publish(SharedPreviewFrame frame);

  std::shared_ptr<SpareBuffers> spares_ = std::make_shared<SpareBuffers>();
  SharedPreviewFrame latest_;
  std::uint64_t frames_ = 0;
  std::uint64_t framesOnWindow_ = 0;
  std::uintptr_t window_ = 0;
  bool windowChanged_ = false;
  bool noticePending_ = false;

  std::mutex listenerMutex_;  // held while the listener runs or changes; never with mutex_ held
  std::function<void()> listener_;
};

}  // namespace torvel
