// SPDX-License-Identifier: LGPL-2.1-or-later
// Fuzzes the bitstream header check on arbitrary file contents and compares it with a plain
// restatement of the rule: a file of at least 8 bytes that starts FF 00 passes only when FF FF FF BD B3
// starts somewhere from offset 2 up to seven bytes before the end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "firmware/file_checks.h"

namespace {

bool ExpectedToPass(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || bytes[0] != 0xFF || bytes[1] != 0x00) return true;
  static constexpr std::array<std::uint8_t, 5> kPreamble = {0xFF, 0xFF, 0xFF, 0xBD, 0xB3};
  // A start at L - 7 at the latest means the five bytes end no later than L - 2.
  const auto searched = bytes.subspan(2, bytes.size() - 4);
  return std::search(searched.begin(), searched.end(), kPreamble.begin(), kPreamble.end()) != searched.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const torvel::firmware::BitstreamHeaderResult result = torvel::firmware::CheckBitstreamHeaderBytes(bytes);

  const bool hasHeader = size >= 8 && data[0] == 0xFF && data[1] == 0x00;
  if (result.sizeSet != hasHeader) std::abort();
  if (result.size != (hasHeader ? size : 0)) std::abort();
  if (result.passed != ExpectedToPass(bytes)) std::abort();
  return 0;
}
