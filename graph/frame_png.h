// Saving one captured frame as a PNG picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graph/video_format.h"

namespace torvel {

// Converts one frame of `format` (as the capture graph delivers it) and writes it to `path` as PNG.
// False with the reason in `error` when the format is not one GStreamer knows or the file cannot be
// written.
bool WriteFramePng(const std::string& path, const VideoFormat& format, std::span<const std::uint8_t> frame,
                   std::string* error);

}  // namespace torvel
