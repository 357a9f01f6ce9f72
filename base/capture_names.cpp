// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/capture_names.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/product_ids.h"

namespace torvel {
namespace {

using namespace ids;

struct Model {
  int vendorId;
  std::vector<int> productIds;
  bool Matches(int vendor, int product) const {
    return vendor == vendorId && std::find(productIds.begin(), productIds.end(), product) != productIds.end();
  }
};

// A rule names the models it covers (any of the listed) and the name they get.
struct NameRule {
  std::vector<Model> models;
  const char* name;
  bool Matches(int vendor, int product) const {
    return std::any_of(models.begin(), models.end(), [&](const Model& m) { return m.Matches(vendor, product); });
  }
};

const std::vector<Model> kBrandedModels = {
    {VID_C, {PID_C01, PID_C02, PID_C03, PID_C04, PID_C05, PID_C06, PID_C07, PID_C08}},
    {VID_A, {PID_A06}},
    {VID_G, {PID_G01}},
};

// Later rules replace earlier results.
const std::vector<NameRule> kVideoRules = {
    {{{VID_C, {PID_C05, PID_C02}}}, "Kavren Brisk 310 Video Capture"},
    {{{VID_C, {PID_C07, PID_C08}}}, "Kavren Quillmesh Video Ingest"},
    {{{VID_A, {PID_A16}}}, "USB3.0 HD VIDEO CARD"},
    {{{VID_A, {PID_A12}}}, "QTX415 4KHDMI USB, Video Capture"},
    {{{VID_G, {PID_G01}}, {VID_I, {PID_I01}}}, "VR2210 USB, Video Capture"},
    {{{VID_A, {PID_A05}}}, "Tindle Video Capture"},
};

const std::vector<NameRule> kAudioRules = {
    {{{VID_F, {PID_F01, PID_F02, PID_F03}}}, "VR2210 USB, Audio Capture 4K"},
    {{{VID_A, {PID_A12}}}, "QTX415 4KHDMI USB, Audio Capture"},
    {{{VID_A, {PID_A23, PID_A15}}}, "Varunu HDMI para USB 4K Audio Capture"},
    {{{VID_C, {PID_C05, PID_C02}}}, "Kavren Brisk 310 Video Capture"},
    {{{VID_C, {PID_C07, PID_C08}}}, "Kavren Quillmesh Audio Ingest"},
    {{{VID_A, {PID_A16}}}, "USB3.0 HD VIDEO CARD"},
};

// Video names whose audio device has a name of its own.
struct AudioForVideo {
  const char* video;
  const char* audio;
};
const AudioForVideo kAudioByVideoName[] = {
    {"Kavren Video Capture", "Kavren Audio Capture"},
    {"VR2210 USB, Video Capture", "VR2210 USB, Audio"},
};

}  // namespace

CaptureModelFlags CaptureFlagsOf(int vendorId, int productId) {
  CaptureModelFlags flags;
  flags.brandedFilterName = std::any_of(kBrandedModels.begin(), kBrandedModels.end(),
                                        [&](const Model& m) { return m.Matches(vendorId, productId); });
  flags.procAmpDefaults = vendorId == VID_I && productId == PID_I01;
  return flags;
}

std::string VideoCaptureName(int vendorId, int productId, const std::string& deviceName, CaptureModelFlags flags) {
  std::string name = flags.brandedFilterName ? "Kavren Video Capture" : deviceName;
  for (const NameRule& rule : kVideoRules) {
    if (rule.Matches(vendorId, productId)) name = rule.name;
  }
  return name;
}

// The first rule that applies names the audio device; without one it shares the video name.
std::string AudioCaptureName(int vendorId, int productId, const std::string& videoName) {
  for (const AudioForVideo& pair : kAudioByVideoName) {
    if (videoName == pair.video) return pair.audio;
  }
  for (const NameRule& rule : kAudioRules) {
    if (rule.Matches(vendorId, productId)) return rule.name;
  }
  return videoName;
}

std::string WaveInDeviceName(const std::string& functionName, int instance) {
  char number[16];
  std::snprintf(number, sizeof(number), "%02d", instance + 1);
  return functionName + ", Analog WaveIn (#" + number + ")";
}

}  // namespace torvel
