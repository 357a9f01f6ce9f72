// torvelctl snapshot FILE.png: the next frame the card delivers, saved as a picture.
#include <atomic>
#include <mutex>
#include <vector>

#include "cli/commands.h"
#include "cli/device_session.h"
#include "graph/frame_png.h"

namespace torvel::cli {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr int kMaxPolls = 500;  // five seconds for a first frame

// Keeps the first frame the video callback sees.
struct FirstFrame {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
  std::atomic<bool> taken{false};

  static std::int32_t Callback(double, std::uint8_t* data, std::int32_t length, std::int32_t, std::int32_t, void* self) {
    auto& frame = *static_cast<FirstFrame*>(self);
    if (!frame.taken) {
      std::lock_guard lock(frame.mutex);
      frame.bytes.assign(data, data + length);
      frame.taken = true;
    }
    return 1;
  }
};

}  // namespace

int RunSnapshot(Context& context, Args args) {
  if (args.size() != 1) return context.Fail(kExitBadInput, "usage: snapshot FILE.png");
  context.withMedia = true;
  FirstFrame frame;
  int exitCode = kExitOk;
  auto control = OpenSelectedDeviceWith(context, exitCode, [&](MyUVCControl& c) {
    c.videoSampleCallback = &FirstFrame::Callback;
    c.videoCallbackContext = &frame;
    c.audioGraph.SetSilentOutput(true);
  });
  if (!control) return exitCode;
  Clock& clock = *context.platform().clock;
  for (int poll = 0; poll < kMaxPolls && !frame.taken; ++poll) clock.Sleep(kPoll);
  VideoFormat format = control->videoGraph.format();
  control->Close();  // the stream stops; the frame is ours
  if (!frame.taken) return context.Fail(kExitDeviceFailed, "no frame arrived from the card's video capture device");
  std::string error;
  if (!WriteFramePng(args[0], format, frame.bytes, &error)) return context.Fail(kExitDeviceFailed, "cannot save the frame: " + error);
  context.Print("saved a " + std::to_string(format.width) + "x" + std::to_string(format.height) + " frame to " + args[0] + "\n",
                {{"file", args[0]}, {"width", format.width}, {"height", format.height}});
  return kExitOk;
}

}  // namespace torvel::cli
