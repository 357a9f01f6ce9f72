// SPDX-License-Identifier: LGPL-2.1-or-later
// The media module's entries served from the program itself, for programs that link the media code
// (tests and benchmarks that drive the graphs or the test sources directly): linking this object makes
// MediaModuleEntry answer from here, so the module is never loaded beside a second copy of its code.
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/capture/card_capture.h"
#include "graph/frame_picture.h"
#include "platform/media_module.h"

namespace torvel::sim {
class BusConnection;
}

TORVEL_MEDIA_ENTRY bool torvel_media_element_available(const std::string& factory);
TORVEL_MEDIA_ENTRY torvel::MediaDevices* torvel_media_linux_devices();
TORVEL_MEDIA_ENTRY torvel::MediaDevices* torvel_media_sim_devices(const std::shared_ptr<torvel::sim::BusConnection>&);
TORVEL_MEDIA_ENTRY bool torvel_media_encode_frame(const torvel::VideoFormat& format,
                                                  std::span<const std::uint8_t> frame, torvel::PictureKind kind,
                                                  std::vector<std::uint8_t>* picture, std::string* error);
TORVEL_MEDIA_ENTRY torvel::CardCapture* torvel_media_card_capture(torvel::Platform& platform);
TORVEL_MEDIA_ENTRY void torvel_media_find_capture_devices(torvel::Platform& platform, const torvel::CapturedCard& card,
                                                          int instanceIndex, torvel::FoundCaptureDevices& found);

namespace torvel {
namespace {

struct LinkedEntry {
  const char* name;
  void* address;
};

void* Entry(auto* function) { return reinterpret_cast<void*>(function); }

void* LookUp(const char* name) {
  static const LinkedEntry kEntries[] = {
      {"torvel_media_element_available", Entry(&torvel_media_element_available)},
      {"torvel_media_linux_devices", Entry(&torvel_media_linux_devices)},
      {"torvel_media_sim_devices", Entry(&torvel_media_sim_devices)},
      {"torvel_media_encode_frame", Entry(&torvel_media_encode_frame)},
      {"torvel_media_card_capture", Entry(&torvel_media_card_capture)},
      {"torvel_media_find_capture_devices", Entry(&torvel_media_find_capture_devices)},
  };
  for (const LinkedEntry& entry : kEntries) {
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  }
  return nullptr;
}

// Before main: no entry can have been asked for yet.
const bool kLinked = (UseLinkedMediaEntries(&LookUp), true);

}  // namespace
}  // namespace torvel
