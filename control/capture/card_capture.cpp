// SPDX-License-Identifier: LGPL-2.1-or-later
// GraphCapture's state and teardown; the start sequence is in capture_start.cpp.
#include "control/capture/graph_capture.h"

namespace torvel {

GraphCapture::GraphCapture(Platform& platform)
    : videoGraph(platform.mediaDevices.get()), audioGraph(platform.mediaDevices.get()), platform_(platform) {}

void GraphCapture::AdoptOutputs(const CaptureOutputs& outputs) {
  if (outputs.preview != nullptr) previewWindow = outputs.preview;
  if (outputs.videoCallback != nullptr) {
    videoSampleCallback = outputs.videoCallback;
    videoCallbackContext = outputs.videoContext;
  }
  if (outputs.audioCallback != nullptr) {
    audioSampleCallback = outputs.audioCallback;
    audioCallbackContext = outputs.audioContext;
  }
  if (outputs.silentAudio) audioGraph.SetSilentOutput(true);
}

std::uint32_t GraphCapture::AudioSampleRate() {
  std::uint32_t rate = 0;
  if (!audioGraph.hasDevice() || !audioGraph.GetFormat(&rate, nullptr, nullptr)) return 0;
  return rate;
}

int GraphCapture::GetVideoInterlaceFlags(int& flags) {
  std::uint32_t interlace = 0;
  if (!videoGraph.GetCapsFormat(nullptr, nullptr, nullptr, nullptr, nullptr, &interlace)) return 0;
  flags = static_cast<int>(interlace);
  return 1;
}

// Both graphs stop before either is closed, so no callback runs while the other is torn down.
void GraphCapture::Stop() {
  videoGraph.Stop();
  audioGraph.Stop();
  videoGraph.Close(true);
  audioGraph.Close(true);
}

}  // namespace torvel
