// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl watch: the card's live signal as the panel sees it — signal status, the frame rate actually
// delivered, dropped frames and the two audio level meters — once a second. A capture that breaks (the
// card lost while streaming) ends the watch with the reason the graph reported.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

#include "cli/card_selection.h"
#include "cli/commands.h"
#include "control/device_status.h"
#include "graph/sample_meters.h"

namespace torvel::cli {
namespace {

constexpr auto kInterval = std::chrono::seconds(1);

// "L  -12.3 dBFS [########------------]"
std::string Meter(const char* side, double db) {
  int filled = std::clamp(static_cast<int>(std::lround((db + 60.0) / 3.0)), 0, 20);
  char text[96];
  std::snprintf(text, sizeof(text), "%s %6.1f dBFS [%s%s]", side, db,
                std::string(static_cast<std::size_t>(filled), '#').c_str(),
                std::string(static_cast<std::size_t>(20 - filled), '-').c_str());
  return text;
}

// The first error or end of stream of either capture graph; the graphs report on their event threads.
class CaptureLoss {
 public:
  GraphEventObserver Observer() {
    return [this](const GraphEvent& event) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!reason_) reason_ = event.reason.reason();
    };
  }
  std::optional<std::string> reason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reason_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> reason_;
};

}  // namespace

int RunWatch(Context& context, Args args) {
  int seconds = 10;
  if (args.size() == 2 && args[0] == "--seconds") {
    std::optional<int> value = ParseDecimal(args[1]);
    if (!value || *value < 1 || *value > 86400) return context.Fail(kExitBadInput, "--seconds takes 1 to 86400");
    seconds = *value;
  } else if (!args.empty()) {
    return context.Usage("watch");
  }
  context.withMedia = true;
  FrameDelivery frames;
  AudioLevels levels;
  PreviewSurface surface;
  CaptureLoss loss;  // outlives the control object, whose graphs call it until they close
  int exitCode = kExitOk;
  OpenOptions options{{.preview = &surface,
                       .videoCallback = &FrameDelivery::Callback,
                       .videoContext = &frames,
                       .audioCallback = &AudioLevels::Callback,
                       .audioContext = &levels,
                       .silentAudio = true}};
  auto control = OpenSelectedDevice(context, exitCode, options);
  if (!control) return exitCode;
  if (!control->VideoGraph().hasDevice()) return context.Fail(kExitDeviceFailed, kNoVideoDevice);
  if (control->VideoFrameRate() > 0) frames.frameInterval = 1.0 / control->VideoFrameRate();

  bool audio = control->AudioGraph().hasDevice();
  control->VideoGraph().SetEventObserver(loss.Observer());
  if (audio) control->AudioGraph().SetEventObserver(loss.Observer());
  auto level = [&](const std::atomic<double>& db) {
    return audio ? nlohmann::json(db.load()) : nlohmann::json(nullptr);
  };
  Clock& clock = *context.platform().clock;
  std::uint64_t lastDelivered = frames.delivered;
  for (int second = 1; second <= seconds; ++second) {
    clock.Sleep(kInterval);
    if (std::optional<std::string> reason = loss.reason()) {
      return context.Fail(kExitDeviceFailed, "capture stopped: " + *reason);
    }
    SignalStatus signal = RefreshSignal(*control);
    std::uint64_t delivered = frames.delivered;
    std::uint64_t inSecond = delivered - lastDelivered;
    lastDelivered = delivered;
    if (context.json) {
      std::cout << nlohmann::json{{"second", second},
                                  {"signal_locked", signal.locked},
                                  {"width", signal.width},
                                  {"height", signal.height},
                                  {"interlaced", signal.interlaced},
                                  {"frame_rate", signal.exactFrameRate()},
                                  {"delivered_fps", inSecond},
                                  {"dropped_frames", frames.dropped.load()},
                                  {"audio_left_db", level(levels.left)},
                                  {"audio_right_db", level(levels.right)}}
                       .dump()
                << std::endl;
      continue;
    }
    char line[160];
    std::snprintf(line, sizeof(line), "%3ds  %s  %dx%d%c @ %.3f  delivered %3llu fps  dropped %llu", second,
                  signal.locked ? "Signal Lock" : "No Signal  ", signal.width, signal.height,
                  signal.interlaced ? 'i' : 'p', signal.exactFrameRate(), static_cast<unsigned long long>(inSecond),
                  static_cast<unsigned long long>(frames.dropped.load()));
    std::cout << line << "\n     "
              << (audio ? Meter("L", levels.left) + "   " + Meter("R", levels.right) : "no audio capture device")
              << std::endl;
  }
  if (frames.delivered == 0)
    return context.Fail(kExitDeviceFailed, "no frame arrived from the card's video capture device");
  return kExitOk;
}

}  // namespace torvel::cli
