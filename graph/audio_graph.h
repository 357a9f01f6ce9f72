// SPDX-License-Identifier: LGPL-2.1-or-later
// CAnalogDeviceAudioGraph: the audio graph of one open device. The audio source is found by name
// (the device's wave-in name, then a fixed list of known audio capture names), or as the audio
// device of the card's own USB device. With an owner the audio plays on the sound output and every
// buffer passes the sample grabber first:
//
//   source → stream config (capsfilter) → Sample Format → Sample Grabber → Audio Renderer
//
// The stream config holds the device's own capture format (S16LE, S24_32LE, S32LE, F32LE, …); the
// sample format converts to interleaved S16LE stereo, the form the audio callback reads. Without an
// owner nothing is connected and no audio flows. The sound output is autoaudiosink, or a fakesink
// when the front end asks for silent output. Create leaves the graph stopped.
//
// Threads: all operations run on the owner's thread; buffers reach the callback on a streaming
// thread, events the observer on the graph's event thread (graph.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graph/graph.h"
#include "graph/gst_types.h"
#include "graph/preview_surface.h"
#include "graph/sample_callback.h"
#include "graph/sample_grabber.h"

namespace torvel {

// The name searched first for `name` and `index`: `name` cut before ", Analog WaveIn", then
// ", Analog WaveIn (#NN)" with NN = index + 1 (two digits at least); at most 255 characters. A name
// containing "Common Analog Audio Capture" is searched unchanged.
std::wstring AudioWaveInName(std::wstring_view name, int index);

class CAnalogDeviceAudioGraph : public CGraph {
 public:
  explicit CAnalogDeviceAudioGraph(MediaDevices* devices) : CGraph(devices) {}
  ~CAnalogDeviceAudioGraph() override;

  // Plays into a fakesink instead of the sound output (set before Create).
  void SetSilentOutput(bool silent) { silent_ = silent; }

  // Opens the audio device named (exactly) by the wave-in name of `name` for `index` (whose number
  // picks the card), else the `index`-th device of a known audio capture name. `name` may be cut in
  // place. With `owner` the chain is connected and the audio played; `callback` (may be null) gets
  // every buffer with `param`. False on any failing step (traced); whatever was built stays for Close.
  bool Create(int index, std::wstring& name, PreviewSurface* owner, SampleCallback callback, void* param);
  // The device search of Create alone, building nothing: the card's numbered wave-in, else a known
  // audio name. `filter` (may be null) gets the source element held, `matched` the device's name.
  bool FindCapture(int index, std::wstring& name, GstElement** filter, std::string* matched);

  // Create for the audio device of the USB device `usbDevice` (MediaDevice::usbDevice), whatever
  // name it announces. For a card whose names no rule knows.
  bool CreateOnUsbDevice(int index, std::string_view usbDevice, PreviewSurface* owner, SampleCallback callback,
                         void* param);

  // Stops the graph (before the callback is cleared) and empties it. Safe when closed.
  void Close(bool trace);

  // The current format; each output may be null. False without a stream config or format.
  bool GetFormat(std::uint32_t* samplesPerSecond, std::uint16_t* channels, std::uint16_t* bitsPerSample);

  // Stops, requests the format, reconnects the chain and returns the graph to its earlier state. The
  // current sample format is kept when it has `bitsPerSample` bits (F32LE stays float); another
  // width asks for the signed integer format of that width.
  bool SetFormat(std::uint16_t channels, std::uint16_t bitsPerSample, std::uint32_t samplesPerSecond);

  int deviceIndex() const { return deviceIndex_; }
  bool hasDevice() const { return capture_ != nullptr; }  // Create found an audio capture device

 private:
  bool Build(const std::string& matched, int index, PreviewSurface* owner, SampleCallback callback, void* param);
  bool AddGrabberAndRenderer(PreviewSurface* owner);
  bool AddSampleFormat();
  GstCaps* CurrentCaps();
  GstElement* Output() const { return sampleFormat_ != nullptr ? sampleFormat_ : streamConfig_; }

  GstElement* capture_ = nullptr;
  GstElement* streamConfig_ = nullptr;
  GstElement* sampleFormat_ = nullptr;  // behind the stream config while there is a grabber
  GstElement* grabberFilter_ = nullptr;
  GstElement* renderer_ = nullptr;
  bool grabberControl_ = false;
  bool silent_ = false;
  int deviceIndex_ = 0;
  CSampleGrabber sampleGrabber_;
};

}  // namespace torvel
