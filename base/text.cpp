// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace torvel {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}
namespace {

// Encodes one code point; invalid ones (surrogates, beyond U+10FFFF) become U+FFFD.
std::string EncodeUtf8(char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

std::string NarrowText(std::wstring_view text, std::size_t maxBytes) {
  std::string narrow;
  for (wchar_t c : text) {
    std::string encoded = EncodeUtf8(static_cast<char32_t>(c));
    if (narrow.size() + encoded.size() > maxBytes) break;
    narrow += encoded;
  }
  return narrow;
}

std::wstring WideText(std::string_view text) {
  std::wstring wide;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte >= 0xF0 && byte <= 0xF4 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC2 && byte < 0xE0 ? 1 : 0;
    char32_t c = extra == 3 ? byte & 0x07 : extra == 2 ? byte & 0x0F : byte & 0x1F;
    bool wellFormed = extra > 0 && i + extra < text.size();
    for (int k = 1; wellFormed && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      wellFormed = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not well formed.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    wellFormed = wellFormed && c >= kSmallest[extra] && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
    if (wellFormed) {
      wide.push_back(static_cast<wchar_t>(c));
      i += 1 + extra;
    } else {
      wide.push_back(static_cast<wchar_t>(byte));
      ++i;
    }
  }
  return wide;
}

void CopyToBuffer(std::string_view text, char* buffer, std::size_t bufferSize) {
  if (bufferSize == 0) return;
  std::size_t length = std::min(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace torvel
