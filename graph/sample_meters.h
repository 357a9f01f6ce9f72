// SPDX-License-Identifier: LGPL-2.1-or-later
// The two sample callbacks the front ends hand to the capture graphs: a frame counter for the
// measured frame rate and the audio level meter. Both run on streaming threads, once per sample:
// no allocation, no blocking, one pass over the data. They only write atomics that the front end's
// timers read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "graph/sample_callback.h"
#include "platform/clock.h"

namespace torvel {

class FrameCounter {
 public:
  explicit FrameCounter(const Clock& clock) : clock_(clock) {}

  // Counting happens only while enabled (the front end enables it for the models it measures).
  void SetCounting(bool counting) { counting_ = counting; }
  // Back to no frames counted (at every open).
  void Reset() { count_ = 0; }

  std::uint32_t count() const { return count_; }
  // Frames per second since the first counted frame: count ÷ whole seconds elapsed (at least 1).
  double Rate() const;

  // The frame callback; the parameter is the FrameCounter. Returns 1 (never blanks).
  static std::int32_t Callback(double sampleTime, std::uint8_t* data, std::int32_t length, std::int32_t one,
                               std::int32_t zero, void* counter);

 private:
  void Count();

  const Clock& clock_;
  std::atomic<bool> counting_{false};
  std::atomic<std::uint32_t> count_{0};
  std::atomic<std::int64_t> firstFrameMs_{0};  // clock_.Now() of the first counted frame
};

// Counts delivered frames and the ones missing between them, from the gaps in the sample times.
struct FrameDelivery {
  std::atomic<std::uint64_t> delivered{0};
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<double> lastTime{-1.0};
  std::atomic<double> frameInterval{0.0};  // seconds; 0 until known (no gaps are counted before)

  // The frame callback; the parameter is the FrameDelivery. Returns 1 (never blanks).
  static std::int32_t Callback(double sampleTime, std::uint8_t* data, std::int32_t length, std::int32_t one,
                               std::int32_t zero, void* delivery);
};

// Level of silence: what a buffer of zeros reads (instead of minus infinity).
inline constexpr double kSilenceLevelDb = -144.0;

struct AudioLevels {
  std::atomic<double> left{0.0};  // dB relative to full scale
  std::atomic<double> right{0.0};

  // The audio callback; the parameter is the AudioLevels. Reads interleaved S16 stereo frames and
  // stores 20 × log10(mean absolute value ÷ 32768) per channel. Returns 1 (never blanks).
  static std::int32_t Callback(double sampleTime, std::uint8_t* data, std::int32_t length, std::int32_t one,
                               std::int32_t zero, void* levels);
};

// 20 × log10(meanAbsolute ÷ 32768), kSilenceLevelDb for silence and anything quieter.
double LevelDb(double meanAbsolute);

}  // namespace torvel
