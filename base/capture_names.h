// SPDX-License-Identifier: LGPL-2.1-or-later
// Which friendly names a card's capture devices are registered under, by model: the rules the open
// applies before it looks the devices up.
#pragma once

#include <string>

namespace torvel {

struct CaptureModelFlags {
  bool brandedFilterName = false;  // the customer's video name, and the picture defaults
  bool procAmpDefaults = false;    // only the picture defaults
};

CaptureModelFlags CaptureFlagsOf(int vendorId, int productId);

// The video device's name: the device name (or the branded name), replaced by the later matching
// rules of the model table.
std::string VideoCaptureName(int vendorId, int productId, const std::string& deviceName, CaptureModelFlags flags);

// The audio device's name, starting from the video name that was found (which may be a fallback).
std::string AudioCaptureName(int vendorId, int productId, const std::string& videoName);

// The name a card's audio capture device is listed under: its function's name as a numbered wave-in,
// "<name>, Analog WaveIn (#NN)", NN counting the devices of that name from 01 in list order.
std::string WaveInDeviceName(const std::string& functionName, int instance);

// The names tried when the first lookup finds nothing.
inline constexpr char kVideoFallbackName[] = "Fleet Grabber ZX40";
inline constexpr char kAudioRetryName[] = "Audio Capture";  // VID_C with PID_C08 only

}  // namespace torvel
