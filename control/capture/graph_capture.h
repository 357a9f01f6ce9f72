// SPDX-License-Identifier: LGPL-2.1-or-later
// GraphCapture: CardCapture on the capture graphs, as the media module makes it (card_capture.h).
#pragma once

#include <cstdint>

#include "control/capture/card_capture.h"

namespace torvel {

// FindCaptureDevices as the media module runs it.
FoundCaptureDevices FindGraphCaptureDevices(Platform& platform, const CapturedCard& card, int instanceIndex);

class GraphCapture : public CardCapture {
 public:
  explicit GraphCapture(Platform& platform);
  GraphCapture(const GraphCapture&) = delete;
  GraphCapture& operator=(const GraphCapture&) = delete;

  void AdoptOutputs(const CaptureOutputs& outputs) override;
  int Start(const CapturedCard& card, int instanceIndex) override;
  int GetVideoInterlaceFlags(int& flags) override;
  void Stop() override;

  CAnalogDeviceVideoGraph& VideoGraph() override { return videoGraph; }
  CAnalogDeviceAudioGraph& AudioGraph() override { return audioGraph; }
  double VideoFrameRate() const override { return videoFrameRate; }
  std::uint32_t AudioSampleRate() override;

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
