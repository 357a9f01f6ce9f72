// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/capture/filter_name.h"

#include <cstdint>
#include <cstdio>

#include "control/bridge/register_map.h"

namespace torvel {
namespace {

// The well-formed UTF-8 sequences by their lead byte: their length and the range of their second
// byte, which keeps out overlong forms, surrogates and code points past U+10FFFF.
struct Sequence {
  std::uint8_t leadLow, leadHigh;
  std::size_t length;
  std::uint8_t secondLow, secondHigh;
};
constexpr Sequence kSequences[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the well-formed sequence at `at`, or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (byte(at) < 0x80) return 1;
  for (const Sequence& s : kSequences) {
    if (byte(at) < s.leadLow || byte(at) > s.leadHigh) continue;
    if (at + s.length > text.size() || byte(at + 1) < s.secondLow || byte(at + 1) > s.secondHigh) return 0;
    for (std::size_t i = 2; i < s.length; ++i) {
      if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return s.length;
  }
  return 0;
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
    return "a capture filter name has at most 30 bytes as the card stores it (UTF-8), not " +
           std::to_string(name.size());
  }
  return {};
}

}  // namespace torvel
