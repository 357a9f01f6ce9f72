// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl snapshot FILE.png|FILE.jpg: the next frame the card delivers, saved as a picture.
#include <atomic>
#include <mutex>
#include <vector>

#include "base/file_output.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "graph/frame_picture.h"
#include "platform/media_module.h"

namespace torvel::cli {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr int kMaxPolls = 500;  // five seconds for a first frame

// Keeps the first frame the video callback sees.
struct FirstFrame {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
  std::atomic<bool> taken{false};

  static std::int32_t Callback(double, std::uint8_t* data, std::int32_t length, std::int32_t, std::int32_t,
                               void* self) {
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
  if (args.size() != 1) return context.Usage("snapshot");
  const std::string& path = args[0];
  std::optional<PictureKind> kind = PictureKindOf(path);
  if (!kind) return context.Fail(kExitBadInput, path + ": the picture's name must end in .png, .jpg or .jpeg");
  context.withMedia = true;
  FirstFrame frame;
  int exitCode = kExitOk;
  OpenOptions options{{.videoCallback = &FirstFrame::Callback, .videoContext = &frame, .silentAudio = true}};
  auto control = OpenSelectedDevice(context, exitCode, options);
  if (!control) return exitCode;
  if (!control->VideoGraph().hasDevice()) return context.Fail(kExitDeviceFailed, kNoVideoDevice);
  Clock& clock = *context.platform().clock;
  for (int poll = 0; poll < kMaxPolls && !frame.taken; ++poll) clock.Sleep(kPoll);
  VideoFormat format = control->VideoGraph().format();
  control->Close();  // the stream stops; the frame is ours
  if (!frame.taken) return context.Fail(kExitDeviceFailed, "no frame arrived from the card's video capture device");
  std::vector<std::uint8_t> picture;
  std::string error;
  auto encode = MediaModuleFunction<EncodeFrameEntry>("torvel_media_encode_frame");
  if (!encode(format, frame.bytes, *kind, &picture, &error) || !WriteWholeFile(path, picture, &error)) {
    return context.Fail(kExitDeviceFailed, "cannot save the frame: " + error);
  }
  context.Print(
      "saved a " + std::to_string(format.width) + "x" + std::to_string(format.height) + " frame to " + path + "\n",
      {{"file", path}, {"width", format.width}, {"height", format.height}});
  return kExitOk;
}

}  // namespace torvel::cli
