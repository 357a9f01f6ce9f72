// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/capture_names.h"

#include <gtest/gtest.h>

#include "base/product_ids.h"

namespace torvel {
namespace {

using namespace ids;

TEST(CaptureNames, ModelRulesNameVideoThenAudio) {
  struct Case {
    int vendor, product;
    std::string video, audio;
  } cases[] = {
      {VID_C, PID_C05, "Kavren Brisk 310 Video Capture", "Kavren Brisk 310 Video Capture"},
      {VID_C, PID_C08, "Kavren Quillmesh Video Ingest", "Kavren Quillmesh Audio Ingest"},
      {VID_C, PID_C01, "Kavren Video Capture", "Kavren Audio Capture"},  // branded, no rule of its own
      {VID_G, PID_G01, "VR2210 USB, Video Capture", "VR2210 USB, Audio"},
      {VID_A, PID_A16, "USB3.0 HD VIDEO CARD", "USB3.0 HD VIDEO CARD"},
      {VID_A, PID_A12, "QTX415 4KHDMI USB, Video Capture", "QTX415 4KHDMI USB, Audio Capture"},
      {VID_F, PID_F01, "Card Name", "VR2210 USB, Audio Capture 4K"},
      {VID_A, PID_A23, "Card Name", "Varunu HDMI para USB 4K Audio Capture"},
      {VID_A, PID_A24, "Card Name", "Card Name"},  // no rule: the device name for both
  };
  for (const Case& c : cases) {
    std::string video = VideoCaptureName(c.vendor, c.product, "Card Name", CaptureFlagsOf(c.vendor, c.product));
    EXPECT_EQ(video, c.video) << std::hex << c.product;
    EXPECT_EQ(AudioCaptureName(c.vendor, c.product, video), c.audio) << std::hex << c.product;
  }
}

TEST(CaptureNames, FlagsOnlyForTheirModels) {
  EXPECT_TRUE(CaptureFlagsOf(VID_C, PID_C03).brandedFilterName);
  EXPECT_TRUE(CaptureFlagsOf(VID_A, PID_A06).brandedFilterName);
  EXPECT_FALSE(CaptureFlagsOf(VID_A, PID_A06).procAmpDefaults);
  EXPECT_TRUE(CaptureFlagsOf(VID_I, PID_I01).procAmpDefaults);
  EXPECT_FALSE(CaptureFlagsOf(VID_I, PID_I01).brandedFilterName);
  EXPECT_FALSE(CaptureFlagsOf(VID_F, PID_F01).brandedFilterName);
  // A fallback name found for the video device decides the audio name too.
  EXPECT_EQ(AudioCaptureName(VID_A, PID_A24, kVideoFallbackName), kVideoFallbackName);
}

}  // namespace
}  // namespace torvel
