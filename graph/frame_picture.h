// SPDX-License-Identifier: LGPL-2.1-or-later
// Encoding one captured frame as the bytes of a picture file (PNG or JPEG).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/video_format.h"

namespace torvel {

enum class PictureKind { Png, Jpeg };

// The kind a file name asks for by its extension: ".png", ".jpg" or ".jpeg", in any case, after a
// name of at least one character; nullopt for any other name.
std::optional<PictureKind> PictureKindOf(std::string_view path);

// Converts one frame of `format` (as the capture graph delivers it) and encodes it as `kind`. False
// with the reason in `error` when the format is not one GStreamer knows or the encoder fails.
bool EncodeFrame(const VideoFormat& format, std::span<const std::uint8_t> frame, PictureKind kind,
                 std::vector<std::uint8_t>* picture, std::string* error);
// EncodeFrame as the media module exports it (torvel_media_encode_frame), for code outside the module.
using EncodeFrameEntry = decltype(EncodeFrame);

}  // namespace torvel
