// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/sample_meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/backends/virtual_clock.h"

namespace torvel {
namespace {

// Interleaved S16 stereo bytes of `frames` frames holding the same left and right sample.
std::vector<std::uint8_t> Stereo(int frames, std::int16_t left, std::int16_t right) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * 4);
  for (int frame = 0; frame < frames; ++frame) {
    std::int16_t pair[2] = {left, right};
    std::memcpy(bytes.data() + frame * 4, pair, sizeof(pair));
  }
  return bytes;
}

std::int32_t Feed(AudioLevels& levels, std::vector<std::uint8_t> bytes) {
  return AudioLevels::Callback(0.0, bytes.data(), static_cast<std::int32_t>(bytes.size()), 1, 0, &levels);
}

TEST(AudioLevelsTest, ReadsEachChannelAsDecibelsOfFullScale) {
  struct Case {
    std::int16_t left, right;
    double leftDb, rightDb;
  };
  const Case cases[] = {
      {16384, 0, -6.0206, kSilenceLevelDb},  // half scale left, right silent
      {-32768, 32767, 0.0, -0.000265},       // full scale either sign
      {-16384, 1, -6.0206, -90.309},
  };
  for (const Case& c : cases) {
    AudioLevels levels;
    EXPECT_EQ(Feed(levels, Stereo(480, c.left, c.right)), 1);
    EXPECT_NEAR(levels.left, c.leftDb, 1e-3) << c.left;
    EXPECT_NEAR(levels.right, c.rightDb, 1e-3) << c.right;
  }
}

TEST(AudioLevelsTest, AveragesAbsoluteValuesAndIgnoresAPartialFrame) {
  AudioLevels levels;
  std::vector<std::uint8_t> bytes = Stereo(1, 16384, -16384);
  std::vector<std::uint8_t> second = Stereo(1, -16384, 0);
  bytes.insert(bytes.end(), second.begin(), second.end());
  bytes.push_back(0x7F);  // a stray byte past the last whole frame
  Feed(levels, bytes);
  EXPECT_NEAR(levels.left, -6.0206, 1e-3);
  EXPECT_NEAR(levels.right, -12.0412, 1e-3);  // mean of 16384 and 0

  AudioLevels untouched;
  EXPECT_EQ(Feed(untouched, {0x01, 0x02, 0x03}), 1);  // not one whole frame
  EXPECT_EQ(untouched.left, 0.0);
  EXPECT_TRUE(std::isfinite(LevelDb(0.0)));
}

TEST(FrameCounterTest, CountsOnlyWhileCountingAndRatesOverWholeSeconds) {
  sim::VirtualClock clock;
  FrameCounter counter(clock);
  EXPECT_EQ(FrameCounter::Callback(0.0, nullptr, 0, 1, 0, &counter), 1);
  EXPECT_EQ(counter.count(), 0u);

  counter.SetCounting(true);
  clock.Advance(std::chrono::milliseconds(5000));  // before the first frame: not counted in the rate
  for (int frame = 0; frame < 150; ++frame) FrameCounter::Callback(0.0, nullptr, 0, 1, 0, &counter);
  EXPECT_EQ(counter.count(), 150u);
  EXPECT_EQ(counter.Rate(), 150.0);  // under a second: divided by 1
  clock.Advance(std::chrono::milliseconds(2999));
  EXPECT_EQ(counter.Rate(), 75.0);  // two whole seconds

  counter.Reset();
  EXPECT_EQ(counter.count(), 0u);
  FrameCounter::Callback(0.0, nullptr, 0, 1, 0, &counter);
  EXPECT_EQ(counter.Rate(), 1.0);  // the first frame after a reset starts the measurement again
}

}  // namespace
}  // namespace torvel
