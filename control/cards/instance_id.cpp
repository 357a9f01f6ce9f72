// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/cards/instance_id.h"

namespace torvel {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<UsbIds> ParseBothIds(std::string_view text, std::string_view vendorTag, std::string_view productTag) {
  std::optional<std::uint16_t> vendor = ReadIdAfterTag(text, vendorTag);
  std::optional<std::uint16_t> product = ReadIdAfterTag(text, productTag);
  // Only a missing tag fails the pair. A tag with no hex digit after it reads as 0 and still
  // counts as found.
  if (!vendor || !product) return std::nullopt;
  return UsbIds{*vendor, *product};
}

}  // namespace

std::optional<std::uint16_t> ReadIdAfterTag(std::string_view text, std::string_view tag) {
  std::size_t at = text.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  // The tag was found, so the start is at most text.size() and substr cannot throw; text that ends
  // early just gives fewer digits. Four hex digits always fit in 16 bits.
  std::string_view digits = text.substr(at + tag.size(), 4);
  std::uint16_t value = 0;
  for (char c : digits) {
    int digit = HexDigitValue(c);
    if (digit < 0) break;
    // "2E7F" runs through 2, 46, 743 and 11903, which is 0x2E7F; "1G00" stops at the G with 1.
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

std::optional<UsbIds> ParseInstanceIds(std::string_view instanceId) { return ParseBothIds(instanceId, "VID_", "PID_"); }

std::optional<UsbIds> ParseInterfacePathIds(std::string_view path) { return ParseBothIds(path, "vid_", "pid_"); }

}  // namespace torvel
