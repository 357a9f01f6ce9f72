// SPDX-License-Identifier: LGPL-2.1-or-later
// CardCapture: the capture of one open card — its video and audio graphs, where their media goes
// (the preview surface and the callbacks an open hands over), and the format the video graph runs
// in. MyUVCControl holds one, made when it is first needed, and forwards StartCapture, StopCapture and
// the graph accessors to it.
//
// Threads: the owner's rules for Open, StartCapture and StopCapture (my_uvc_control.h); the graphs'
// own rules are in graph.h. The callbacks are called on the media engine's streaming threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graph/audio_graph.h"
#include "graph/preview_surface.h"
#include "graph/sample_callback.h"
#include "graph/video_graph.h"
#include "platform/platform.h"

namespace torvel {

// Where the captured media goes. Null members leave the ones already held in place.
struct CaptureOutputs {
  PreviewSurface* preview = nullptr;
  SampleCallback videoCallback = nullptr;
  void* videoContext = nullptr;
  SampleCallback audioCallback = nullptr;
  void* audioContext = nullptr;
  bool silentAudio = false;  // the audio graph measures its samples but plays them nowhere
};

// The card a capture starts for, as its control object knows it.
struct CapturedCard {
  std::int32_t vendorId = -1;
  std::int32_t productId = -1;
  std::string deviceName;  // the name the open gave the card (its HID product string)
  std::string hidPath;     // the first HID interface (empty: none); its USB device holds the capture functions
  // Reads the controller's version block into destination[0…count-1]; false when it could not.
  std::function<bool(std::uint8_t* destination, int count)> readVersion;
};

// The capture devices a capture start would take for a card, by their names; empty: none found.
struct FoundCaptureDevices {
  std::string video;
  std::string audio;
};

// What CardCapture::Start would find for the instanceIndex-th card of its model (the model's names,
// then the card's own USB device), without building or running a graph. Loads the media module.
FoundCaptureDevices FindCaptureDevices(Platform& platform, const CapturedCard& card, int instanceIndex);

// The capture of one card. Made by CreateCardCapture in the media module (graph_capture.h), so that a
// control object that never captures does not load the media engine.
class CardCapture {
 public:
  virtual ~CardCapture() = default;

  // Takes what an open hands over: a preview or callback left null keeps the one held; silent audio,
  // once asked for, stays.
  virtual void AdoptOutputs(const CaptureOutputs& outputs) = 0;
  // Builds and runs both graphs for the instanceIndex-th card of the model; 1 when the video side
  // runs, 0 without a card (negative ids) or when the video side fails.
  virtual int Start(const CapturedCard& card, int instanceIndex) = 0;
  // Interlace flags of the video capture's first capability (0 = progressive); 0 without capture.
  virtual int GetVideoInterlaceFlags(int& flags) = 0;
  // Stops both graphs, then closes the video graph and the audio graph.
  virtual void Stop() = 0;

  virtual CAnalogDeviceVideoGraph& VideoGraph() = 0;
  virtual CAnalogDeviceAudioGraph& AudioGraph() = 0;
  virtual double VideoFrameRate() const = 0;
  // The audio capture's sample rate, 0 when the card has no audio device or it gave no format.
  virtual std::uint32_t AudioSampleRate() = 0;
};

// A new capture for a card on `platform` (which must outlive it), made by the media module.
std::unique_ptr<CardCapture> CreateCardCapture(Platform& platform);

}  // namespace torvel
