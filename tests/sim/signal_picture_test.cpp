// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/signal_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvel::sim {
namespace {

TEST(SignalPictureTest, CaptionNamesTheSignalTheCardSees) {
  struct Case {
    Signal signal;
    const char* caption;
  } cases[] = {
      {{}, "1920x1080p60"},
      {{.width = 1920, .height = 540, .frameRate = 60, .interlaced = true, .fractional = true}, "1920x1080i59.94"},
      {{.width = 3840, .height = 2160, .frameRate = 30, .hdcp = true}, "3840x2160p30 HDCP"},
      {{.locked = false}, "NO SIGNAL"},
  };
  for (const Case& c : cases) EXPECT_EQ(SignalCaption(c.signal), c.caption);
}

// A packed 4:2:2 picture (luma at even bytes): the caption and the bar write luma only, inside the
// picture, and the bar moves with the frame number.
TEST(SignalPictureTest, DrawingTouchesOnlyLumaInsideThePicture) {
  constexpr int kWidth = 240, kHeight = 180, kStride = kWidth * 2;
  std::vector<std::uint8_t> picture(kStride * kHeight, 128);
  LumaPlane plane{picture.data(), kWidth, kHeight, kStride, 2};
  auto luma = [&](int x, int y) { return picture[y * kStride + 2 * x]; };

  DrawCaption(plane, "1920x1080p60 ALL OF THIS DOES NOT FIT ON A SMALL PICTURE");
  EXPECT_EQ(luma(2, 2), 16);   // the box
  EXPECT_EQ(luma(0, 0), 128);  // outside it
  EXPECT_EQ(luma(5, 3), 235);  // the top row of "1"
  for (std::size_t i = 1; i < picture.size(); i += 2) ASSERT_EQ(picture[i], 128) << "chroma byte " << i;

  std::vector<std::uint8_t> before = picture;
  picture[(kHeight - 1) * kStride] = 200;
  DrawMovingBar(plane, 0);  // inverts the luma it covers: 235 + 16 - value
  EXPECT_EQ(luma(0, kHeight - 1), 51);
  EXPECT_EQ(luma(1, kHeight - 1), 123);
  EXPECT_EQ(luma(kWidth / 8, kHeight - 1), 128);
  picture = before;
  DrawMovingBar(plane, 10);  // a step of one pixel a frame on a picture this narrow
  EXPECT_EQ(luma(9, kHeight - 1), 128);
  EXPECT_EQ(luma(10, kHeight - 1), 123);
  DrawMovingBar(plane, 1000000);  // far on: still inside the picture
}

}  // namespace
}  // namespace torvel::sim
