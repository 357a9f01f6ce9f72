// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/product_ids.h"

#include <cstdio>

#include "base/hex.h"

namespace torvel {
namespace {

std::optional<std::uint16_t> ParseIdHalf(std::string_view text, std::string_view symbolPrefix) {
  if (text.starts_with(symbolPrefix)) {
    return LookupProductSymbol(text);
  }
  std::optional<std::uint32_t> number = ParseHexNumber(text);
  if (!number || *number > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*number);
}

std::optional<std::string_view> SymbolFor(std::uint16_t value, std::string_view prefix) {
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (symbol.value == value && symbol.name.starts_with(prefix)) return symbol.name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> LookupProductSymbol(std::string_view name) {
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (symbol.name == name) return symbol.value;
  }
  return std::nullopt;
}

std::optional<UsbIds> ParseModel(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::optional<std::uint16_t> vendor = ParseIdHalf(text.substr(0, colon), "VID_");
  std::optional<std::uint16_t> product = ParseIdHalf(text.substr(colon + 1), "PID_");
  if (!vendor || !product) return std::nullopt;
  return UsbIds{*vendor, *product};
}

std::string IdsText(UsbIds ids) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04x:%04x", ids.vendorId, ids.productId);
  return text;
}

std::string ModelName(UsbIds ids) {
  std::optional<std::string_view> vendor = SymbolFor(ids.vendorId, "VID_");
  std::optional<std::string_view> product = SymbolFor(ids.productId, "PID_");
  if (vendor && product) return std::string(*vendor) + ":" + std::string(*product);
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04X:0x%04X", ids.vendorId, ids.productId);
  return text;
}

}  // namespace torvel
