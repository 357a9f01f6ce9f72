// SPDX-License-Identifier: LGPL-2.1-or-later
// Text conversions shared by the layers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvel {

inline constexpr std::size_t kNarrowTextSize = 260;  // narrow texts hold at most 259 bytes + zero

// UTF-8 form of a wide string, cut at a character boundary so that it fits in `maxBytes` bytes
// (callers with a C buffer pass its size minus one for the terminating zero).
std::string NarrowText(std::wstring_view text, std::size_t maxBytes);

// Wide form of UTF-8 text; a byte that does not begin a well-formed sequence is taken as Latin-1.
std::wstring WideText(std::string_view text);

// printf-style formatting into a string of any length.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...);

// Copies text into a fixed C buffer, cut to fit, always zero-terminated.
void CopyToBuffer(std::string_view text, char* buffer, std::size_t bufferSize);

}  // namespace torvel
