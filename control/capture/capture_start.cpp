// SPDX-License-Identifier: LGPL-2.1-or-later
// Capture start: the card's video and audio graphs under its model's names, and the picture
// defaults of flagged models.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>

#include "base/capture_names.h"
#include "base/product_ids.h"
#include "base/text.h"
#include "base/trace.h"
#include "control/capture/graph_capture.h"
#include "control/cards/model_rules.h"

namespace torvel {
namespace {

constexpr auto kProcAmpPause = std::chrono::milliseconds(100);
constexpr int kVersionReadLength = 6;

struct ProcAmpSetting {
  std::int32_t property;  // 0 brightness, 1 contrast, 2 hue, 3 saturation
  std::int32_t value;
};
constexpr ProcAmpSetting kFactoryPicture[] = {{0, 10}, {1, 51}, {2, 27}, {3, 7}};
constexpr ProcAmpSetting kNeutralPicture[] = {{0, 128}, {1, 128}, {2, 128}, {3, 128}};

void ApplyPictureSettings(CAnalogDeviceVideoGraph& graph, Clock& clock, std::span<const ProcAmpSetting> settings) {
  for (const ProcAmpSetting& setting : settings) {
    Trace("--------------VideoProcAmp nProperty : %08d, nValue : %08d--------------", setting.property, setting.value);
    graph.SetVideoProcAmpProperty(setting.property, setting.value);
    clock.Sleep(kProcAmpPause);
  }
}

// The USB device the card's HID interface belongs to: its capture functions hang below the same one.
std::string OwnUsbDevice(Platform& platform, const std::string& hidPath) {
  if (platform.mediaDevices == nullptr || hidPath.empty()) return {};
  return platform.mediaDevices->UsbDeviceOf(hidPath);
}

// The video capture device's search, in its order: the model's name, the fallback name, then the
// video device below the card's own USB device. `byName` and `onUsbDevice` try one step — building
// the graph, or only looking — and may rewrite `name` to the device's own, which the audio's name
// follows. One order for the capture start and for the searches doctor reports.
template <class ByName, class OnUsbDevice>
bool SearchVideo(const CapturedCard& card, CaptureModelFlags flags, std::wstring& name, ByName byName,
                 OnUsbDevice onUsbDevice) {
  name = WideText(VideoCaptureName(card.vendorId, card.productId, card.deviceName, flags));
  if (byName(name)) return true;
  name = WideText(kVideoFallbackName);
  return byName(name) || onUsbDevice(name);
}

// The audio capture device's search: the name that follows from the video's, the model's second
// name where it has one, then the audio device below the card's own USB device.
template <class ByName, class OnUsbDevice>
bool SearchAudio(const CapturedCard& card, const std::wstring& videoName, ByName byName, OnUsbDevice onUsbDevice) {
  std::wstring name =
      WideText(AudioCaptureName(card.vendorId, card.productId, NarrowText(videoName, kNarrowTextSize - 1)));
  if (byName(name)) return true;
  if (RetriesAudioUnderSecondName(card.vendorId, card.productId)) {
    name = WideText(kAudioRetryName);
    if (byName(name)) return true;
  }
  return onUsbDevice();
}

}  // namespace

int GraphCapture::Start(const CapturedCard& card, int instanceIndex) {
  const std::int32_t vendorId = card.vendorId, productId = card.productId;
  if (vendorId < 0 || productId < 0) return 0;
  CaptureModelFlags flags = CaptureFlagsOf(vendorId, productId);
  brandedFilterNameModel = flags.brandedFilterName ? 1 : 0;
  procAmpDefaultsModel = flags.procAmpDefaults ? 1 : 0;

  if (IsHdVideoCard(vendorId, productId)) {
    Trace("USB3.0 HD VIDEO CARD => nVID : %08X, nPID : %08X", vendorId, productId);
  }
  Trace("nVID : %08X, nPID : %08X", vendorId, productId);
  // Names first; a card whose devices carry names no rule knows (stored filter names) still has them
  // on its own USB device.
  std::string usbDevice = OwnUsbDevice(platform_, card.hidPath);
  std::wstring name;
  bool video = SearchVideo(
      card, flags, name,
      [&](std::wstring& tried) {
        return videoGraph.Create(tried, instanceIndex, previewWindow, videoSampleCallback, videoCallbackContext);
      },
      [&](std::wstring& tried) {
        return videoGraph.CreateOnUsbDevice(usbDevice, tried, previewWindow, videoSampleCallback, videoCallbackContext);
      });
  if (!video) {
    videoGraph.Close(true);
    return 0;
  }

  std::uint8_t version[kVersionReadLength] = {};
  if (!card.readVersion(version, kVersionReadLength)) std::fill(std::begin(version), std::end(version), 0);
  Trace("0x55, 0x02 read 6 bytes => %02x %02x %02x %02x %02x %02x ", version[0], version[1], version[2], version[3],
        version[4], version[5]);
  // Flagged models get their picture defaults: the factory values unless the version block carries
  // its markers, then neutral values in any case.
  if (flags.brandedFilterName || flags.procAmpDefaults) {
    if (version[4] != 0xAA && version[5] != 0x55) ApplyPictureSettings(videoGraph, *platform_.clock, kFactoryPicture);
    ApplyPictureSettings(videoGraph, *platform_.clock, kNeutralPicture);
  }

  if (!videoGraph.GetFormat(&videoSubtype, &videoWidth, &videoHeight, &videoBitCount, &videoFrameRate) ||
      !videoGraph.SetFormat(videoSubtype, videoWidth, videoHeight, videoBitCount, previewWindow, videoFrameRate)) {
    return 0;
  }

  SearchAudio(
      card, name,
      [&](std::wstring& tried) {
        return audioGraph.Create(instanceIndex, tried, previewWindow, audioSampleCallback, audioCallbackContext);
      },
      [&] {
        return audioGraph.CreateOnUsbDevice(instanceIndex, usbDevice, previewWindow, audioSampleCallback,
                                            audioCallbackContext);
      });
  std::uint16_t channels = 2, bits = 16;
  std::uint32_t rate = 48000;
  if (audioGraph.GetFormat(&rate, &channels, &bits)) audioGraph.SetFormat(channels, bits, rate);

  Trace("=============RUN===============");
  audioGraph.Run();
  videoGraph.Run();
  videoGraph.RefreshDisplayWindow();
  return 1;
}

// The searches of Start, in its order, without building a graph.
FoundCaptureDevices FindGraphCaptureDevices(Platform& platform, const CapturedCard& card, int instanceIndex) {
  FoundCaptureDevices found;
  if (card.vendorId < 0 || card.productId < 0) return found;
  std::string usbDevice = OwnUsbDevice(platform, card.hidPath);
  CAnalogDeviceVideoGraph video(platform.mediaDevices.get());
  std::wstring name;
  SearchVideo(
      card, CaptureFlagsOf(card.vendorId, card.productId), name,
      [&](std::wstring& tried) { return video.FindCapture(tried, instanceIndex, nullptr, &found.video); },
      [&](std::wstring& tried) {
        if (!video.FindFilterOnUsbDevice(MediaCategory::Video, usbDevice, nullptr, &found.video)) return false;
        tried = WideText(found.video);  // as CreateOnUsbDevice names it
        return true;
      });
  CAnalogDeviceAudioGraph audio(platform.mediaDevices.get());
  SearchAudio(
      card, name, [&](std::wstring& tried) { return audio.FindCapture(instanceIndex, tried, nullptr, &found.audio); },
      [&] { return audio.FindFilterOnUsbDevice(MediaCategory::Audio, usbDevice, nullptr, &found.audio); });
  return found;
}

}  // namespace torvel
