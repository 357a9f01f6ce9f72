// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/sample_meters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace torvel {

double FrameCounter::Rate() const {
  std::int64_t elapsedMs = clock_.Now().count() - firstFrameMs_.load();
  std::int64_t seconds = std::max<std::int64_t>(elapsedMs / 1000, 1);
  return static_cast<double>(count_.load()) / static_cast<double>(seconds);
}

void FrameCounter::Count() {
  if (!counting_) return;
  if (count_ == 0) firstFrameMs_ = clock_.Now().count();
  ++count_;
}

std::int32_t FrameCounter::Callback(double, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, void* counter) {
  if (counter != nullptr) static_cast<FrameCounter*>(counter)->Count();
  return 1;
}

double LevelDb(double meanAbsolute) {
  if (!(meanAbsolute > 0.0)) return kSilenceLevelDb;
  return std::max(20.0 * std::log10(meanAbsolute / 32768.0), kSilenceLevelDb);
}

std::int32_t AudioLevels::Callback(double, std::uint8_t* data, std::int32_t length, std::int32_t, std::int32_t,
                                   void* levels) {
  constexpr std::int32_t kFrameBytes = 4;  // two 16-bit samples
  if (levels == nullptr || data == nullptr || length < kFrameBytes) return 1;
  std::int32_t frames = length / kFrameBytes;
  std::int64_t sumLeft = 0;
  std::int64_t sumRight = 0;
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    std::int16_t samples[2];
    std::memcpy(samples, data + frame * kFrameBytes, sizeof(samples));
    sumLeft += std::abs(static_cast<std::int32_t>(samples[0]));
    sumRight += std::abs(static_cast<std::int32_t>(samples[1]));
  }
  auto* meter = static_cast<AudioLevels*>(levels);
  meter->left = LevelDb(static_cast<double>(sumLeft) / frames);
  meter->right = LevelDb(static_cast<double>(sumRight) / frames);
  return 1;
}

std::int32_t FrameDelivery::Callback(double sampleTime, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                     void* delivery) {
  auto& self = *static_cast<FrameDelivery*>(delivery);
  double last = self.lastTime.exchange(sampleTime);
  double interval = self.frameInterval;
  if (last >= 0 && interval > 0) {
    double missing = std::floor((sampleTime - last) / interval + 0.5) - 1;
    if (missing > 0) self.dropped += static_cast<std::uint64_t>(missing);
  }
  ++self.delivered;
  return 1;
}

}  // namespace torvel
