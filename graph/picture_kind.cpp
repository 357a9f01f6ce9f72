// SPDX-License-Identifier: LGPL-2.1-or-later
// The picture kind a file name asks for; apart from the encoder, so that checking a name needs no media
// engine.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "graph/frame_picture.h"

namespace torvel {
namespace {

struct Extension {
  std::string_view suffix;
  PictureKind kind;
};
constexpr Extension kExtensions[] = {
    {".png", PictureKind::Png}, {".jpg", PictureKind::Jpeg}, {".jpeg", PictureKind::Jpeg}};

}  // namespace

std::optional<PictureKind> PictureKindOf(std::string_view path) {
  std::string lower = std::filesystem::path(path).filename().string();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Extension& extension : kExtensions) {
    if (lower.size() > extension.suffix.size() && lower.ends_with(extension.suffix)) return extension.kind;
  }
  return std::nullopt;
}

}  // namespace torvel
