// SPDX-License-Identifier: LGPL-2.1-or-later
// CardCapture: the capture of one open card — its video and audio graphs, where their media goes
// (the preview surface and the callbacks an open hands over), and the format the video graph runs
// in. MyUVCControl holds one and forwards StartCapture, StopCapture and the graph accessors to it.
//
// Threads: the owner's rules for Open, StartCapture and StopCapture (my_uvc_control.h); the graphs'
// own rules are in graph.h. The callbacks are called on the media engine's streaming threads.
#pragma once

#include <cstdint>
#include <functional>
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
// then the card's own USB device), without building or running a graph.
FoundCaptureDevices FindCaptureDevices(Platform& platform, const CapturedCard& card, int instanceIndex);

class CardCapture {
 public:
  explicit CardCapture(Platform& platform);
  CardCapture(const CardCapture&) = delete;
  CardCapture& operator=(const CardCapture&) = delete;

  // Takes what an open hands over: a preview or callback left null keeps the one held; silent audio,
  // once asked for, stays.
  void AdoptOutputs(const CaptureOutputs& outputs);
  // Builds and runs both graphs for the instanceIndex-th card of the model; 1 when the video side
  // runs, 0 without a card (negative ids) or when the video side fails.
  int Start(const CapturedCard& card, int instanceIndex);
  // Interlace flags of the video capture's first capability (0 = progressive); 0 without capture.
  int GetVideoInterlaceFlags(int& flags);
  // Stops both graphs, then closes the video graph and the audio graph.
  void Stop();

  CAnalogDeviceVideoGraph& VideoGraph() { return videoGraph; }
  CAnalogDeviceAudioGraph& AudioGraph() { return audioGraph; }
  double VideoFrameRate() const { return videoFrameRate; }

 private:
  // The model's flags as the last start found them.
  std::int32_t brandedFilterNameModel = 0;
  std::int32_t procAmpDefaultsModel = 0;
  PreviewSurface* previewWindow = nullptr;
  SampleCallback videoSampleCallback = nullptr;
  void* videoCallbackContext = nullptr;
  SampleCallback audioSampleCallback = nullptr;
  void* audioCallbackContext = nullptr;
  // The format the video graph runs in, as its capture reported it.
  std::uint32_t videoSubtype = 0x32595559;  // "YUY2"
  std::int32_t videoWidth = 1920;
  std::int32_t videoHeight = 1080;
  std::uint32_t videoBitCount = 16;
  double videoFrameRate = 29.97;
  CAnalogDeviceVideoGraph videoGraph;
  CAnalogDeviceAudioGraph audioGraph;
  Platform& platform_;
};

}  // namespace torvel
