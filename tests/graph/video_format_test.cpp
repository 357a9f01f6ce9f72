// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/video_format.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(VideoFormatTest, FrameRatesAreTruncatedToThreeDecimalsOfTheFrameTime) {
  struct Case {
    std::int64_t avgTimePerFrame;
    double rate;
  };
  const Case cases[] = {
      {333'667, 29.970}, {333'666, 29.970}, {166'833, 59.940}, {166'667, 59.999}, {166'666, 60.000},
      {400'000, 25.000}, {1, 10'000'000.0}, {0, 0.0},          {-333'667, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FrameRateOf(c.avgTimePerFrame), c.rate) << c.avgTimePerFrame;
}

TEST(VideoFormatTest, FrameTimesComeFromTheFractionTruncated) {
  EXPECT_EQ(AvgTimePerFrameOf(30000, 1001), 333'666);
  EXPECT_EQ(AvgTimePerFrameOf(60000, 1001), 166'833);
  EXPECT_EQ(AvgTimePerFrameOf(30, 1), 333'333);
  EXPECT_EQ(AvgTimePerFrameOf(0, 1), 0);
  EXPECT_DOUBLE_EQ(FrameRateOf(AvgTimePerFrameOf(30000, 1001)), 29.970);
}

TEST(VideoFormatTest, CapsReadAsFourccSizeBitsAndRate) {
  struct Case {
    const char* caps;
    std::uint32_t fourcc;
    std::uint32_t bits;
    double rate;
  };
  const Case cases[] = {
      {"video/x-raw,format=YUY2,width=1920,height=1080,framerate=30000/1001", GST_MAKE_FOURCC('Y', 'U', 'Y', '2'), 16,
       29.970},
      {"video/x-raw,format=NV12,width=1920,height=1080,framerate=60/1", GST_MAKE_FOURCC('N', 'V', '1', '2'), 12, 60.0},
      {"video/x-raw,format=BGRx,width=1920,height=1080,framerate=60000/1001", 0, 32, 59.940},
      {"image/jpeg,width=1920,height=1080,framerate=25/1", GST_MAKE_FOURCC('M', 'J', 'P', 'G'), 24, 25.0},
  };
  for (const Case& c : cases) {
    GstCaps* caps = gst_caps_from_string(c.caps);
    VideoFormat format;
    ASSERT_TRUE(FirstVideoFormat(caps, &format)) << c.caps;
    EXPECT_EQ(format.fourcc, c.fourcc) << c.caps;
    EXPECT_EQ(format.width, 1920);
    EXPECT_EQ(format.height, 1080);
    EXPECT_EQ(format.bitCount, c.bits) << c.caps;
    EXPECT_DOUBLE_EQ(format.frameRate, c.rate) << c.caps;
    // And back: the same caps are asked for, with the offered fraction for the rounded rate.
    GstCaps* asked = CapsForVideoFormat(format, caps);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(gst_caps_is_equal(asked, caps)) << gst_caps_to_string(asked);
    gst_caps_unref(asked);
    gst_caps_unref(caps);
  }
}

TEST(VideoFormatTest, RangesSettleOnYuy2Vga30AndEmptyCapsOfferNothing) {
  GstCaps* ranges =
      gst_caps_from_string("video/x-raw,format={I420,YUY2},width=[1,4096],height=[1,2160],framerate=[0/1,120/1]");
  VideoFormat format;
  ASSERT_TRUE(FirstVideoFormat(ranges, &format));
  EXPECT_EQ(format.fourcc, GST_MAKE_FOURCC('Y', 'U', 'Y', '2'));
  EXPECT_EQ(format.width, 640);
  EXPECT_EQ(format.height, 480);
  EXPECT_DOUBLE_EQ(format.frameRate, 30.0);
  gst_caps_unref(ranges);

  GstCaps* empty = gst_caps_new_empty();
  EXPECT_FALSE(FirstVideoFormat(empty, &format));
  gst_caps_unref(empty);
  EXPECT_EQ(CapsForVideoFormat({GST_MAKE_FOURCC('Z', 'Z', 'Z', 'Z'), 1, 1, 16, 30.0}, nullptr), nullptr);
}

}  // namespace
}  // namespace torvel
