// SPDX-License-Identifier: LGPL-2.1-or-later
// CAnalogDeviceVideoGraph: the video graph of one open device. It keeps the device's video source
// streaming, hands every frame to the frame callback (through a sample grabber) when one was given,
// and shows a live preview on a PreviewSurface when one was given:
//
//   source → stream config (capsfilter) [→ SampleGrabber] [→ AVI Decompressor → Color Space Converter
//                                                              → Enhanced Video Renderer]
//
// The stream config is the source's caps query together with a capsfilter right behind the source;
// the decompressor decodes MJPEG and passes raw video through; the converter scales each frame down
// to the surface's size as it converts colour (the full frame is never converted) and mirrors; the
// renderer takes the surface's frames and hands them over, or, when the surface offers a native
// window, draws them there itself (window_renderer.h). A chain that ends before
// the renderer ends in a "Null Renderer" (fakesink), since GStreamer stops a source whose output
// goes nowhere. Create leaves the graph stopped.
//
// Threads: all operations run on the owner's thread. Frames reach the callback and the surface on a
// streaming thread; the surface pointer the renderer reads is an atomic, set while the graph is
// stopped. Events go to the observer on the graph's event thread (graph.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "graph/graph.h"
#include "graph/gst_types.h"
#include "graph/preview_surface.h"
#include "graph/sample_callback.h"
#include "graph/sample_grabber.h"
#include "graph/video_format.h"

namespace torvel {

// Name searched when the caller's name finds no video device.
inline constexpr wchar_t kFallbackVideoName[] = L"VR2210 USB";

// Interlace flags GetCapsFormat reports: 0 for progressive video.
inline constexpr std::uint32_t kInterlaceIsInterlaced = 0x1;
inline constexpr std::uint32_t kInterlaceOneFieldPerSample = 0x2;

class CAnalogDeviceVideoGraph : public CGraph {
 public:
  explicit CAnalogDeviceVideoGraph(MediaDevices* devices) : CGraph(devices) {}
  ~CAnalogDeviceVideoGraph() override;

  // Opens the `index`-th video device whose friendly name begins with `name` (at most 255
  // characters are used). When none does, `name` becomes "VR2210 USB" and that is searched instead.
  // `owner` (may be null) receives the preview; `callback` (may be null) gets every frame with
  // `param`. The chain is connected, the graph left stopped. False on any failing step (traced);
  // whatever was built stays for Close.
  bool Create(std::wstring& name, int index, PreviewSurface* owner, SampleCallback callback, void* param);
  // The device search of Create alone, building nothing: the index-th device named `name`, else one of
  // the fallback name (then `name` becomes it). `filter` (may be null) gets the source element held,
  // `matched` the device's name.
  bool FindCapture(std::wstring& name, int index, GstElement** filter, std::string* matched);

  // Create for the video device of the USB device `usbDevice` (MediaDevice::usbDevice), whatever
  // name it announces; `name` becomes that name. For a card whose names no rule knows.
  bool CreateOnUsbDevice(std::string_view usbDevice, std::wstring& name, PreviewSurface* owner, SampleCallback callback,
                         void* param);

  // Stops the graph (the stream ends before the callback is cleared) and empties it. Safe when
  // closed. `trace` writes the entry trace.
  void Close(bool trace);

  // The current format: the negotiated caps while streaming, else the requested ones, else what the
  // source offers first. Each output may be null. False without a stream config.
  bool GetFormat(std::uint32_t* fourcc, std::int32_t* width, std::int32_t* height, std::uint32_t* bitCount,
                 double* frameRate);

  // Stops, unlinks the chain, requests the format (SetFormat2), links the chain again (the preview
  // to `owner`) and returns the graph to the state it was in.
  bool SetFormat(std::uint32_t fourcc, std::int32_t width, std::int32_t height, std::uint32_t bitCount,
                 PreviewSurface* owner, double frameRate);

  // Requests the format from the stream config when the source offers anything compatible; the
  // outcome is only traced.
  void SetFormat2(std::uint32_t fourcc, std::int32_t width, std::int32_t height, std::uint32_t bitCount,
                  double frameRate);

  // The source's first capability; *interlaceFlags is 0 for progressive video. False when the
  // source offers nothing (or there is no stream config).
  bool GetCapsFormat(std::uint32_t* fourcc, std::int32_t* width, std::int32_t* height, std::uint32_t* bitCount,
                     double* frameRate, std::uint32_t* interlaceFlags);

  // Sets picture control `property` (0 brightness, 1 contrast, 2 hue, 3 saturation) through the
  // source's colour balance; does nothing (but trace) when the source has none.
  void SetVideoProcAmpProperty(std::int32_t property, std::int32_t value);

  // Fits the preview to its surface's current size at once. False without a preview. A running
  // preview also follows a resized surface by itself, from its next frame on.
  bool RefreshDisplayWindow();

  // Mirrors the preview: 0 none, 1 horizontal, 2 vertical. False without a converter.
  bool SetMirror(int mode);

  bool hasDevice() const { return capture_ != nullptr; }  // Create found a video capture device
  std::uint32_t interlaceFlags() const { return interlaceFlags_; }
  const VideoFormat& format() const { return format_; }

 private:
  bool Build(const std::string& matched, PreviewSurface* owner, SampleCallback callback, void* param);
  bool AddGrabber(SampleCallback callback, void* param);
  bool AddPreview(const PreviewSurface& owner);
  void Disconnect();
  bool Reconnect(PreviewSurface* owner);
  GstElement* Output() const { return streamConfig_ != nullptr ? streamConfig_ : capture_; }
  bool Previewed() const { return renderer_ != nullptr; }
  bool Grabbed() const { return grabberFilter_ != nullptr; }
  static void OnFrame(GstElement* sink, GstBuffer* buffer, GstPad* pad, void* graph);
  // Every frame that reaches a sink drawing on the surface's window.
  static void OnShownOnWindow(GstPad* pad, void* graph);
  // Asks the converter for frames of that size (square pixels, the picture letter-boxed in them).
  void AskForSize(int width, int height);
  // Asks for the surface's size when a frame of `width` × `height` no longer fits it.
  void FollowSurface(const PreviewSurface& surface, int width, int height);

  GstElement* capture_ = nullptr;       // the device's source
  GstElement* streamConfig_ = nullptr;  // capsfilter behind the source
  GstElement* grabberFilter_ = nullptr;
  GstElement* decompressor_ = nullptr;
  GstElement* converter_ = nullptr;
  GstElement* flip_ = nullptr;  // inside the converter; null when videoflip is missing
  GstElement* renderer_ = nullptr;
  GstElement* rendererSize_ = nullptr;             // capsfilter inside the renderer
  GstElement* terminator_ = nullptr;               // fakesink at the end of a chain without preview
  std::atomic<PreviewSurface*> surface_{nullptr};  // the preview's owner, set by SetFormat
  std::atomic<std::uint64_t> askedSize_{0};        // width << 32 | height last asked of the converter
  bool procAmp_ = false;                           // the source implements GstColorBalance
  bool onWindow_ = false;                          // the renderer draws on the surface's window
  CSampleGrabber sampleGrabber_;
  VideoFormat format_;
  std::uint32_t interlaceFlags_ = 0;
};

}  // namespace torvel
