#include "control/filter_name.h"

#include <cstdint>
#include <cstdio>

#include "control/register_map.h"

namespace torvel {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 (overlong forms, surrogates and code
// points past U+10FFFF are not well formed).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// The offset of the first byte that does not begin a well-formed sequence; npos when there is none.
std::size_t FirstBadByte(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = SequenceLength(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::string FilterNameProblem(std::string_view name) {
  if (std::size_t bad = FirstBadByte(name); bad != std::string_view::npos) {
    char byte[8];
    std::snprintf(byte, sizeof(byte), "0x%02X", static_cast<std::uint8_t>(name[bad]));
    return "a capture filter name is UTF-8 text, which byte " + std::to_string(bad + 1) + " (" + byte + ") is not";
  }
  if (name.size() > static_cast<std::size_t>(kMaxFilterNameLength)) {
    return "a capture filter name has at most 30 bytes as the card stores it (UTF-8), not " + std::to_string(name.size());
  }
  return {};
}

}  // namespace torvel
