// CAnalogDeviceAudioGraph: the audio graph of one open device. The audio source is found by name
// only (the device's wave-in name, then a fixed list of known audio capture names). With an owner
// the audio plays on the sound output and every buffer passes the sample grabber first:
//
//   source → stream config (capsfilter) → Sample Grabber → Audio Renderer
//
// Without an owner nothing is connected and no audio flows. The sound output is autoaudiosink, or a
// fakesink when the front end asks for silent output. Create leaves the graph stopped.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>

#include "control/qzuvc.h"
#include "graph/graph.h"
#include "graph/preview_surface.h"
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

  // Opens the `index`-th audio device named (exactly) by the wave-in name of `name` or by a known
  // audio capture name. `name` may be cut in place. With `owner` the chain is connected and the
  // audio played; `callback` (may be null) gets every buffer with `param`. False on any failing step
  // (traced); whatever was built stays for Close.
  bool Create(int index, std::wstring& name, PreviewSurface* owner, SampleCallback callback, void* param);

  // Stops the graph (before the callback is cleared) and empties it. Safe when closed.
  void Close(bool trace);

  // The current format; each output may be null. False without a stream config or format.
  bool GetFormat(std::uint32_t* samplesPerSecond, std::uint16_t* channels, std::uint16_t* bitsPerSample);

  // Stops, requests the format, reconnects the chain and returns the graph to its earlier state.
  bool SetFormat(std::uint16_t channels, std::uint16_t bitsPerSample, std::uint32_t samplesPerSecond);

  int deviceIndex() const { return deviceIndex_; }
  bool hasDevice() const { return capture_ != nullptr; }  // Create found an audio capture device

 private:
  bool AddGrabberAndRenderer(PreviewSurface* owner);
  GstCaps* CurrentCaps();

  GstElement* capture_ = nullptr;
  GstElement* streamConfig_ = nullptr;
  GstElement* grabberFilter_ = nullptr;
  GstElement* renderer_ = nullptr;
  bool grabberControl_ = false;
  bool silent_ = false;
  int deviceIndex_ = 0;
  CSampleGrabber sampleGrabber_;
};

}  // namespace torvel
